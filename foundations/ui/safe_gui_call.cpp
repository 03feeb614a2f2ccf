#include "foundations/ui/safe_gui_call.hpp"

#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "foundations/platform/error_hooks.hpp"
#include "foundations/platform/job_worker.hpp"

namespace q58::foundations::ui {

void report_gui_call_error(std::exception_ptr error) { q58::foundations::report_callback_exception("QT", error); }

namespace detail {

namespace {

// What the waiting worker and the queued call share. `func` lives on the worker's stack: the
// call touches it only once it has moved the phase from queued to running under the lock, and
// the worker leaves only while the phase is not running.
struct BlockingCall {
    enum class Phase { queued, running, done, dropped };
    std::mutex mutex;
    std::condition_variable_any changed;
    Phase phase = Phase::queued;
    std::exception_ptr error;
    const std::function<void()>* func = nullptr;

    void set(Phase p) {
        {
            std::lock_guard lock(mutex);
            phase = p;
        }
        changed.notify_all();
    }
};

// Owned by the queued call; a call destroyed unrun (the application ended) releases the worker.
struct QueuedRun {
    explicit QueuedRun(std::shared_ptr<BlockingCall> c) : call(std::move(c)) {}
    QueuedRun(const QueuedRun&) = delete;
    QueuedRun& operator=(const QueuedRun&) = delete;
    std::shared_ptr<BlockingCall> call;
    ~QueuedRun() {
        bool release = false;
        {
            std::lock_guard lock(call->mutex);
            if (call->phase == BlockingCall::Phase::queued) call->phase = BlockingCall::Phase::dropped, release = true;
        }
        if (release) call->changed.notify_all();
    }
};

}  // namespace

void run_on_gui_thread(const std::function<void()>& func, std::stop_token stop) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw GuiCallCancelled("There is no GUI thread to run the call");
    if (QThread::currentThread() == app->thread()) {
        func();
        return;
    }
    // A job of a JobWorker is stopped with its worker, whose owner may be the GUI thread itself.
    if (!stop.stop_possible()) stop = JobWorker::current_stop();
    auto call = std::make_shared<BlockingCall>();
    call->func = &func;
    auto run = std::make_shared<QueuedRun>(call);
    post_to_thread_of(
        app,
        [run] {
            BlockingCall& c = *run->call;
            {
                std::lock_guard lock(c.mutex);
                if (c.phase != BlockingCall::Phase::queued) return;
                c.phase = BlockingCall::Phase::running;
            }
            try {
                (*c.func)();
            } catch (...) {
                c.error = std::current_exception();
            }
            c.set(BlockingCall::Phase::done);
        });
    run.reset();

    using Phase = BlockingCall::Phase;
    std::unique_lock lock(call->mutex);
    call->changed.wait(lock, stop, [&] { return call->phase == Phase::done || call->phase == Phase::dropped; });
    if (call->phase == Phase::queued) {
        call->phase = Phase::dropped;
        throw GuiCallCancelled("The GUI call was stopped before it ran");
    }
    // Taken up already: it uses the caller's objects, so it is waited for to the end.
    call->changed.wait(lock, [&] { return call->phase != Phase::running; });
    if (call->phase == Phase::dropped) throw GuiCallCancelled("The application ended before the GUI call ran");
    if (call->error) std::rethrow_exception(call->error);
}

}  // namespace detail

}  // namespace q58::foundations::ui
