#include "foundations/ui/screen_fit.hpp"

#include <xcb/xproto.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "foundations/ui/managed_window.hpp"

namespace q58::foundations::ui {

QSize size_within(QSize wanted, const QRect& available, const QMargins& frame) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    return wanted.boundedTo(room);
}

namespace {

// Not framed yet: a title bar of the usual height (the style's, and never less than 30 px, what
// the common window managers draw) is reserved until the real frame is known.
QMargins assumed_frame() {
    const int title = std::max(30, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return {0, title, 0, 0};
}

// From the server's pixels to the window's own.
int logical(int v, qreal ratio) { return static_cast<int>(std::lround(v / ratio)); }
QMargins logical(const QMargins& m, qreal ratio) {
    return {logical(m.left(), ratio), logical(m.top(), ratio), logical(m.right(), ratio), logical(m.bottom(), ratio)};
}
QRect logical(const QRect& r, qreal ratio) {
    return {logical(r.x(), ratio), logical(r.y(), ratio), logical(r.width(), ratio), logical(r.height(), ratio)};
}

bool shown(const QWidget& window) { return window.testAttribute(Qt::WA_WState_Created) && window.isVisible(); }

}  // namespace

QMargins window_frame(const QWidget& window) {
    if (!shown(window)) return assumed_frame();
    // The frame as the window manager has it now: Qt's own view of it may be of another moment
    // (openbox drops the borders of a maximised window and puts them back on the window made
    // normal again a moment after its last resize).
    if (const std::optional<ManagedWindow> managed = read_managed_window(window))
        return managed->frame ? logical(*managed->frame, window.devicePixelRatio()) : assumed_frame();
    if (const QWindow* handle = window.windowHandle()) return handle->frameMargins();
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void move_frame_to(QWidget& window, QPoint corner, const QMargins& frame) {
    if (shown(window))
        window.setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window.size()));
    else
        window.move(corner);
}

namespace {

class ScreenFit;

// A window manager announces a new frame by a property of the window (_NET_FRAME_EXTENTS), with
// no move or resize of the window when only the frame changed; Qt reads the new frame from then
// on but tells no widget. Each property change of a kept window (its frame, its maximised state)
// fits it again once Qt has taken the change in (a fit whose frame, screen and state are
// unchanged does nothing).
class FrameWatch : public QAbstractNativeEventFilter {
public:
    static void add(ScreenFit* fit);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

private:
    std::vector<QPointer<ScreenFit>> fits_;
};

class ScreenFit : public QObject {
public:
    explicit ScreenFit(QWidget& window) : QObject(&window), window_(window), asked_minimum_(window.minimumSize()) {
        window.installEventFilter(this);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) FrameWatch::add(this);
        fit();
    }

    QWidget& window() const { return window_; }

    // After the event now being handled: Qt takes in the window manager's change first.
    void fit_later() {
        QMetaObject::invokeMethod(
            this, [this] { fit(); }, Qt::QueuedConnection);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                    // The program moved or resized the shown window itself (the window manager's
                    // and the person's changes come from the window system): that place is
                    // fitted once the window manager has put the window there.
                    if (!fitting_ && !event->spontaneous() && shown(window_)) {
                        asked_ = window_.geometry();
                        asked_until_.setRemainingTime(kAskedPlaceWait);
                    }
                    [[fallthrough]];
                case QEvent::Show:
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
    // The frame to fit by, once Qt and the window manager tell one story: the manager has put the
    // window in the state Qt asked for (or Qt has heard of the manager's), Qt has heard where
    // the manager put the window, and the manager has framed it. Until then nothing is fitted:
    // the event that brings them together fits again. Read between two of the manager's steps,
    // Qt's view would have a normal window placed by a maximised one's frame, or a window the
    // manager is maximising resized (which makes it normal again, below).
    std::optional<QMargins> settled_frame(Qt::WindowStates state) const {
        if (!shown(window_)) return window_frame(window_);
        const std::optional<ManagedWindow> managed = read_managed_window(window_);
        if (!managed) return window_frame(window_);
        const qreal ratio = window_.devicePixelRatio();
        const bool managed_state = managed->maximised || managed->full_screen;
        const QRect client = logical(managed->client, ratio);
        const QRect seen = window_.geometry();
        // A scaled screen rounds the server's pixels either way.
        const int slack = ratio == 1.0 ? 0 : 1;
        const auto near = [slack](int a, int b) { return std::abs(a - b) <= slack; };
        const bool agree = near(client.x(), seen.x()) && near(client.y(), seen.y()) &&
                           near(client.width(), seen.width()) && near(client.height(), seen.height());
        if (managed_state != bool(state) || !agree || !managed->frame) return std::nullopt;
        return logical(*managed->frame, ratio);
    }

    void fit() {
        if (fitting_) return;
        QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect available = screen->availableGeometry();
        const Qt::WindowStates state = window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        const std::optional<QMargins> frame = settled_frame(state);
        if (!frame) return;
        // Only a change of screen, frame or maximised state fits again: a window the person moved
        // part off the screen stays where it was put. (A window made normal again may find the
        // frame it had while maximised, when the window manager gave it the normal borders
        // before it was maximised: it is fitted all the same.) A place the program asked for is
        // fitted at each settled step until the window is there: the window manager may first
        // report a place of its own, which reads as settled, and grant the program's after it.
        const bool asked_pending = asked_ && !asked_until_.hasExpired();
        if (asked_ && (!asked_pending || window_.geometry() == *asked_)) asked_.reset();
        if (!asked_pending && available == fitted_area_ && *frame == fitted_frame_ && state == fitted_state_) return;
        fitted_area_ = available;
        fitted_frame_ = *frame;
        fitted_state_ = state;
        fitting_ = true;
        const QSize minimum = size_within(asked_minimum_, available, *frame);
        if (state) {
            // The window manager sizes a maximised window, and Qt's xcb platform makes a window
            // normal again at any resize or move asked of it, its own to meet a larger minimum
            // size included: the minimum is only lowered here.
            window_.setMinimumSize(minimum.boundedTo(window_.size()));
            if (!(state & Qt::WindowFullScreen) && size_within(window_.size(), available, *frame) != window_.size()) {
                // Maximised before its frame was known, to a size the room left by the frame does
                // not hold: the window manager keeps that size, so the window is maximised again.
                QTimer::singleShot(0, &window_, [w = &window_] {
                    if (!(w->windowState() & Qt::WindowMaximized)) return;
                    w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
                    w->setWindowState(w->windowState() | Qt::WindowMaximized);
                });
            }
        } else if (!shown(window_)) {
            window_.setMinimumSize(minimum);
            const QSize size = size_within(window_.size(), available, *frame);
            if (size != window_.size()) window_.resize(size);
            // Before the window is shown its position is its frame's top left corner.
            const QSize outer = size.grownBy(*frame);
            const QPoint at = window_.pos();
            const QPoint inside(within(at.x(), available.left(), available.right() + 1 - outer.width()),
                                within(at.y(), available.top(), available.bottom() + 1 - outer.height()));
            if (inside != at) window_.move(inside);
        } else {
            // The window's own area is placed, not its frame's corner (pos()): Qt takes that
            // corner from the frame it saw at the last move or resize, which may be another now.
            const QRect client = window_.geometry();
            const QSize size = size_within(client.size().expandedTo(minimum), available, *frame);
            const QSize outer = size.grownBy(*frame);
            const QPoint corner = client.topLeft() - QPoint(frame->left(), frame->top());
            const QPoint inside(within(corner.x(), available.left(), available.right() + 1 - outer.width()),
                                within(corner.y(), available.top(), available.bottom() + 1 - outer.height()));
            const QRect wanted(inside + QPoint(frame->left(), frame->top()), size);
            // The window manager holds a new size to the minimum it knows: a lower one goes
            // first; a higher one after (Qt would resize a window below it on its own).
            window_.setMinimumSize(minimum.boundedTo(client.size()));
            if (wanted != client) window_.setGeometry(wanted);
            window_.setMinimumSize(minimum);
        }
        fitting_ = false;
    }

    static int within(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

    // How long a place the program asked for is waited for (a window manager that grants another
    // place reports it at once; this bounds the wait when it never reports the asked one).
    static constexpr std::chrono::milliseconds kAskedPlaceWait{5000};

    QWidget& window_;
    QSize asked_minimum_;
    std::optional<QRect> asked_;  // the window's own area, where the program last put it
    QDeadlineTimer asked_until_;
    QRect fitted_area_;
    QMargins fitted_frame_{-1, -1, -1, -1};
    Qt::WindowStates fitted_state_;
    bool fitting_ = false;
};

void FrameWatch::add(ScreenFit* fit) {
    static FrameWatch watch;
    static QPointer<QCoreApplication> watched;
    if (watched != QCoreApplication::instance()) {
        watched = QCoreApplication::instance();
        watched->installNativeEventFilter(&watch);
    }
    watch.fits_.emplace_back(fit);
}

bool FrameWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto window = static_cast<WId>(reinterpret_cast<const xcb_property_notify_event_t*>(event)->window);
    std::erase_if(fits_, [](const QPointer<ScreenFit>& f) { return f.isNull(); });
    for (const QPointer<ScreenFit>& f : fits_)
        if (f->window().internalWinId() == window) f->fit_later();
    return false;
}

}  // namespace

void keep_on_screen(QWidget& window) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    static const char* const kKept = "q58_kept_on_screen";
    if (window.property(kKept).toBool()) return;
    window.setProperty(kKept, true);
    new ScreenFit(window);
}

}  // namespace q58::foundations::ui
