/*
 * Turns the C planes and γ step into sweeps and one planned angle per stop, then keeps every point
 * the run enters and decides which planned angles it measures. The constructor alone fills sweeps_
 * and angles_, so the pointers angle() returns stay valid; enter(), give_up() and cover() only
 * change a planned angle's state, point and reason. complete() and missing() read those states
 * back for the run's outcome.
 */
#include "sequencer/lid_plan.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"

namespace q58::sequencer {

namespace {

using foundations::repr;
using foundations::round_half_even;

// Stops are looked up by the very grid values they were built from, so only floating-point noise
// separates equal ones.
bool same(double a, double b) { return std::fabs(a - b) < 1e-9; }

}  // namespace

const char* verdict_text(LidVerdict v) {
    switch (v) {
        case LidVerdict::at_plan:
            return "at its planned angle";
        case LidVerdict::off_grid:
            return "off the planned grid";
        case LidVerdict::sample:
            return "sample";
        case LidVerdict::failed:
            return "no reading";
        case LidVerdict::moved:
            return "the arm moved during the reading";
        case LidVerdict::unheard:
            return "γ not read during the reading";
        case LidVerdict::gap:
            return "left a gap behind it";
    }
    return "";
}

// A step of zero or less falls back to 1°.
std::vector<double> planned_gammas(double step) { return gamma_grid(step > 0 ? step : 1.0); }

std::string angle_text(double c, double gamma) {
    // Adding 0.0 turns a rounded −0.0 into 0.0, so no angle prints as "-0".
    return "C " + repr(round_half_even(c, 4) + 0.0) + " γ " + repr(round_half_even(gamma, 4) + 0.0);
}

std::string missing_angles_text(const std::vector<LidMissingPoint>& missing) {
    // With 8 missing, six are named, followed by " and 2 more".
    constexpr std::size_t kNamed = 6;
    std::string out = std::to_string(missing.size()) + " planned angle(s) not measured: ";
    for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i)
        out += (i ? ", " : "") + angle_text(missing[i].c, missing[i].gamma);
    if (missing.size() > kNamed) out += " and " + std::to_string(missing.size() - kNamed) + " more";
    return out + ".";
}

LidRunPlan::LidRunPlan(const LidPlan& planes, double gamma_step) : step_(gamma_step > 0 ? gamma_step : 1.0) {
    const std::vector<double> grid = planned_gammas(step_);
    for (std::size_t i = 0; i < planes.tablica_wynikow_C.size(); ++i) {
        LidSweep s;
        s.full = planes.full_sweeps;
        // For full sweeps the stored entry is halved to give where C stands.
        s.c = planes.full_sweeps ? planes.tablica_wynikow_C[i] / 2 : planes.tablica_wynikow_C[i];
        // Sweeps alternate: index 0 rises, 1 falls, 2 rises, and so on.
        const bool rising = i % 2 == 0;
        if (s.full) {
            // −90 .. 0 .. 90: the grid of the half-plane C + 180 mirrored, then that of C.
            for (auto it = grid.rbegin(); it != grid.rend(); ++it)
                if (*it > 0) s.stops.push_back(-*it);
            s.stops.insert(s.stops.end(), grid.begin(), grid.end());
        } else {
            s.stops = grid;
        }
        if (!rising) std::reverse(s.stops.begin(), s.stops.end());
        for (double stop : s.stops) {
            LidPlannedAngle a;
            // The sweep is pushed only after its angles, so its index is the current size.
            a.sweep = sweeps_.size();
            a.stop = stop;
            a.c = s.plane_of(stop);
            a.gamma = std::fabs(stop);
            angles_.push_back(a);
        }
        sweeps_.push_back(std::move(s));
    }
}

LidPlannedAngle* LidRunPlan::angle(std::size_t sweep, double stop) {
    for (auto& a : angles_)
        if (a.sweep == sweep && same(a.stop, stop)) return &a;
    return nullptr;
}

std::size_t LidRunPlan::enter(const LidPointEntry& point) {
    points_.push_back(point);
    const std::size_t index = points_.size() - 1;
    // Every point is kept in points_ whatever its verdict; only an at_plan point with a planned
    // stop on a known sweep can measure one.
    if (point.verdict != LidVerdict::at_plan || !point.planned || point.sweep >= sweeps_.size()) return index;
    LidPlannedAngle* a = angle(point.sweep, *point.planned);
    const LidSweep& s = sweeps_[point.sweep];
    // Planned 30 with the read γ at 30.08 measures it, but 30.15 does not; an angle already
    // measured keeps its first point.
    if (a && a->state != LidPlannedAngle::State::measured && std::fabs(point.gamma - *point.planned) <= kTolerance &&
        std::fabs(point.c - s.c) <= kTolerance) {
        a->state = LidPlannedAngle::State::measured;
        a->point = index;
        a->why.clear();
    }
    return index;
}

void LidRunPlan::give_up(std::size_t sweep, double stop, const std::string& why) {
    LidPlannedAngle* a = angle(sweep, stop);
    // Measured wins over giving up, but a later enter() can still turn a missing angle into a
    // measured one.
    if (!a || a->state == LidPlannedAngle::State::measured) return;
    a->state = LidPlannedAngle::State::missing;
    a->why = why;
}

bool LidRunPlan::measured(std::size_t sweep, double stop) const {
    for (const auto& a : angles_)
        if (a.sweep == sweep && same(a.stop, stop)) return a.state == LidPlannedAngle::State::measured;
    return false;
}

void LidRunPlan::cover(std::size_t sweep, double bound) {
    if (sweep >= sweeps_.size()) return;
    const LidSweep& s = sweeps_[sweep];
    std::vector<std::pair<double, std::size_t>> kept;  // γ, entry
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const auto& p = points_[i];
        const bool keeps =
            p.verdict == LidVerdict::at_plan || p.verdict == LidVerdict::sample || p.verdict == LidVerdict::off_grid;
        if (p.sweep == sweep && keeps && std::fabs(p.c - s.c) <= kTolerance) kept.emplace_back(p.gamma, i);
    }
    std::sort(kept.begin(), kept.end());
    for (auto& a : angles_) {
        if (a.sweep != sweep || a.state == LidPlannedAngle::State::measured) continue;
        // lower_bound finds the first kept γ at or above the stop, and lo is the one just below
        // it.
        const auto hi = std::lower_bound(kept.begin(), kept.end(), std::pair{a.stop, std::size_t{0}});
        const bool has_hi = hi != kept.end(), has_lo = hi != kept.begin();
        const auto lo = has_lo ? hi - 1 : hi;
        std::optional<std::size_t> at;
        if (has_hi && std::fabs(hi->first - a.stop) <= kTolerance) at = hi->second;
        if (!at && has_lo && std::fabs(lo->first - a.stop) <= kTolerance) at = lo->second;
        // With bound 2, samples at 29.2 and 30.9 bracket stop 30 (1.7 apart), and the nearer one,
        // 29.2, measures it; a tie goes to lo, and 1e-9 absorbs rounding.
        if (!at && has_lo && has_hi && hi->first - lo->first <= bound + 1e-9)
            at = std::fabs(hi->first - a.stop) < std::fabs(lo->first - a.stop) ? hi->second : lo->second;
        if (at) {
            a.state = LidPlannedAngle::State::measured;
            a.point = *at;
            a.why.clear();
            continue;
        }
        // Every planned angle this sweep leaves uncovered becomes missing, and its earlier reason
        // is replaced.
        a.state = LidPlannedAngle::State::missing;
        if (has_lo && has_hi)
            a.why = "no sample within " + repr(round_half_even(bound, 2)) + "° (the nearest at γ " +
                    repr(round_half_even(lo->first, 2)) + "° and " + repr(round_half_even(hi->first, 2)) + "°)";
        else
            a.why = "no sample beyond it";
    }
}

bool LidRunPlan::complete() const {
    // An empty plan is never complete.
    return !angles_.empty() && std::all_of(angles_.begin(), angles_.end(), [](const LidPlannedAngle& a) {
        return a.state == LidPlannedAngle::State::measured;
    });
}

std::vector<LidMissingPoint> LidRunPlan::missing(const std::string& why_pending) const {
    std::vector<LidMissingPoint> out;
    for (const auto& a : angles_) {
        if (a.state == LidPlannedAngle::State::measured) continue;
        // Angles come out in plan order; only the missing ones carry their own reason.
        out.push_back({a.c, a.gamma, a.state == LidPlannedAngle::State::missing ? a.why : why_pending});
    }
    return out;
}

}  // namespace q58::sequencer
