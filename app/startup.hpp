#pragma once

namespace q58::app {

// Start-up of the main program: data folders, logs and hooks, appearance, the App object
// and the event loop. Returns the process exit code.
int run_main(int argc, char** argv);

}  // namespace q58::app
