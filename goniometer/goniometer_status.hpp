#pragma once
// What the goniometer driver knows of its controller: the last value of every reply, written
// by the communication thread and read by any thread, each field whole (no lock across
// fields, so a reader may see a new position beside an older "last" copy).
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "goniometer/position_trail.hpp"

namespace q58::goniometer {

// A value the controller reports. It starts as the driver's initial number, shown as an
// integer ("0", "50"); once a reply has set it, it is shown as a real ("12.5", "0.0").
class Reported {
public:
    explicit Reported(double initial) : value_(initial) {}
    Reported(const Reported&) = delete;
    Reported& operator=(const Reported&) = delete;

    double load() const { return value_.load(std::memory_order_relaxed); }
    operator double() const { return load(); }  // NOLINT(google-explicit-constructor)
    Reported& operator=(double v) {
        value_.store(v, std::memory_order_relaxed);
        received_.store(true, std::memory_order_release);
        return *this;
    }
    bool received() const { return received_.load(std::memory_order_acquire); }
    // A reply's value together with the time it was read.
    void set(double v, std::chrono::steady_clock::time_point read_at) {
        read_at_.store(read_at.time_since_epoch().count(), std::memory_order_relaxed);
        *this = v;
    }
    // When the last reply set by `set` was read; nullopt before the first.
    std::optional<std::chrono::steady_clock::time_point> read_at() const {
        if (!received()) return std::nullopt;
        const auto t = read_at_.load(std::memory_order_relaxed);
        if (t == kNever) return std::nullopt;
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(t));
    }
    // The display text of the value.
    std::string text() const;

private:
    static constexpr std::chrono::steady_clock::rep kNever = std::chrono::steady_clock::duration::min().count();
    std::atomic<double> value_;
    std::atomic<bool> received_{false};
    std::atomic<std::chrono::steady_clock::rep> read_at_{kNever};
};

// The positions carry the time of the reply that set them (`read_at`).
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
