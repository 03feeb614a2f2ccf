#include "app/app.hpp"

#include "foundations/ui/gui_application.hpp"

#include <QLabel>
#include <QTimer>

namespace q58::app {

App::App(std::string main_path) : main_path_(std::move(main_path)), root_(std::make_unique<QMainWindow>()) {
    root_->setWindowTitle("Q58 Spectrometer");
    root_->resize(1280, 800);
    q58::foundations::ui::attach_tkinter_exceptions(root_.get());
    root_->hide();
    QTimer::singleShot(100, this, [this] { build_app(); });
}

App::~App() = default;

void App::build_app() {
    auto* placeholder = new QLabel("Q58 Spectrometer", root_.get());
    placeholder->setAlignment(Qt::AlignCenter);
    root_->setCentralWidget(placeholder);
    q58::foundations::ui::maximize_window(root_.get());
    QTimer::singleShot(500, this, [this] { finish_loading(); });
}

void App::finish_loading() {
    root_->show();
    root_->raise();
    root_->activateWindow();
}

void App::close_app() { root_->close(); }

}  // namespace q58::app
