#pragma once
// The program's QApplication: errors that escape a GUI callback (event handler, timer,
// queued call) are logged and written to errors_unhandled.log, and the event loop goes on.
// Handlers of a person's actions catch their own errors at their edge (gui_handler,
// safe_gui_call.hpp), before Qt's event delivery is unwound; this is the net for the rest.
#include <QApplication>
#include <QWidget>

namespace q58::foundations::ui {

class GuiApplication : public QApplication {
    Q_OBJECT
public:
    GuiApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Routes errors of GUI callbacks of every window to the logs of the data folder whose hooks
// are in force, and Qt's own critical and fatal messages with them; Qt warnings become
// WARNING records, each distinct warning once per place of origin. `root` may be null.
void install_gui_exception_hook(QWidget* root = nullptr);

// True once install_gui_exception_hook has run.
bool gui_exception_hook_installed();

// Makes a top-level window fill the screen: maximised where the window manager allows it,
// otherwise the screen's size at +0+0. A hidden window stays hidden until it is shown.
void maximize_window(QWidget* window);

}  // namespace q58::foundations::ui
