#pragma once
// The service login: a small window over the goniometer window with a masked code entry, its
// own keypad, "Sign In" and a result line. A correct code runs the success action and closes
// the window; the code is checked by the window's ServiceLoginGuard and never shown.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "goniometer/service_login.hpp"

namespace q58::goniometer::ui {

class OnScreenKeyboardNumber_gonio;

class ServiceLoginWindow : public QWidget {
    Q_OBJECT
public:
    ServiceLoginWindow(QWidget* over, ServiceLoginGuard& guard, std::function<void()> on_success);

    QLineEdit* entry = nullptr;
    QPushButton* sign_in = nullptr;
    QLabel* message = nullptr;
    OnScreenKeyboardNumber_gonio* keyboard = nullptr;

    void check_password();
    void open_keyboard();
    // Closes the keypad and the window.
    void close_login();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ServiceLoginGuard& guard_;
    std::function<void()> on_success_;
};

}  // namespace q58::goniometer::ui
