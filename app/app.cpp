/*
 * Builds the main window hidden behind a splash screen and finishes it in two timed stages. The
 * constructor schedules build_app, which sets the central widget and schedules finish_loading,
 * which raises and activates the window and deletes the splash. The splash is a QPointer, so each
 * stage checks it before use.
 */
#include "app/app.hpp"

#include <QLabel>
#include <QTimer>

#include "foundations/ui/gui_application.hpp"

namespace q58::app {

namespace fui = q58::foundations::ui;

App::App(std::string main_path) : main_path_(std::move(main_path)), root_(std::make_unique<QMainWindow>()) {
    root_->setWindowTitle("Q58 Spectrometer");
    root_->resize(1280, 800);
    fui::install_gui_exception_hook(root_.get());
    splash_ = new fui::SplashScreen(root_.get());
    root_->hide();
    // Passing this as the context drops the call if the App is destroyed before the timer fires.
    QTimer::singleShot(100, this, [this] { build_app(); });
}

App::~App() = default;

void App::build_app() {
    if (splash_) splash_->set_progress(0.1, "Data Loading...");
    auto* placeholder = new QLabel("Q58 Spectrometer", root_.get());
    placeholder->setAlignment(Qt::AlignCenter);
    root_->setCentralWidget(placeholder);
    if (splash_) splash_->set_progress(0.7, "GUI Generating...");
    // Maximised, but shown only when loading is finished.
    root_->setWindowState(root_->windowState() | Qt::WindowMaximized);
    if (splash_) splash_->set_progress(0.9, "Data Loading...");
    QTimer::singleShot(500, this, [this] { finish_loading(); });
}

void App::finish_loading() {
    if (splash_) splash_->set_progress(1.0, "Ready!");
    fui::maximize_window(root_.get());
    root_->raise();
    root_->activateWindow();
    if (splash_) splash_->deleteLater();
}

void App::close_app() { root_->close(); }

}  // namespace q58::app
