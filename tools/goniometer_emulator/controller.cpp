/*
 * Emulates a goniometer controller that speaks a line-based text protocol for three axes, indexed
 * 0 γ, 1 z and 2 c. feed() splits incoming bytes into lines and handle_line() answers queries or
 * starts moves. No thread drives motion: every public call first runs advance_locked(), which
 * moves the axes from the time of the last update to the clock's now. Replies and "[logNN]" events
 * are queued with a due time, and take_output() hands out only those already due. The mutex m_
 * guards all state, and the *_locked helpers expect it to be held. ControllerFaults switch on
 * deviations in the replies, the motion and the homing.
 */
#include "controller.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "foundations/formats/number_parse.hpp"

namespace q58::goniometer_emulator {

namespace {

// A longer line is dropped whole, up to its newline.
constexpr std::size_t kMaxInputLine = 4096;
constexpr const char* kLatchedReminder = "Blokada bezpieczenstwa aktywna - Odblokuj";
constexpr std::size_t kMaxReceivedLog = 100000;
constexpr double kSwitchWidth = 0.05;            // γ within this of its switch reads LOW
constexpr double kMismatchLimit = 1.0;           // encoder drift that the controller reports
constexpr double kNeverEndingHomingShort = 1.0;  // where a homing that never ends gives up

// Indexed by axis: γ, z, c. These are also the command words for relative moves.
const char kMotor[3] = {'M', 'N', 'L'};

std::string fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Infinite and NaN values are refused, as well as text that does not parse.
std::optional<double> number_after(std::string_view text) {
    auto v = foundations::parse_decimal(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

// Each axis starts with target equal to position, so none is moving at first. The start-up events
// are queued only when the options ask for them.
GoniometerController::GoniometerController(ControllerOptions options)
    : options_(std::move(options)), clock_(options_.clock ? options_.clock : device::steady_clock()) {
    for (std::size_t i = 0; i < 3; ++i) {
        axes_[i].position = axes_[i].target = options_.position[i];
        axes_[i].speed = options_.speed[i];
        axes_[i].minimum = options_.minimum[i];
        axes_[i].maximum = options_.maximum[i];
        axes_[i].run_hours = options_.run_hours[i];
    }
    last_update_ = clock_->now();
    if (options_.start_up_events) power_on_locked(last_update_);
}

// ---------------------------------------------------------------- time

void GoniometerController::advance_locked(time_point now) {
    // Moves each axis by speed·pace·dt toward its target without overshooting. Example: speed
    // 10°/s, pace 1, dt 0.5 s gives a step of 5°; with the target 3° away the axis lands on it,
    // and 3/10/3600 h is added to its run hours.
    auto step_to = [this](time_point t) {
        const double dt = std::chrono::duration<double>(t - last_update_).count();
        if (dt <= 0) return;
        last_update_ = t;
        for (std::size_t i = 0; i < 3; ++i) {
            AxisState& a = axes_[i];
            // A homing that has reached its switch ends once its dwell has passed. This is checked
            // before the move, so the dwell counts from the time the switch was reached.
            if (a.homing && a.on_switch && t >= a.finish_at) finish_homing(static_cast<Axis>(i), t);
            // A stuck axis keeps its target; positions() still reports it as not moving.
            if (faults_.stuck[i] || a.speed <= 0) continue;
            const double diff = a.target - a.position;
            if (diff == 0) continue;
            const double pace = options_.pace > 0 ? options_.pace : 1.0;
            const double step = a.speed * pace * dt;
            const double moved = std::min(std::abs(diff), step);
            a.position = std::abs(diff) <= step ? a.target : a.position + std::copysign(step, diff);
            a.run_hours += moved / (a.speed * pace) / 3600.0;
            // Drift builds up only on γ. Event 33 is sent once when |drift| goes above 1°, and
            // only finish_homing on γ re-arms it.
            if (i == 0) encoder_drift_ += faults_.encoder_drift_per_degree * moved;
            if (a.position == a.target && a.homing && !faults_.homing_never_ends) reach_switch(static_cast<Axis>(i), t);
        }
        if (!mismatch_reported_ && std::abs(encoder_drift_) > kMismatchLimit) {
            mismatch_reported_ = true;
            event(33, t);
        }
    };
    // In LIVE mode, time advances tick by tick and a P10 (γ relative to its custom zero) is queued
    // at each tick's own time. The ticks stop after the one at which γ has reached its target;
    // step_to(now) then covers what remains.
    while (live_ && next_live_ <= now) {
        step_to(next_live_);
        const AxisState& g = axes_[0];
        reply("P10", g.position - g.custom_zero, next_live_);
        next_live_ += options_.live_interval;
        if (g.position == g.target) live_ = false;
    }
    step_to(now);
}

// ---------------------------------------------------------------- input

void GoniometerController::feed(std::string_view bytes) {
    std::lock_guard lock(m_);
    const auto now = clock_->now();
    advance_locked(now);
    // A trailing '\r' is stripped. After an oversized line, everything is discarded until the next
    // '\n', and intake then starts fresh.
    for (char ch : bytes) {
        if (ch == '\n') {
            if (!discarding_input_) {
                std::string line;
                line.swap(input_);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                received_.push_back(line);
                // Keeps only the latest 100000 lines, dropping the oldest.
                if (received_.size() > kMaxReceivedLog) received_.pop_front();
                handle_line(line, now);
            }
            input_.clear();
            discarding_input_ = false;
        } else if (!discarding_input_) {
            input_.push_back(ch);
            if (input_.size() > kMaxInputLine) {
                input_.clear();
                discarding_input_ = true;
            }
        }
    }
}

void GoniometerController::handle_line(const std::string& raw, time_point now) {
    const std::string_view line = foundations::trim_blanks(raw);
    const auto blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);

    // Queries.
    if (faults_.silent_gamma && (word == "P1" || word == "P10")) return;
    // P1–P3 give the global position; P10–P30 give it relative to the custom zero. Under
    // silent_gamma, both γ queries go unanswered.
    if (word == "P1") return reply("P1", axes_[0].position, now);
    if (word == "P2") return reply("P2", axes_[1].position, now);
    if (word == "P3") return reply("P3", axes_[2].position, now);
    if (word == "P10") return reply("P10", axes_[0].position - axes_[0].custom_zero, now);
    if (word == "P20") return reply("P20", axes_[1].position - axes_[1].custom_zero, now);
    if (word == "P30") return reply("P30", axes_[2].position - axes_[2].custom_zero, now);
    if (word == "PE") return reply("PE", encoder_locked(), now);
    // Per-axis queries carry the axis number 1..3 as a suffix. reply() itself stays quiet when
    // faults_.silent is set, so limits and LS1 check it here only because they use reply_text.
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        if (word == "getSpeed" + n) return reply("getSpeed" + n, axes_[i].speed, now);
        if (word == "runtime" + n)
            return reply(std::string("Czas pracy ") + kMotor[i] + " [h]", axes_[i].run_hours, now);
        if (word == "limits" + n) {
            if (faults_.silent) return;
            return reply_text(std::string("Ograniczenia silnika ") + kMotor[i] + ": min=" + fixed2(axes_[i].minimum) +
                                  ", max=" + fixed2(axes_[i].maximum),
                              now);
        }
    }
    if (word == "LS1") {
        if (faults_.silent) return;
        return reply_text(switch_active_locked() ? "LS1 LOW" : "LS1 HIGH", now);
    }

    // Settings and commands.
    if (word == "speed1" || word == "speed2" || word == "speed3") {
        // word.back() - '1' maps speed1..3 to index 0..2. A missing, non-finite, zero or negative
        // value is ignored without any answer.
        if (auto v = number_after(rest); v && *v > 0) axes_[word.back() - '1'].speed = *v;
        return;
    }
    if (word == "STOP") {
        stop_all();
        event(36, now);
        // A latched controller says so again after every STOP.
        if (latched_) reply_text(kLatchedReminder, now);
        return;
    }
    // While the button is still held, unlocking only repeats the reminder. A latch caused by an
    // alarm emits 29 before 30, and unlocking when not latched gives 31.
    if (word == "Odblokuj") {
        if (latched_ && button_held_) return reply_text(kLatchedReminder, now);
        if (latched_) {
            if (alarm_) event(29, now);
            latched_ = false;
            alarm_ = false;
            return event(30, now);
        }
        return event(31, now);
    }
    // A, S and D set the custom zero of γ, z and c to the current global position.
    if (word == "A" || word == "S" || word == "D") {
        const int i = word == "A" ? 0 : word == "S" ? 1 : 2;
        axes_[i].custom_zero = axes_[i].position;
        return event(40 + i, now);
    }
    // Any other word gets no answer. A latched controller refuses every motion command with the
    // reminder.
    const bool motion = word == "M" || word == "N" || word == "L" || word.starts_with("LIVE") || word == "H" ||
                        word == "JS" || word == "G" || word == "H2" || word == "G2" || word == "T";
    if (!motion) return;
    if (latched_) return reply_text(kLatchedReminder, now);
    if (word == "M" || word == "N" || word == "L") {
        if (auto d = number_after(rest))
            move_relative(word == "M" ? Axis::gamma : word == "N" ? Axis::z : Axis::c, *d, now);
    } else if (word.starts_with("LIVE")) {
        // The number is read from the whole line after the four letters, so it may follow "LIVE"
        // directly, as in "LIVE-10".
        if (auto d = number_after(line.substr(4))) {
            move_relative(Axis::gamma, *d, now);
            live_ = true;
            next_live_ = now + options_.live_interval;
        }
    } else if (word == "H") {
        start_homing(Axis::gamma, now);
    } else if (word == "JS") {
        start_homing(Axis::z, now);
    } else if (word == "G") {
        start_homing(Axis::c, now);
    } else if (word == "H2") {
        move_to(Axis::gamma, axes_[0].custom_zero, now);
    } else if (word == "G2") {
        move_to(Axis::c, axes_[2].custom_zero, now);
    } else if (word == "T") {
        // Each axis that is homing is skipped by move_to and keeps its homing target.
        for (int i = 0; i < 3; ++i) move_to(static_cast<Axis>(i), axes_[i].custom_zero, now);
    }
}

// ---------------------------------------------------------------- motion

void GoniometerController::move_relative(Axis a, double d, time_point now) {
    // Counts from the previous intended target, not from the current position, so back-to-back
    // relative moves add up even while moving. Example: asked for 10 with short_by 0.5 leaves the
    // target at 9.5; then "M 5" aims at 15.
    move_to(a, axis(a).target + axis(a).short_by + d, now);
}

void GoniometerController::move_to(Axis a, double target, time_point now) {
    AxisState& s = axis(a);
    const int i = static_cast<int>(a);
    if (s.homing) return;
    // Moves are clamped to the limits: event 12+i below the minimum, 15+i above the maximum. With
    // z_beyond_limit, z may go below its minimum.
    if (target < s.minimum && !(a == Axis::z && faults_.z_beyond_limit)) {
        target = s.minimum;
        event(12 + i, now);
    } else if (target > s.maximum) {
        target = s.maximum;
        event(15 + i, now);
    }
    s.short_by = 0;
    // γ stops short by at most the distance it has to travel, so it never goes back past its
    // start. Example: from 0 toward 10 with 0.3 short, the target becomes 9.7.
    if (a == Axis::gamma && faults_.gamma_stops_short > 0 && target != s.position)
        s.short_by =
            std::copysign(std::min(faults_.gamma_stops_short, std::abs(target - s.position)), target - s.position);
    s.target = target - s.short_by;
}

// When the axis is already at zero it reaches its switch at once. The never-ending variant instead
// heads for ±1° on the side it is on and is never allowed to reach the switch.
void GoniometerController::start_homing(Axis a, time_point now) {
    AxisState& s = axis(a);
    s.homing = true;
    s.short_by = 0;
    // The switch lies at the global zero of each axis.
    s.target = 0.0;
    if (faults_.homing_never_ends) {
        s.target = s.position > 0 ? kNeverEndingHomingShort : -kNeverEndingHomingShort;
    }
    if (a == Axis::gamma) event(38, now);
    if (s.position == s.target && !faults_.homing_never_ends) reach_switch(a, now);
}

// Only γ and z report their switch (events 24 and 25). A zero dwell ends the homing in this same
// call.
void GoniometerController::reach_switch(Axis a, time_point now) {
    AxisState& s = axis(a);
    s.on_switch = true;
    // Limit switch 1 is γ's, switch 2 the bench's.
    if (a == Axis::gamma) event(24, now);
    if (a == Axis::z) event(25, now);
    s.finish_at = now + options_.homing_dwell[static_cast<std::size_t>(a)];
    if (now >= s.finish_at) finish_homing(a, now);
}

// For γ, the encoder offset, drift and mismatch flag are cleared, so a later drift can be reported
// again.
void GoniometerController::finish_homing(Axis a, time_point now) {
    AxisState& s = axis(a);
    s.homing = false;
    s.on_switch = false;
    s.position = s.target = 0.0;
    if (a == Axis::gamma) {
        encoder_offset_ = 0;
        encoder_drift_ = 0;
        mismatch_reported_ = false;
        event(39, now);
    } else if (a == Axis::c) {
        event(37, now);
    }
}

// Sets every target to its position, so nothing moves further. It also cancels homing, any short
// stop and LIVE reporting.
void GoniometerController::stop_all() {
    for (auto& a : axes_) {
        a.target = a.position;
        a.short_by = 0;
        a.homing = false;
        a.on_switch = false;
    }
    live_ = false;
}

// This is what PE reports: γ plus the encoder offset and the accumulated drift.
double GoniometerController::encoder_locked() const { return axes_[0].position + encoder_offset_ + encoder_drift_; }

bool GoniometerController::switch_active_locked() const { return std::abs(axes_[0].position) < kSwitchWidth; }

// ---------------------------------------------------------------- output

void GoniometerController::send_out(std::string bytes, time_point at) {
    // Keeps the queue in time order. An item is never due before the one queued ahead of it, so a
    // delayed reply also holds back the events that follow it.
    if (!output_.empty()) at = std::max(at, output_.back().first);
    output_.emplace_back(at, std::move(bytes));
}

void GoniometerController::reply(const std::string& key, double value, time_point now) {
    if (faults_.silent) return;
    // With malformed_values, "P1:12.30" becomes "P1:x12.30?".
    reply_text(key + ":" + (faults_.malformed_values ? "x" + fixed2(value) + "?" : fixed2(value)), now);
}

void GoniometerController::reply_text(const std::string& text, time_point now) {
    std::string end = "\n";
    // The line ends alternate: the first reply under run_together ends with "\r", the second with
    // "\r\n", and so on.
    if (faults_.run_together) end = (++run_together_count_ % 2 == 0) ? "\r\n" : "\r";
    std::string bytes = text + end;
    if (faults_.empty_lines) bytes += "\n";
    send_out(std::move(bytes), now + faults_.reply_delay);
}

void GoniometerController::event(int id, time_point now) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "[log%02d]\n", id);
    send_out(buf, now);
}

// Hands out, in order, only the items whose due time has come; later ones wait for a later call.
std::string GoniometerController::take_output() {
    std::lock_guard lock(m_);
    const auto now = clock_->now();
    advance_locked(now);
    std::string out;
    while (!output_.empty() && output_.front().first <= now) {
        out += output_.front().second;
        output_.pop_front();
    }
    return out;
}

// ---------------------------------------------------------------- operator and tests

ControllerPositions GoniometerController::positions() {
    std::lock_guard lock(m_);
    advance_locked(clock_->now());
    ControllerPositions p;
    p.gamma = axes_[0].position;
    p.z = axes_[1].position;
    p.c = axes_[2].position;
    p.gamma_custom = axes_[0].position - axes_[0].custom_zero;
    p.z_custom = axes_[1].position - axes_[1].custom_zero;
    p.c_custom = axes_[2].position - axes_[2].custom_zero;
    p.encoder = encoder_locked();
    for (std::size_t i = 0; i < 3; ++i) {
        p.moving[i] = axes_[i].position != axes_[i].target && !faults_.stuck[i];
        p.homing[i] = axes_[i].homing;
    }
    p.latched = latched_;
    p.limit_switch = switch_active_locked();
    return p;
}

double GoniometerController::speed(Axis a) {
    std::lock_guard lock(m_);
    return axis(a).speed;
}

double GoniometerController::run_hours(Axis a) {
    std::lock_guard lock(m_);
    advance_locked(clock_->now());
    return axis(a).run_hours;
}

double GoniometerController::custom_zero(Axis a) {
    std::lock_guard lock(m_);
    return axis(a).custom_zero;
}

// The latch stays after the release; it ends only on "Odblokuj" once the button is no longer held.
void GoniometerController::press_safety(bool additional) {
    hold_safety(additional);
    release_safety();
}

void GoniometerController::hold_safety(bool additional) {
    std::lock_guard lock(m_);
    const auto now = clock_->now();
    advance_locked(now);
    latched_ = true;
    button_held_ = true;
    stop_all();
    event(additional ? 23 : 22, now);
    reply_text("Przycisk bezpieczenstwa wcisniety - Odblokuj", now);
}

void GoniometerController::release_safety() {
    std::lock_guard lock(m_);
    advance_locked(clock_->now());
    button_held_ = false;
}

// An alarm latches like the button, but sets alarm_ so that unlocking emits 29 first. Its event is
// 26 + the axis index.
void GoniometerController::safety_alarm(Axis a) {
    std::lock_guard lock(m_);
    const auto now = clock_->now();
    advance_locked(now);
    latched_ = true;
    alarm_ = true;
    stop_all();
    event(26 + static_cast<int>(a), now);
    reply_text(std::string("Alarm silnika ") + kMotor[static_cast<std::size_t>(a)] + " - Odblokuj", now);
}

void GoniometerController::power_on() {
    std::lock_guard lock(m_);
    power_on_locked(clock_->now());
}

void GoniometerController::power_on_locked(time_point now) {
    // The same fixed sequence of events at each power-on, all due at once.
    for (int id : {1, 9, 10, 11, 3, 4, 5, 2}) event(id, now);
}

// The raw bytes are queued at now but follow the same ordering as replies.
void GoniometerController::inject(std::string_view bytes) {
    std::lock_guard lock(m_);
    send_out(std::string(bytes), clock_->now());
}

// Advances first, so time already passed is simulated under the previous settings.
void GoniometerController::set_faults(const ControllerFaults& faults) {
    std::lock_guard lock(m_);
    advance_locked(clock_->now());
    faults_ = faults;
}

ControllerFaults GoniometerController::faults() {
    std::lock_guard lock(m_);
    return faults_;
}

// Moves the axis instantly, with no run hours, drift or events, and cancels any short stop.
void GoniometerController::place(Axis a, double global_position) {
    std::lock_guard lock(m_);
    advance_locked(clock_->now());
    axis(a).position = axis(a).target = global_position;
    axis(a).short_by = 0;
}

// A moving axis keeps its target and carries on to it. An idle one takes the new position as its
// target, so it stays where it was pushed.
void GoniometerController::push(Axis a, double degrees) {
    std::lock_guard lock(m_);
    advance_locked(clock_->now());
    AxisState& s = axis(a);
    const bool moving = s.position != s.target;
    s.position += degrees;
    if (!moving) {
        s.target = s.position;
        s.short_by = 0;
    }
}

std::vector<std::string> GoniometerController::received() {
    std::lock_guard lock(m_);
    return {received_.begin(), received_.end()};
}

// Returns the logged lines and clears the log in one locked step, so no line is lost between the
// two.
std::vector<std::string> GoniometerController::take_received() {
    std::lock_guard lock(m_);
    std::vector<std::string> out(received_.begin(), received_.end());
    received_.clear();
    return out;
}

void GoniometerController::clear_received() {
    std::lock_guard lock(m_);
    received_.clear();
}

}  // namespace q58::goniometer_emulator
