#pragma once
// Test doubles for the goniometer: a clock that moves only when told or slept on, a host that
// records what the driver says, and a driver wired to an in-process emulated controller.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "controller.hpp"
#include "device/clock.hpp"
#include "goniometer/goniometer_driver.hpp"
#include "goniometer/service_plan.hpp"
#include "goniometer/window_supervisor.hpp"
#include "transports.hpp"

namespace q58::goniometer::test {

// Virtual time: sleeping moves it on at once, so waits cost no real time.
class FakeClock : public device::Clock {
public:
    time_point now() override {
        std::lock_guard lock(m_);
        return base_ + offset_;
    }
    bool sleep_for(duration d, std::stop_token stop = {}) override {
        if (stop.stop_requested()) return false;
        advance(d);
        return true;
    }
    void advance(duration d) {
        std::lock_guard lock(m_);
        offset_ += d;
    }
    void advance_to(time_point t) {
        std::lock_guard lock(m_);
        if (t > base_ + offset_) offset_ = t - base_;
    }

private:
    std::mutex m_;
    time_point base_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    duration offset_{};
};

class RecordingHost : public GoniometerHost {
public:
    void show_status(const std::string& text, const std::string& colour) override {
        std::lock_guard lock(m);
        statuses.emplace_back(text, colour);
    }
    void notices_ready() override { ++wakeups; }

    std::vector<std::pair<std::string, std::string>> status_list() {
        std::lock_guard lock(m);
        return statuses;
    }

    std::mutex m;
    std::vector<std::pair<std::string, std::string>> statuses;
    std::atomic<int> wakeups{0};
};

// A driver connected to an in-process controller on virtual time; the test runs the
// communication passes itself.
struct VirtualRig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<goniometer_emulator::GoniometerController> controller;
    std::shared_ptr<goniometer_emulator::InProcessBridge> bridge;
    std::shared_ptr<goniometer_emulator::EmulatorPorts> ports = std::make_shared<goniometer_emulator::EmulatorPorts>();
    RecordingHost host;
    std::unique_ptr<new_goniometr> driver;

    explicit VirtualRig(goniometer_emulator::ControllerOptions options = {}, bool connect = true) {
        options.clock = clock;
        controller = std::make_shared<goniometer_emulator::GoniometerController>(options);
        bridge = std::make_shared<goniometer_emulator::InProcessBridge>(controller);
        ports->add(bridge);
        GoniometerOptions o;
        o.clock = clock;
        o.ports = ports;
        auto b = bridge;
        o.open_link = [b](const std::string& device, const LinkSettings& s) { return b->open_link(device, s.timeout); };
        o.start = false;
        driver = std::make_unique<new_goniometr>(&host, o);
        if (connect) {
            driver->connect();
            driver->communication_pass();
        }
    }

    // Runs passes for a span of virtual time.
    void run_for(std::chrono::milliseconds span) {
        const auto end = clock->now() + span;
        while (clock->now() < end) {
            const auto pause = driver->communication_pass();
            clock->advance(pause);
        }
    }
    std::vector<std::string> logs() {
        std::vector<std::string> out;
        for (const auto& n : driver->take_notices()) {
            if (n.kind == Notice::Kind::log) out.push_back(n.text);
        }
        return out;
    }
};

// Timers on virtual time: they fire, in time order, when the test moves the clock on.
class ManualScheduler : public Scheduler {
public:
    explicit ManualScheduler(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}
    void arm(int timer, std::chrono::milliseconds delay, std::function<void()> fn) override {
        pending_[timer] = {clock_->now() + delay, ++seq_, std::move(fn)};
        ++armed_[timer];
    }
    void cancel(int timer) override { pending_.erase(timer); }
    bool pending(int timer) const override { return pending_.count(timer) > 0; }
    // The time at which a timer is due (it must be pending).
    device::Clock::time_point due(int timer) const { return pending_.at(timer).due; }
    int armed(int timer) const { return armed_.count(timer) ? armed_.at(timer) : 0; }

    // Fires every timer due by now + d (also those armed meanwhile), then sets the clock there.
    void advance(device::Clock::duration d) {
        const auto end = clock_->now() + d;
        for (;;) {
            auto next = pending_.end();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->second.due <= end &&
                    (next == pending_.end() ||
                     std::tie(it->second.due, it->second.seq) < std::tie(next->second.due, next->second.seq))) {
                    next = it;
                }
            }
            if (next == pending_.end()) break;
            clock_->advance_to(next->second.due);
            auto fn = std::move(next->second.fn);
            pending_.erase(next);
            fn();
        }
        clock_->advance_to(end);
    }

private:
    struct Entry {
        device::Clock::time_point due;
        long seq;
        std::function<void()> fn;
    };
    std::shared_ptr<FakeClock> clock_;
    std::map<int, Entry> pending_;
    std::map<int, int> armed_;
    long seq_ = 0;
};

using Status = std::pair<std::string, std::string>;

class RecordingView : public WindowView {
public:
    void show_status(const std::string& text, const std::string& colour) override {
        statuses.emplace_back(text, colour);
    }
    void show_connection(bool c) override { connection.push_back(c); }
    void enable_calibration() override { ++enabled; }
    void homing_started(HomedAxis a) override { homing.push_back(a); }
    void update_custom_position() override { order += "c"; }
    void update_global_position() override { order += "g"; }
    void update_speeds() override { order += "s"; }
    void update_progress_limits() override { order += "h"; }
    void redraw() override { ++redraws; }
    void log_error(const std::string& m) override { logs.push_back(m); }

    std::vector<Status> statuses;
    std::vector<bool> connection;
    std::vector<HomedAxis> homing;
    std::vector<std::string> logs;
    std::string order;
    int enabled = 0;
    int redraws = 0;
};

inline void both(Reported& a, Reported& b, double v) {
    a = v;
    b = v;
}

// The window's logic with its driver and the in-process controller on virtual time.
struct Lab {
    VirtualRig rig;
    ManualScheduler timers{rig.clock};
    RecordingView view;
    GoniometerSupervisor sup{*rig.driver, view, timers, *rig.clock};
    Jog jog{*rig.driver, timers, *rig.clock};
    device::Clock::time_point next_pass{};

    explicit Lab(goniometer_emulator::ControllerOptions o = {}, bool connect = true) : rig(o, connect) {
        sup.set_jog(&jog);
    }

    // The driver's thread and the window's timers together, a millisecond at a time.
    void run_for(std::chrono::milliseconds span) {
        const auto end = rig.clock->now() + span;
        while (rig.clock->now() < end) {
            if (rig.clock->now() >= next_pass) next_pass = rig.clock->now() + rig.driver->communication_pass();
            timers.advance(std::chrono::milliseconds(1));
        }
    }
    std::vector<std::string> sent() { return rig.controller->received(); }
    // STOP asked since the last call.
    bool took_stop() { return rig.driver->status.czy_do_stop.exchange(false); }
    GoniometerStatus& s() { return rig.driver->status; }
};

// A whole service plan as its file holds it: the given entries first (raw JSON text of each
// entry; a null text leaves the task out), then every other task of the table last done on
// `others_done`.
inline std::string plan_text(const std::vector<std::pair<std::string, const char*>>& entries,
                             const std::string& others_done = "2024-03-09") {
    std::string out = "{";
    auto add = [&](const std::string& key, const std::string& entry) {
        out += (out.size() > 1 ? ",\n  \"" : "\n  \"") + key + "\": " + entry;
    };
    for (const auto& [key, entry] : entries)
        if (entry) add(key, entry);
    for (const auto& t : service_intervals()) {
        const std::string key(t.key);
        if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; }))
            add(key, "{\"last_date\": \"" + others_done + "\"}");
    }
    return out + "\n}";
}

}  // namespace q58::goniometer::test
