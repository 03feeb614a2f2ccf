#include "foundations/ui/screen_fit.hpp"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QStyle>
#include <QVariant>
#include <algorithm>

namespace q58::foundations::ui {

QSize size_within(QSize wanted, const QRect& available, const QMargins& frame) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    return wanted.boundedTo(room);
}

QMargins window_frame(const QWidget& window) {
    if (window.testAttribute(Qt::WA_WState_Created) && window.isVisible()) {
        const QRect outer = window.frameGeometry();
        const QRect inner = window.geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    }
    // Not framed yet: a title bar of the usual height (the style's, and never less than 30 px,
    // what the common window managers draw) is reserved until the real frame is known.
    const int title = std::max(30, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return {0, title, 0, 0};
}

namespace {

class ScreenFit : public QObject {
public:
    explicit ScreenFit(QWidget& window) : QObject(&window), window_(window), asked_minimum_(window.minimumSize()) {
        window.installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) switch (event->type()) {
                case QEvent::Show:
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::ScreenChangeInternal:
                case QEvent::WindowStateChange:
                    fit();
                    break;
                default:
                    break;
            }
        return false;
    }

private:
    void fit() {
        if (fitting_) return;
        QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect available = screen->availableGeometry();
        const QMargins frame = window_frame(window_);
        // Only a change of screen or frame fits again: a window the person moved part off the
        // screen stays where it was put.
        if (available == fitted_area_ && frame == fitted_frame_) return;
        fitted_area_ = available;
        fitted_frame_ = frame;
        fitting_ = true;
        window_.setMinimumSize(size_within(asked_minimum_, available, frame));
        if (!(window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            const QSize size = size_within(window_.size(), available, frame);
            if (size != window_.size()) window_.resize(size);
            // The frame's top left corner is the window's position.
            const QSize outer = size.grownBy(frame);
            const QPoint at = window_.pos();
            const auto within = [](int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); };
            const QPoint inside(within(at.x(), available.left(), available.right() + 1 - outer.width()),
                                within(at.y(), available.top(), available.bottom() + 1 - outer.height()));
            if (inside != at) window_.move(inside);
        } else if (!(window_.windowState() & Qt::WindowFullScreen) &&
                   size_within(window_.size(), available, frame) != window_.size()) {
            // Maximised before its frame was known, to a size the room left by the frame does not
            // hold: the window manager keeps that size, so the window is maximised again.
            QTimer::singleShot(0, &window_, [w = &window_] {
                if (!(w->windowState() & Qt::WindowMaximized)) return;
                w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
                w->setWindowState(w->windowState() | Qt::WindowMaximized);
            });
        }
        fitting_ = false;
    }

    QWidget& window_;
    QSize asked_minimum_;
    QRect fitted_area_;
    QMargins fitted_frame_{-1, -1, -1, -1};
    bool fitting_ = false;
};

}  // namespace

void keep_on_screen(QWidget& window) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    static const char* const kKept = "q58_kept_on_screen";
    if (window.property(kKept).toBool()) return;
    window.setProperty(kKept, true);
    new ScreenFit(window);
}

}  // namespace q58::foundations::ui
