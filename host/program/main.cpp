// vodid-host: the display host program (see host/host_main.h).
#include "host/host_main.h"

int main(int argc, char** argv) {
    return vodid::host::runHostProgram(argc, argv);
}
