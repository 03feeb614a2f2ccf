#pragma once
// What the goniometer driver knows of its controller: the last value of every reply, written
// by the communication thread and read by any thread, each field whole (no lock across
// fields, so a reader may see a new position beside an older "last" copy), and when some
// commands were written.
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "goniometer/position_trail.hpp"

namespace q58::goniometer {

// A value the controller reports. It starts as the driver's initial number, shown as an
// integer ("0", "50"); once a reply has set it, it is shown as a real ("12.5", "0.0").
// A reply's value and its time stamps are written together: `reading` gives all three of one
// reply, and a stamp read alone is never newer than the value `load` gives after it.
class Reported {
public:
    using time_point = std::chrono::steady_clock::time_point;
    // One reply: its value, when the query it answers was written (the reply's own reading time
    // for a reply nobody asked for) and when it was read; the stamps are nullopt before the
    // first stamped reply.
    struct Reading {
        double value = 0;
        std::optional<time_point> asked_at;
        std::optional<time_point> read_at;
    };

    explicit Reported(double initial) : value_(initial) {}
    Reported(const Reported&) = delete;
    Reported& operator=(const Reported&) = delete;

    double load() const { return value_.load(std::memory_order_relaxed); }
    operator double() const { return load(); }  // NOLINT(google-explicit-constructor)
    Reported& operator=(double v) {
        std::lock_guard lock(m_);
        store_value(v);
        return *this;
    }
    bool received() const { return received_.load(std::memory_order_acquire); }
    // A reply's value together with the time it was read and the time its query was written.
    void set(double v, time_point read_at, time_point asked_at) {
        std::lock_guard lock(m_);
        // The value first: whoever sees the new stamps sees this value or a later one.
        store_value(v);
        read_at_ = read_at;
        asked_at_ = asked_at;
    }
    void set(double v, time_point read_at) { set(v, read_at, read_at); }
    // When the last reply set by `set` was read; nullopt before the first.
    std::optional<time_point> read_at() const { return reading().read_at; }
    // The value and stamps of one reply.
    Reading reading() const {
        std::lock_guard lock(m_);
        return {value_.load(std::memory_order_relaxed), asked_at_, read_at_};
    }
    // The display text of the value.
    std::string text() const;

private:
    void store_value(double v) {
        value_.store(v, std::memory_order_relaxed);
        received_.store(true, std::memory_order_release);
    }

    // Orders the writers, and each stamp with its value; `load` alone takes no lock.
    mutable std::mutex m_;
    std::atomic<double> value_;
    std::atomic<bool> received_{false};
    std::optional<time_point> read_at_;   // guarded by m_
    std::optional<time_point> asked_at_;  // guarded by m_
};

// When a command was last written to the controller; nullopt before the first.
class WriteStamp {
public:
    using time_point = std::chrono::steady_clock::time_point;
    std::optional<time_point> at() const {
        const auto t = t_.load(std::memory_order_acquire);
        if (t == kNotYet) return std::nullopt;
        return time_point(std::chrono::steady_clock::duration(t));
    }
    void set(time_point t) { t_.store(t.time_since_epoch().count(), std::memory_order_release); }

private:
    static constexpr std::chrono::steady_clock::rep kNotYet = std::chrono::steady_clock::duration::min().count();
    std::atomic<std::chrono::steady_clock::rep> t_{kNotYet};
};

// The value of `r` as read in answer to a query written after the command `written` stamps, when
// that command was written at or after `queued` (the moment a caller queued its own); nullopt
// until then.
inline std::optional<double> read_after(const Reported& r, const WriteStamp& written,
                                        std::chrono::steady_clock::time_point queued) {
    const auto w = written.at();
    if (!w || *w < queued) return std::nullopt;
    const Reported::Reading reading = r.reading();
    if (!reading.asked_at || *reading.asked_at <= *w) return std::nullopt;
    return reading.value;
}

// The positions carry the times of the reply that set them (`read_at`) and of its query
// (`asked_at`).
struct GoniometerPositions {
    Reported position_1_wzg_kran{0};       // global γ (°), from "P1"
    Reported position_1_wzg_kran_last{0};  // its copy, refreshed at most once a second
    Reported position_2_wzg_kran{0};       // global Z (mm), from "P2"
    Reported position_2_wzg_kran_last{0};  // Z before the last "P2"
    Reported position_3_wzg_kran{0};       // global C (°), from "P3"
    Reported position_3_wzg_kran_last{0};  // C before the last "P3"
    Reported position_1_custom{0};         // custom γ, from "P10"
    PositionTrail position_1_custom_trail;  // each custom γ with the moment it was read
    Reported position_2_custom{0};         // custom Z, from "P20"
    Reported position_3_custom{0};         // custom C, from "P30"
    Reported position_1_enkoder{0};        // γ encoder angle, from "PE"
};

struct GoniometerStatus : GoniometerPositions {
    std::atomic<bool> czy_connected{false};   // the port was open at the thread's last pass
    std::atomic<bool> czy_grzyb{false};       // safety latch
    std::atomic<bool> czy_krancowka{false};   // limit switch active
    std::atomic<bool> czy_kalibracja{false};  // an axis is homing
    std::atomic<bool> czy_live_p10{false};    // live streaming: a second line per pass
    std::atomic<bool> czy_do_stop{false};     // STOP asked, written at the next pass
    // The last command that moves γ (a relative or live move, homing, a move to its custom zero)
    // and the last speed settings ("speed1" .. "speed3"), as written to the controller.
    WriteStamp gamma_move_written;
    std::array<WriteStamp, 3> speed_written;

    Reported speed_1{50};   // γ °/s
    Reported speed_2{2};    // Z mm/s
    Reported speed_3{2};    // C °/s
    Reported time_ax_1{0};  // run hours of motor M (γ)
    Reported time_ax_2{0};  // motor N (Z)
    Reported time_ax_3{0};  // motor L (C)
    Reported min_y{-103};
    Reported max_y{103};
    Reported min_bench{-130};
    Reported max_bench{0};
    Reported min_C{-200};
    Reported max_C{200};
};

}  // namespace q58::goniometer
