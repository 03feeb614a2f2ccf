/*
 * Builds and runs the service password window. A press in the entry opens the window's own keypad
 * beside it. Enter or Sign In passes the text to the guard, and the guard's outcome sets the
 * message. On success the window closes before the success action runs. Every close goes through
 * close_login, which closes the keypad, clears the entry and schedules deletion.
 */
#include "goniometer/ui/service_login_window.hpp"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "goniometer/ui/goniometer_keypad.hpp"

namespace q58::goniometer::ui {

namespace fui = foundations::ui;

ServiceLoginWindow::ServiceLoginWindow(QWidget* over, ServiceLoginGuard& guard, std::function<void()> on_success)
    : QWidget(over, Qt::Window), guard_(guard), on_success_(std::move(on_success)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tryb serwisowy"));
    setFixedSize(400, 200);
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Insert service password:"), this);
    label->setFont(fui::ui_font("Roboto", 20));
    column->addWidget(label, 0, Qt::AlignCenter);
    entry = new QLineEdit(this);
    entry->setEchoMode(QLineEdit::Password);
    entry->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // "*"
    entry->setFont(fui::ui_font("Roboto", 18));
    entry->setAlignment(Qt::AlignCenter);
    // The filter lets a press in the entry open the keypad.
    entry->installEventFilter(this);
    connect(entry, &QLineEdit::returnPressed, this, [this] { check_password(); });
    column->addWidget(entry);
    sign_in = new QPushButton(QStringLiteral("Sign In"), this);
    sign_in->setFont(fui::ui_font("Roboto", 16));
    // Sign In takes no focus, so focus stays in the entry.
    sign_in->setFocusPolicy(Qt::NoFocus);
    connect(sign_in, &QPushButton::clicked, this, fui::gui_handler([this] { check_password(); }));
    column->addWidget(sign_in);
    message = new QLabel(this);
    message->setFont(fui::ui_font("Roboto", 14));
    message->setStyleSheet(QStringLiteral("color: %1;").arg(fui::css_color("red")));
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);

    // Its own keypad, bound to the code entry for the window's whole life; closing it before a
    // "Set value" leaves the entry empty.
    keyboard = new OnScreenKeyboardNumber_gonio(this, entry);
    keyboard->last_value.clear();

    // The window is centred over `over` only when one is given.
    if (over) {
        const QRect g = over->frameGeometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

void ServiceLoginWindow::check_password() {
    switch (guard_.check(entry->text().toStdString())) {
        case ServiceLoginGuard::Outcome::granted: {
            message->setText(QStringLiteral("✅ Dostęp przyznany"));
            message->setStyleSheet(QStringLiteral("color: %1;").arg(fui::css_color("green")));
            // Copied first because close_login schedules this window's deletion; the action then
            // runs from a local copy.
            auto success = on_success_;
            close_login();
            if (success) success();
            return;
        }
        case ServiceLoginGuard::Outcome::wrong:
            message->setText(QStringLiteral("❌ Błędne hasło"));
            break;
        case ServiceLoginGuard::Outcome::wait:
            // The wait outcome also shows how many seconds the guard still wants.
            message->setText(QStringLiteral("❌ Błędne hasło – odczekaj %1 s").arg(guard_.wait_left_s()));
            break;
    }
    // Both failures share the red style, which undoes the green set by an earlier success text.
    message->setStyleSheet(QStringLiteral("color: %1;").arg(fui::css_color("red")));
}

void ServiceLoginWindow::open_keyboard() {
    // bind keeps last_value, so the cleared value set in the constructor stays.
    keyboard->bind(entry);
    if (keyboard->isHidden()) {
        keyboard->adjustSize();
        // Beside the login, not over it: the code, "Sign In" and the answer stay in sight.
        const QScreen* screen = this->screen();
        // A missing screen gives an empty rect, and place_beside then does no clamping.
        keyboard->move(place_beside(frameGeometry(), keyboard->frameGeometry().size(),
                                    screen ? screen->availableGeometry() : QRect()));
        keyboard->show();
        // Set here because this path shows the keypad without its own open_keyboard.
        keyboard->czy_open = true;
    }
    // Raised on every press, also when already shown, so a covered keypad comes back to the front.
    keyboard->raise();
}

void ServiceLoginWindow::close_login() {
    keyboard->close();
    // Clearing the entry removes the typed code before the window goes away.
    entry->clear();
    hide();
    // deleteLater, not delete, because close_login runs from this window's own handlers
    // (check_password, closeEvent).
    deleteLater();
}

void ServiceLoginWindow::closeEvent(QCloseEvent* event) {
    // The default close is refused; close_login hides and deletes the window instead, and the
    // keypad goes with it.
    event->ignore();
    close_login();
}

bool ServiceLoginWindow::eventFilter(QObject* watched, QEvent* event) {
    // The press still reaches the base filter's result, so the entry handles it normally after the
    // keypad opens.
    if (watched == entry && event->type() == QEvent::MouseButtonPress) open_keyboard();
    return QWidget::eventFilter(watched, event);
}

}  // namespace q58::goniometer::ui
