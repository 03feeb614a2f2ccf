#pragma once
// Hands one call over to the GUI thread. Worker threads change widgets only through it.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <tuple>
#include <type_traits>
#include <utility>

namespace q58::foundations::ui {

// Logs an error that escaped a queued GUI call, as for any GUI callback.
void report_gui_call_error(std::exception_ptr error);

// A blocking GUI call that did not run: the wait was stopped before the GUI thread took it up,
// or the application ended first.
class GuiCallCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
void run_on_gui_thread(const std::function<void()>& func, std::stop_token stop);

// Carries a queued call from the posting thread to the receiving one. Qt hands the call over
// under its own locks, which the thread sanitizer cannot see (Debian's Qt is not instrumented and
// its mutexes wait on futexes); the call therefore travels through an atomic pointer, stored with
// release by the poster and taken with acquire by whoever runs or drops it, which orders every
// write made before posting with every read made by the call, visibly to the sanitizer too.
template <typename F>
class Handoff {
public:
    explicit Handoff(F&& f) { slot().store(new F(std::move(f)), std::memory_order_release); }
    Handoff(Handoff&& other) noexcept {
        slot().store(other.slot().exchange(nullptr, std::memory_order_acq_rel), std::memory_order_release);
    }
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;
    Handoff& operator=(Handoff&&) = delete;
    ~Handoff() { delete slot().exchange(nullptr, std::memory_order_acq_rel); }

    // Runs once; the call's captures are destroyed as soon as it returns.
    void operator()() {
        const std::unique_ptr<F> call(slot().exchange(nullptr, std::memory_order_acq_rel));
        if (call) (*call)();
    }

private:
    // Written only atomically, from the constructors on: a plain initialisation would be a write
    // that the receiving thread's first atomic access is not yet ordered after.
    std::atomic_ref<F*> slot() { return std::atomic_ref<F*>(call_); }
    F* call_;
};

// Calls `fn` with the queued arguments; its result is discarded and its exception logged.
template <typename F, typename Tuple>
void apply_reporting(F& fn, Tuple&& args) {
    try {
        static_cast<void>(std::apply(fn, std::forward<Tuple>(args)));
    } catch (...) {
        report_gui_call_error(std::current_exception());
    }
}

// Queues `f()` to run on the thread of `context` (dropped unrun if `context` is destroyed first).
template <typename F>
void post_to_thread_of(QObject* context, F&& f) {
    QMetaObject::invokeMethod(context, Handoff<std::decay_t<F>>(std::forward<F>(f)), Qt::QueuedConnection);
}
}  // namespace detail

// Runs `func` on the GUI thread and waits for it: the way a worker gets something that only the
// GUI thread may make (a chart image, a widget's state). Returns its result; its exception is
// rethrown here. On the GUI thread itself `func` runs at once.
// The GUI thread must never wait for a worker that is waiting here, except through `stop`: a stop
// request drops the call if the GUI thread has not taken it up yet (GuiCallCancelled), and
// otherwise waits for it to end. So a worker that is a std::jthread passes its stop token, and
// its owner may join it from the GUI thread; a job of a JobWorker that passes none is stopped
// with its worker.
template <typename F>
std::invoke_result_t<F&> call_on_gui_thread(F&& func, std::stop_token stop = {}) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        detail::run_on_gui_thread([&] { func(); }, std::move(stop));
    } else {
        std::optional<R> result;
        detail::run_on_gui_thread([&] { result.emplace(func()); }, std::move(stop));
        return std::move(*result);
    }
}

// Queues `func(args...)` to run once on the thread of `widget` (the GUI thread) the next time
// its event loop runs, and returns at once. Calls queued from one thread run in the order they
// were queued. A call whose widget is destroyed before it runs is dropped, as is a call on a
// null widget. The result is discarded; an exception goes to the error log, never back to the
// caller. Safe from any thread, the GUI thread included.
template <typename F, typename... Args>
void safe_gui_call(QObject* widget, F&& func, Args&&... args) {
    if (!widget) return;
    detail::post_to_thread_of(
        widget, [fn = std::forward<F>(func), tuple = std::make_tuple(std::forward<Args>(args)...)]() mutable {
            detail::apply_reporting(fn, std::move(tuple));
        });
}

// Wraps the handler of a person's action (a button's click) for connecting to its signal:
//   connect(button, &QPushButton::clicked, this, gui_handler([this] { save(); }));
// An error the handler raises ends at its own edge and is logged as any GUI callback's error,
// errors_unhandled.log included; the window stays usable. Left to unwind, it would pass through
// Qt's event delivery and signal emission, which are not built for exceptions: the event being
// delivered is lost and the sender's state is left half set. The wrapper takes as many of the
// signal's arguments as the handler does.
template <typename F>
auto gui_handler(F&& func) {
    return [fn = std::forward<F>(func)]<typename... Args>(Args && ... args) mutable requires std::invocable <
           std::decay_t<F>
    &, Args... > {
        try {
            static_cast<void>(std::invoke(fn, std::forward<Args>(args)...));
        } catch (...) {
            report_gui_call_error(std::current_exception());
        }
    };
}

// The same for a worker that may outlive its widget: the guard is read on the GUI thread when
// the call runs, so a widget destroyed at any time before (even before this call) only drops
// the call. A raw pointer must never be used once its widget may be gone; workers keep a
// QPointer made on the GUI thread and pass it here.
template <typename T, typename F, typename... Args>
void safe_gui_call(const QPointer<T>& widget, F&& func, Args&&... args) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    detail::post_to_thread_of(
        app, [guard = widget, fn = std::forward<F>(func), tuple = std::make_tuple(std::forward<Args>(args)...)]() mutable {
            if (guard) detail::apply_reporting(fn, std::move(tuple));
        });
}

}  // namespace q58::foundations::ui
