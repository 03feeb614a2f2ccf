#pragma once
#include "app/ui/plugins.hpp"

namespace q58::app::ui {

class App;

// SIGTERM and SIGINT (a logout, a service stop, Ctrl+C) close the program as the main window's
// close does: runs stopped, outside programs ended, files written, the event loop ended.
void close_on_termination_signals(App& application);

// Start-up of the main program: data folders, logs and hooks, appearance, the App object with
// the subsystems the program plugs in, and the event loop. Returns the process exit code.
int run_main(int argc, char** argv, const AppPlugins& plugins = {});

}  // namespace q58::app::ui
