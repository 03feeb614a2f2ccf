#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C, a closed terminal) taken as a request to
// close: the signal handler only writes a byte into a pipe of ours, and the GUI thread hears of
// it through the event loop, so the program ends by its normal path (runs stopped, files
// written, outside programs ended). A second signal of either kind, while the first close is
// still under way, ends the program at once as the signal's default does.
#include <QObject>
#include <functional>

namespace q58::foundations::ui {

// Installs the handlers (once a process; a later call replaces `on_signal`). `on_signal` runs on
// the GUI thread with the signal's number; `context` ends the hand-over when it goes.
// False when the handlers cannot be installed (the reason is logged).
bool handle_termination_signals(QObject* context, std::function<void(int signal)> on_signal);

// "SIGTERM", "SIGINT" or "SIGHUP", as the log names the signal that closes the program.
const char* termination_signal_name(int sig);

}  // namespace q58::foundations::ui
