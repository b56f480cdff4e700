// vodid-host: the display host program (see host/host_main.h).
#include "host/host_main.h"
#include "host/program/loopback_listen.h"

int main(int argc, char** argv) {
    vodid::host::listenOnLoopbackOnlyWhenServedOverVnc(argc, argv);
    return vodid::host::runHostProgram(argc, argv);
}
