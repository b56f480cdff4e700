// The host program's network listeners: on the VNC platform they answer on loopback only.
#pragma once

namespace vodid::host {

// Looks at the platform the program runs on (its -platform argument, else QT_QPA_PLATFORM) and, for the
// VNC platform, turns every later bind to the any-address into a bind to loopback.
void listenOnLoopbackOnlyWhenServedOverVnc(int argc, char** argv);

} // namespace vodid::host
