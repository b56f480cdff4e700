// The vodid-host program: parses the command line, runs registration, creates the control and runs
// the steps in order; then, unless a step ended it, runs until the frame window is closed.
// Exit codes: 0 done, 1 a step failed, 2 bad command line, 3 the --timeout passed.
#pragma once

namespace vodid::host {

int runHostProgram(int argc, char** argv);

} // namespace vodid::host
