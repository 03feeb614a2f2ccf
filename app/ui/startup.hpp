#pragma once
#include "app/ui/plugins.hpp"

namespace q58::app::ui {

// Start-up of the main program: data folders, logs and hooks, appearance, the App object with
// the subsystems the program plugs in, and the event loop. Returns the process exit code.
int run_main(int argc, char** argv, const AppPlugins& plugins = {});

}  // namespace q58::app::ui
