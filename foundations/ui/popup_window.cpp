/*
 * Builds the parts that the small borderless windows share: window flags chosen from a system name
 * string and the host module, the dark drag bar label, the red "X" button, and a dragger that
 * moves a window while its bar is held. WindowDragger installs itself as the event filter of its
 * handle and turns left-button press, move and release into start_move, do_move and stop_move.
 * origin_ holds the press position only between press and release. The flag functions compare the
 * system string with "Windows" and "Darwin" alone, so every other value takes the splash-type
 * branch.
 */
#include "foundations/ui/popup_window.hpp"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "foundations/ui/appearance.hpp"

namespace q58::foundations::ui {

namespace {
constexpr Qt::WindowFlags kBorderlessOnTop = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

// Any system string other than the two named ones, an empty one included, gets the splash-type
// flags.
Qt::WindowFlags keypad_window_flags(const std::string& system) {
    // macOS has no window types: there a keypad is a plain borderless window kept on top.
    if (system == "Windows" || system == "Darwin") return kBorderlessOnTop;
    return Qt::SplashScreen | Qt::FramelessWindowHint;
}

// On Windows every module gets the same borderless window kept on top; elsewhere the main window's
// copy differs from the other modules' copies only by losing the frame decoration.
Qt::WindowFlags info_window_flags(const std::string& system, HostModule module) {
    if (system == "Windows") return kBorderlessOnTop;
    if (module == HostModule::main_window) {
        if (system == "Darwin") return kBorderlessOnTop;
        return Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    }
    // The visualiser's and the report's windows keep the window manager's decoration and ask
    // for a splash-type window; macOS, lacking window types, gets a borderless one on top.
    if (system == "Darwin") return kBorderlessOnTop;
    return Qt::SplashScreen | Qt::WindowStaysOnTopHint;
}

QLabel* make_drag_bar(QWidget* parent, const QString& text, bool italic) {
    auto* bar = new QLabel(text, parent);
    bar->setFixedHeight(35);
    bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->setFont(ui_font("Roboto", 14, italic));
    bar->setStyleSheet(QStringLiteral("background-color: %1; color: white;").arg(css_color("grey0")));
    return bar;
}

QPushButton* make_bar_close_button(QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("X"), parent);
    b->setFixedSize(50, 26);
    b->setFont(ui_font("Roboto", 18));
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(
        QStringLiteral("QPushButton { background-color: red; color: %1; border-radius: 0px; padding: 0px; }"
                       "QPushButton:hover { background-color: white; color: black; }")
            .arg(dark::text.name()));
    return b;
}

// The dragger is a child of the handle, so Qt deletes it with the handle; it filters only the
// handle's events.
WindowDragger::WindowDragger(QWidget* handle) : QObject(handle), handle_(handle) { handle_->installEventFilter(this); }

void WindowDragger::start_move(QPoint pos_in_handle) { origin_ = pos_in_handle; }

// The window moves by the pointer's offset from the press point: press at (10, 5) and move to (30,
// 8) shift it by (20, 3). Since the handle moves with the window, the pointer sits at the press
// point again afterwards, so origin_ is kept, not updated.
void WindowDragger::do_move(QPoint pos_in_handle) {
    // A move without a left press before it does nothing.
    if (!origin_) return;
    QWidget* w = handle_->window();
    w->move(w->pos() + (pos_in_handle - *origin_));
}

void WindowDragger::stop_move() { origin_.reset(); }

bool WindowDragger::eventFilter(QObject* watched, QEvent* event) {
    if (watched == handle_) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() == Qt::LeftButton) start_move(e->position().toPoint());
                break;
            }
            case QEvent::MouseMove: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->buttons() & Qt::LeftButton) do_move(e->position().toPoint());
                break;
            }
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) stop_move();
                break;
            default:
                break;
        }
    }
    // The event is always passed on, so the bar still gets its own mouse handling.
    return QObject::eventFilter(watched, event);
}

}  // namespace q58::foundations::ui
