/*
 * Turns a seed into one run of the fault campaign and back into text. draw hands the seed to the
 * version 1 or version 2 drawer; each seeds a single mt19937_64 and takes its draws in a fixed
 * order: run kind, then plan, then the readings the plan will take, then the faults placed within
 * that count. Any change to the order or number of rng calls, including calls made only under a
 * condition, changes the run an old seed replays. planned_gamma and lid_planned_planes give the
 * angle lists the drawers count readings from. entry_text, describe_plan, describe and
 * describe_faults render a drawn run for reports.
 */
#include "drawn_run.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace q58::fault_campaign {

namespace {

// Fixed notation with exactly `decimals` places, e.g. number(0.3, 2) gives "0.30"; entry_text
// trims the zeros it leaves.
std::string number(double v, int decimals) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(decimals);
    o << v;
    return o.str();
}

// Takes one draw and indexes the array by it modulo its deduced length N. Each call consumes
// exactly one draw, which replay counts on.
template <typename T, std::size_t N>
const T& pick(std::mt19937_64& rng, const T (&values)[N]) {
    return values[rng() % N];
}

// ---- version 1: the campaign's first set, kept so that its seeds replay their runs ----

DrawnRun draw_v1(std::uint64_t seed) {
    DrawnRun drawn;
    drawn.seed = seed;
    drawn.version = 1;
    drawn.truth = Truth::SmoothGaussian;
    std::mt19937_64 rng(seed);
    // The first draw picks the kind: 0 to 3 of 10 stop-and-measure, 4 to 6 Live, 7 to 9 moving
    // head.
    const auto kind = rng() % 10;
    FaultPlay f;
    // The draws are taken in the order the first campaign took them, the ones it took while
    // playing (the alarm's axis, the late replies) right after the fault's.
    auto draw_fault = [&](const std::vector<Fault>& faults, int readings_planned) {
        f.kind = faults[static_cast<std::size_t>(rng() % faults.size())];
        // after_readings runs from 0 to readings_planned inclusive.
        f.after_readings = static_cast<int>(rng() % static_cast<std::uint64_t>(readings_planned + 1));
        f.extra_ticks = static_cast<int>(rng() % 30);
        // The duration takes a second draw only when the first is not a multiple of 5. So about
        // one fault in five lasts for good; the rest last 5 to 604 ticks.
        f.lasting_ticks = rng() % 5 == 0 ? -1 : 5 + static_cast<int>(rng() % 600);
    };
    if (kind < 7) {
        drawn.kind = kind < 4 ? RunKind::StopAndMeasure : RunKind::Live;
        LidPlan& p = drawn.lid;
        p.live = drawn.kind == RunKind::Live;
        const double steps_y[] = {10, 15, 30};
        p.step_y = pick(rng, steps_y);
        struct CPlan {
            double step, from;
        };
        const CPlan c_plans[] = {{180, 360}, {90, 360}, {90, 90}, {45, 90}};
        const CPlan cp = pick(rng, c_plans);
        p.step_c = cp.step;
        p.from_c = cp.from;
        p.live_speed = rng() % 2 ? 2.0 : 5.0;
        // The first campaign counted the plan's planes as C from 0 by the step below 360 (full
        // sweeps) or up to "From C", and four readings a point in Live mode.
        std::size_t planes = 0;
        // Full sweeps from 360 by 90 count 0, 90, 180, 270, giving 4 planes; half-planes to 90 by
        // 45 count 0, 45, 90, giving 3.
        for (double c = 0; p.full() ? c < 360 - 1e-9 : c <= p.from_c + 1e-9; c += p.step_c) ++planes;
        // E.g. 4 planes, γ step 10 (10 stops) and Live give 4 * 10 * 4 = 160 readings.
        const int readings = static_cast<int>(planes * planned_gamma(p.step_y).size()) * (p.live ? 4 : 1);
        draw_fault(
            {Fault::Silence, Fault::SilenceGamma, Fault::Garbage, Fault::StuckGamma, Fault::StuckC, Fault::Unplug,
             Fault::Alarm, Fault::SpectrometerStall, Fault::SpectrometerDropped, Fault::SpectrometerLate, Fault::None},
            readings);
        // These extra draws are taken only for their kinds, after the four moment draws.
        if (f.kind == Fault::Alarm) f.alarm_on_gamma = rng() % 2 != 0;
        if (f.kind == Fault::SpectrometerLate) {
            // One to three late replies, each 500 to 25499 ms.
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < n; ++i) f.delays_ms.push_back(500 + static_cast<int>(rng() % 25000));
        }
    } else {
        drawn.kind = RunKind::MovingHead;
        HeadPlan& h = drawn.head;
        const double steps_c[] = {90, 180};
        const double steps_y[] = {5, 10};
        h.step_c = pick(rng, steps_c);
        h.step_y = pick(rng, steps_y);
        // Planes over a full turn of C: 4 at step 90, 2 at step 180.
        const int planes = h.step_c == 90 ? 4 : 2;
        draw_fault({Fault::AdapterGone, Fault::SpectrometerStall, Fault::SpectrometerDropped, Fault::SpectrometerLate,
                    Fault::None},
                   planes * static_cast<int>(planned_gamma(h.step_y).size()));
        // A single late reply of 10500 to 30499 ms.
        if (f.kind == Fault::SpectrometerLate) f.delays_ms.push_back(10500 + static_cast<int>(rng() % 20000));
    }
    // Version 1 always plays exactly one fault, Fault::None included.
    drawn.faults.push_back(f);
    return drawn;
}

// ---- version 2: every plan and fault a lab meets ----

// When the fault plays: at the first point, at the last, or anywhere between.
void draw_moment(std::mt19937_64& rng, FaultPlay& f, int readings_planned) {
    // One case in six plays at reading 0, one at the last (readings_planned − 1, clamped to 0 when
    // none are planned), the rest uniformly over 0..readings_planned.
    const auto where = rng() % 6;
    if (where == 0)
        f.after_readings = 0;
    else if (where == 1)
        f.after_readings = std::max(0, readings_planned - 1);
    else
        f.after_readings = static_cast<int>(rng() % static_cast<std::uint64_t>(readings_planned + 1));
    f.extra_ticks = static_cast<int>(rng() % 30);
    f.lasting_ticks = rng() % 5 == 0 ? -1 : 5 + static_cast<int>(rng() % 600);
}

FaultPlay draw_lid_fault(std::mt19937_64& rng, int readings_planned) {
    static const Fault kFaults[] = {Fault::None,
                                    Fault::Silence,
                                    Fault::SilenceGamma,
                                    Fault::Garbage,
                                    Fault::StuckGamma,
                                    Fault::StuckC,
                                    Fault::Unplug,
                                    Fault::Alarm,
                                    Fault::ArmPushed,
                                    Fault::ArmStopsShort,
                                    Fault::SpectrometerStall,
                                    Fault::SpectrometerDropped,
                                    Fault::SpectrometerLate,
                                    Fault::SpectrometerDead,
                                    Fault::ProgramEnd};
    FaultPlay f;
    f.kind = pick(rng, kFaults);
    draw_moment(rng, f, readings_planned);
    switch (f.kind) {
        case Fault::Alarm:
            f.alarm_on_gamma = rng() % 2 != 0;
            break;
        case Fault::SpectrometerLate: {
            const int n = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < n; ++i) f.delays_ms.push_back(500 + static_cast<int>(rng() % 25000));
            break;
        }
        case Fault::ArmPushed:
            // Size 0.30 to 4.00 degrees with a separately drawn sign. A lasting of 0 overrides
            // what draw_moment drew.
            f.push_deg = (0.3 + static_cast<double>(rng() % 371) / 100.0) * (rng() % 2 ? 1 : -1);
            f.lasting_ticks = 0;
            break;
        case Fault::ArmStopsShort:
            // 0.01 to 0.04 degrees.
            f.short_deg = 0.01 + static_cast<double>(rng() % 4) / 100.0;
            break;
        case Fault::SpectrometerDead:
        case Fault::ProgramEnd:
            // These last for good whatever draw_moment drew; its draws were still taken, so the
            // sequence stays fixed.
            f.lasting_ticks = -1;
            break;
        default:
            break;
    }
    return f;
}

FaultPlay draw_head_fault(std::mt19937_64& rng, int readings_planned) {
    static const Fault kFaults[] = {Fault::None,
                                    Fault::AdapterGone,
                                    Fault::LampOut,
                                    Fault::SpectrometerStall,
                                    Fault::SpectrometerDropped,
                                    Fault::SpectrometerLate,
                                    Fault::SpectrometerDead};
    FaultPlay f;
    f.kind = pick(rng, kFaults);
    draw_moment(rng, f, readings_planned);
    if (f.kind == Fault::SpectrometerLate) f.delays_ms.push_back(10500 + static_cast<int>(rng() % 20000));
    if (f.kind == Fault::SpectrometerDead) f.lasting_ticks = -1;
    return f;
}

// Seconds of the lab's time a LID plan takes without faults, roughly: what keeps fine plans
// with many planes out of the slow Live speeds and the campaign's runs within minutes.
double lid_plan_seconds(const LidPlan& p) {
    // E.g. stop-and-measure, full sweeps by C 45 (8 planes), γ step 1 (91 stops): 8 * 91 * 1.2 ≈
    // 874 s. Live at 0.25 °/s with 24 planes: 24 * 360 + 24 * 8 = 8832 s.
    const double planes = static_cast<double>(lid_planned_planes(p).size());
    const double stops = static_cast<double>(planned_gamma(p.step_y).size());
    if (!p.live) return planes * stops * 1.2;
    return planes * 90.0 / p.live_speed + planes * 8;
}

DrawnRun draw_v2(std::uint64_t seed) {
    DrawnRun drawn;
    drawn.seed = seed;
    drawn.version = 2;
    drawn.truth = Truth::Structured;
    std::mt19937_64 rng(seed);
    // 0 to 6 of 20 give stop-and-measure, 7 to 13 Live, 14 to 19 a moving head.
    const auto kind = rng() % 20;
    int readings = 0;
    if (kind < 14) {
        drawn.kind = kind < 7 ? RunKind::StopAndMeasure : RunKind::Live;
        LidPlan& p = drawn.lid;
        p.live = drawn.kind == RunKind::Live;
        // Every γ step the panel accepts, those that divide 90 and those that do not, fine and coarse.
        const double steps_y[] = {1,  2,  2.5, 3,  4,  5,  6,  7,    7.5, 8,  9,  10,
                                  11, 12, 13,  15, 17, 18, 20, 22.5, 25,  27, 29, 30};
        const double steps_c[] = {15, 30, 45, 90, 180};
        // "From C": full sweeps above 180, half-planes up to it.
        const double froms[] = {360, 360, 270, 200, 180, 135, 120, 90, 90, 60, 45, 30, 10};
        const double speeds[] = {0.25, 0.5, 1, 2, 5};
        for (int attempt = 0;; ++attempt) {
            p.step_y = pick(rng, steps_y);
            p.step_c = pick(rng, steps_c);
            p.from_c = pick(rng, froms);
            // Stop-and-measure takes no speed draw and keeps 5, so the two modes' draw sequences
            // differ from here.
            p.live_speed = p.live ? pick(rng, speeds) : 5;
            // A plan of hours is drawn again (after a few tries the coarsest of its kind is taken).
            if (lid_plan_seconds(p) <= 3600) break;
            // At most five plans are drawn. Past that comes one plane (C 0, step 180 to 90) with
            // the drawn γ step, e.g. Live at 1 °/s: 90 + 8 = 98 s.
            if (attempt >= 4) {
                p.step_c = 180;
                p.from_c = 90;
                if (p.live) p.live_speed = std::max(p.live_speed, 1.0);
                break;
            }
        }
        // Shifts run up to ±12.00°, so plans on both sides of the 8° bound are drawn.
        if (rng() % 7 == 0) {
            // The operator's custom zero of γ away from the goniometer's own: within 8° a sweep
            // stays inside the guard at ±98°, beyond it the run cannot be made.
            p.zero_shift = (static_cast<double>(rng() % 1201) / 100.0) * (rng() % 2 ? 1 : -1);
        }
        // In one run in seven, the arm starts 0.50 to 4.99 degrees off, signed.
        if (rng() % 7 == 0) p.off_zero = (0.5 + static_cast<double>(rng() % 450) / 100.0) * (rng() % 2 ? 1 : -1);
        const char* names[] = {"Campaign", "Desk lamp 2", "Panel/A:3"};
        p.fixture_name = pick(rng, names);
        const char* lamps[] = {"1000", "1234,5", "850.25"};
        p.lamp_output = pick(rng, lamps);
        const double distances[] = {5.66, 5.66, 3.2};
        p.distance = pick(rng, distances);
        // E.g. half-planes to 90 by 45 (3 planes) with γ step 10 (10 stops): 30 readings, 120 in
        // Live.
        readings = static_cast<int>(lid_planned_planes(p).size() * planned_gamma(p.step_y).size());
        if (p.live) readings *= 4;
        drawn.faults.push_back(draw_lid_fault(rng, readings));
        // A second fault in one run in five, placed against the same reading count.
        if (rng() % 5 == 0) drawn.faults.push_back(draw_lid_fault(rng, readings));
        // `!p.live` is tested first, so Live runs take no draw here; swapping the operands would
        // shift every later draw.
        if (!p.live && rng() % 6 == 0) {
            // Through the program's own spectrum chain (stop-and-measure: its exposures carry no
            // time the lab's clock knows): the spectrometer's fault there is a device that
            // power-cycles behind its link.
            p.chain = true;
            // Every spectrometer fault becomes a reset played at once (lasting 0) with no delays;
            // goniometer faults stay.
            for (auto& f : drawn.faults)
                if (spectrometer_fault(f.kind)) {
                    f.kind = Fault::SpectrometerReset;
                    f.lasting_ticks = 0;
                    f.delays_ms.clear();
                }
            // Half the time the first fault becomes a reset whatever it was, keeping its moment.
            if (rng() % 2 == 0) {
                drawn.faults.front().kind = Fault::SpectrometerReset;
                drawn.faults.front().lasting_ticks = 0;
            }
            p.fixed_time = rng() % 2 == 0;
        }
    } else {
        drawn.kind = RunKind::MovingHead;
        HeadPlan& h = drawn.head;
        const double steps_c[] = {15, 30, 45, 90, 180};
        const double steps_y[] = {1, 2.5, 5, 7, 10, 15, 30};
        h.step_c = pick(rng, steps_c);
        h.step_y = pick(rng, steps_y);
        // Fine γ steps on few planes: a head's point takes a second and a run stays within minutes.
        if (h.step_y < 5) h.step_c = std::max(h.step_c, 90.0);
        h.travels_typed = rng() % 3 == 0;
        // The detector on the beam's axis with both axes in the middle of their travels, where a
        // measurement starts from.
        std::size_t planes = 0;
        // 24 planes at step 15, 8 at step 45, 2 at step 180.
        for (double c = 0; c < 360 - 1e-9; c += h.step_c) ++planes;
        readings = static_cast<int>(planes * planned_gamma(h.step_y).size());
        drawn.faults.push_back(draw_head_fault(rng, readings));
        if (rng() % 5 == 0) drawn.faults.push_back(draw_head_fault(rng, readings));
    }
    return drawn;
}

}  // namespace

// The empty string is returned only for a value outside the enumerators.
const char* fault_name(Fault f) {
    switch (f) {
        case Fault::None:
            return "no fault";
        case Fault::Silence:
            return "goniometer silent";
        case Fault::SilenceGamma:
            return "goniometer silent for γ";
        case Fault::Garbage:
            return "goniometer garbage";
        case Fault::StuckGamma:
            return "γ axis stuck";
        case Fault::StuckC:
            return "C axis stuck";
        case Fault::Unplug:
            return "goniometer unplugged";
        case Fault::Alarm:
            return "goniometer alarm";
        case Fault::ArmPushed:
            return "arm pushed during a reading";
        case Fault::ArmStopsShort:
            return "γ stops short";
        case Fault::SpectrometerStall:
            return "spectrometer stalled";
        case Fault::SpectrometerDropped:
            return "spectrometer link dropped";
        case Fault::SpectrometerLate:
            return "spectrometer late reply";
        case Fault::SpectrometerDead:
            return "spectrometer dead";
        case Fault::SpectrometerReset:
            return "spectrometer reset behind its link";
        case Fault::ProgramEnd:
            return "program ended";
        case Fault::AdapterGone:
            return "DMX adapter gone";
        case Fault::LampOut:
            return "lamp out";
    }
    return "";
}

// None, ProgramEnd, AdapterGone and LampOut belong to neither this set nor goniometer_fault's.
bool spectrometer_fault(Fault f) {
    return f == Fault::SpectrometerStall || f == Fault::SpectrometerDropped || f == Fault::SpectrometerLate ||
           f == Fault::SpectrometerDead || f == Fault::SpectrometerReset;
}

bool goniometer_fault(Fault f) {
    switch (f) {
        case Fault::Silence:
        case Fault::SilenceGamma:
        case Fault::Garbage:
        case Fault::StuckGamma:
        case Fault::StuckC:
        case Fault::Unplug:
        case Fault::Alarm:
        case Fault::ArmPushed:
        case Fault::ArmStopsShort:
            return true;
        default:
            return false;
    }
}

// Any version other than 1, e.g. 0 or 3, draws as version 2.
DrawnRun draw(std::uint64_t seed, int version) { return version == 1 ? draw_v1(seed) : draw_v2(seed); }

// E.g. 22.5 becomes "22.50" then "22.5", 360 becomes "360", 0 becomes "0". Values are first
// rounded to two places.
std::string entry_text(double v) {
    std::string t = number(v, 2);
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}

const char* kind_name(RunKind kind) {
    switch (kind) {
        case RunKind::StopAndMeasure:
            return "stop-and-measure";
        case RunKind::Live:
            return "Live";
        case RunKind::MovingHead:
            return "moving head";
    }
    return "";
}

std::string describe_plan(const DrawnRun& drawn) {
    if (drawn.kind == RunKind::MovingHead) {
        const HeadPlan& h = drawn.head;
        std::string t = "C step " + entry_text(h.step_c) + ", γ step " + entry_text(h.step_y);
        // Version 1 head plans print only their steps. Version 2 adds where the travels come from,
        // and the detector only when away from PAN 0 and TILT 0.
        if (drawn.version > 1) {
            t += h.travels_typed ? ", travels typed in" : ", travels from the calibration";
            if (h.detector_pan != 0 || h.detector_tilt != 0)
                t += ", detector at PAN " + entry_text(h.detector_pan) + " TILT " + entry_text(h.detector_tilt);
        }
        return t;
    }
    const LidPlan& p = drawn.lid;
    // " to <From C>" is left out only for full sweeps from 360. E.g. from 270, C 45, γ 7.5 gives
    // "full sweeps, C step 45 to 270, γ step 7.5".
    std::string t = std::string(p.full() ? "full sweeps" : "half-planes") + ", C step " + entry_text(p.step_c) +
                    (p.full() && p.from_c == 360 ? "" : " to " + entry_text(p.from_c)) + ", γ step " +
                    entry_text(p.step_y);
    if (p.live) t += ", Live at " + entry_text(p.live_speed) + " °/s";
    if (p.chain) t += p.fixed_time ? ", through the spectrum chain at a fixed time" : ", through the spectrum chain";
    if (p.zero_shift != 0) t += ", custom zero at γ " + entry_text(p.zero_shift);
    if (p.off_zero != 0) t += ", arm " + entry_text(p.off_zero) + "° off its zero";
    // The distance is printed only for version 2 and only when not 5.66, e.g. ", R 3.2 m".
    if (drawn.version > 1 && p.distance != 5.66) t += ", R " + entry_text(p.distance) + " m";
    return t;
}

std::string describe(const FaultPlay& f) {
    std::string t = std::string(fault_name(f.kind)) + " after " + std::to_string(f.after_readings) + " readings + " +
                    std::to_string(f.extra_ticks) + " ticks";
    // A push ends with its signed size and no duration, e.g. ", by -1.25°".
    if (f.kind == Fault::ArmPushed) return t + ", by " + number(f.push_deg, 2) + "°";
    if (f.kind == Fault::ArmStopsShort) t += ", by " + number(f.short_deg, 2) + "°";
    if (f.kind == Fault::SpectrometerLate) {
        t += ", replies late by";
        // Each delay in seconds to one decimal, e.g. 12400 ms gives " 12.4 s".
        for (int d : f.delays_ms) t += " " + number(d / 1000.0, 1) + " s";
    }
    // Program end and a reset carry no duration.
    if (f.kind == Fault::ProgramEnd || f.kind == Fault::SpectrometerReset) return t;
    // Ticks are 50 ms, so 100 ticks gives "for 5.00 s"; negative gives "for good".
    return t + ", " +
           (f.lasting_ticks < 0 ? std::string("for good") : "for " + number(f.lasting_ticks * 0.05, 2) + " s");
}

std::string describe_faults(const DrawnRun& drawn) {
    std::string t;
    // Faults are joined by "; then ". An empty list gives "no fault", as does a single
    // Fault::None, though that one also carries its moment.
    for (const auto& f : drawn.faults) t += (t.empty() ? "" : "; then ") + describe(f);
    return t.empty() ? "no fault" : t;
}

std::vector<double> planned_gamma(double step) {
    std::vector<double> out;
    // E.g. step 22.5 gives 0, 22.5, 45, 67.5, then 90; step 7 gives 0 to 84, then 90 (14 stops).
    // The tolerance stops 90 entering twice when the step divides it.
    for (int k = 0; k * step < 90 - 1e-9; ++k) out.push_back(k * step);
    out.push_back(90);
    return out;
}

std::vector<double> lid_planned_planes(const LidPlan& p) {
    std::vector<double> out;
    if (p.full()) {
        // n sweeps spread evenly over half a turn, each measuring C and C + 180.
        const int n = static_cast<int>(360.0 / (2 * p.step_c));
        for (int k = 0; k < n; ++k) {
            const double c = k * 180.0 / n;
            out.push_back(c);
            out.push_back(c + 180);
        }
        return out;
    }
    // From 0 by the step up to From C inclusive: by 45 to 90 gives 0, 45, 90; by 15 to 10 gives
    // only 0.
    for (int k = 0; k * p.step_c <= p.from_c + 1e-9; ++k) out.push_back(k * p.step_c);
    return out;
}

}  // namespace q58::fault_campaign
