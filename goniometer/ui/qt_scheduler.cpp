/*
 * Runs numbered one-shot callbacks on Qt timers. Each number gets one QTimer, created on first arm
 * and parented to owner_. Arming again stops the timer and replaces its stored action, so only the
 * newest action runs, once.
 */
#include "goniometer/ui/qt_scheduler.hpp"

namespace q58::goniometer::ui {

void QtScheduler::arm(int timer, std::chrono::milliseconds delay, std::function<void()> fn) {
    QTimer*& t = timers_[timer];
    if (!t) {
        t = new QTimer(owner_);
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, owner_, [this, timer] {
            // The action may arm this timer again and so replace itself: run a copy.
            const auto action = actions_[timer];
            if (action) action();
        });
    }
    t->stop();
    actions_[timer] = std::move(fn);
    // The delay is narrowed to int milliseconds.
    t->start(static_cast<int>(delay.count()));
}

void QtScheduler::cancel(int timer) {
    // Cancelling a number that was never armed does nothing.
    if (auto it = timers_.find(timer); it != timers_.end()) it->second->stop();
}

bool QtScheduler::pending(int timer) const {
    const auto it = timers_.find(timer);
    return it != timers_.end() && it->second->isActive();
}

}  // namespace q58::goniometer::ui
