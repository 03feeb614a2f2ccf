#pragma once
// The window's one-shot timers on Qt: one QTimer per timer number, owned by the window.
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

#include "goniometer/window_supervisor.hpp"

namespace q58::goniometer::ui {

class QtScheduler : public Scheduler {
public:
    explicit QtScheduler(QObject* owner) : owner_(owner) {}
    void arm(int timer, std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(int timer) override;
    bool pending(int timer) const override;

private:
    QObject* owner_;
    std::map<int, QTimer*> timers_;
    std::map<int, std::function<void()>> actions_;
};

}  // namespace q58::goniometer::ui
