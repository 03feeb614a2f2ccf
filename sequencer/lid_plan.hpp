#pragma once
// LidRunPlan: the plan of a goniometer LID run as a record. Made once when the run has its C
// planes and γ step: every sweep (where C stands, its γ stops in the order they are measured,
// the last at the sweep's end and never past it), every planned angle (a half-plane C and a γ of
// 0..90), and every point the run takes, entered with where it was read and what became of it.
// A planned angle is measured within tolerance of its plan, missing with its reason, or still
// pending; the run is complete only when every one is measured.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sequencer/lid_outcome.hpp"
#include "sequencer/lid_rules.hpp"

namespace q58::sequencer {

// One sweep of the plan: a full sweep of γ −90..90 (the half-planes C for γ ≥ 0 and C + 180 for
// γ < 0) or one half-plane of γ 0..90.
struct LidSweep {
    double c = 0;  // where C stands (custom C); for a half-plane also its plane
    bool full = false;
    // The planned γ (signed) in the order they are measured: the first is where the sweep starts,
    // the last where it ends.
    std::vector<double> stops;

    double start() const { return stops.front(); }
    double end() const { return stops.back(); }
    double direction() const { return end() > start() ? 1.0 : -1.0; }
    // The half-plane a γ of this sweep lies in.
    double plane_of(double gamma) const { return full && gamma < 0 ? c + 180 : c; }
};

// What became of a point the run took.
enum class LidVerdict {
    at_plan,   // read within tolerance of its planned stop: the stop is measured
    off_grid,  // read where the arm stood short of (or past) its stop: kept, the stop still to be measured
    sample,    // a Live sample or a sweep's closing sample, kept
    failed,    // no reading
    moved,     // the arm moved while the light was read: dropped
    unheard,   // γ was not read while the light was: dropped
    gap,       // Live: its reading left a gap behind it: dropped
};
const char* verdict_text(LidVerdict v);

// One point the run took: its sweep, its planned stop (none for a Live sample), where it was read
// (custom γ and C), when (seconds since START), its reading's Y and its verdict.
struct LidPointEntry {
    std::size_t sweep = 0;
    std::optional<double> planned;
    double gamma = 0, c = 0;
    double at_s = 0;
    double Y = -1;
    LidVerdict verdict = LidVerdict::failed;
};

// A planned angle: γ 0..90 in the half-plane C, reached at the signed stop of its sweep.
struct LidPlannedAngle {
    enum class State { pending, measured, missing };
    std::size_t sweep = 0;
    double stop = 0;
    double c = 0, gamma = 0;
    State state = State::pending;
    std::optional<std::size_t> point;  // the entry that measured it
    std::string why;                   // of a missing one
};

class LidRunPlan {
public:
    // How far from its planned stop a point may be read and still measure it: the arrival is
    // judged to 0.05°, and the arm may move 0.1° during a reading.
    static constexpr double kTolerance = 0.1;

    LidRunPlan() = default;
    // The plan of the C planes (plan_lid) at the γ step: full sweeps alternate, the first rising
    // from −90, half-planes alternate, the first rising from 0.
    LidRunPlan(const LidPlan& planes, double gamma_step);

    bool empty() const { return sweeps_.empty(); }
    double step() const { return step_; }
    const std::vector<LidSweep>& sweeps() const { return sweeps_; }
    const std::vector<LidPlannedAngle>& angles() const { return angles_; }
    const std::vector<LidPointEntry>& points() const { return points_; }

    // Enters a point; a point at_plan whose γ and C lie within tolerance of a pending planned
    // stop of its sweep measures it. Returns the entry's index.
    std::size_t enter(const LidPointEntry& point);
    // A planned stop given up: missing, with why (kept when it was measured meanwhile).
    void give_up(std::size_t sweep, double stop, const std::string& why);
    // Live: the planned angles of a sweep its kept samples cover: one read within tolerance, or
    // kept samples on both sides no further apart than `bound`. The others are missing.
    void cover(std::size_t sweep, double bound);
    // A planned stop of a sweep was measured.
    bool measured(std::size_t sweep, double stop) const;

    bool complete() const;
    // Every planned angle not measured, in plan order: a missing one with its reason, a pending
    // one with `why_pending`.
    std::vector<LidMissingPoint> missing(const std::string& why_pending) const;

private:
    LidPlannedAngle* angle(std::size_t sweep, double stop);
    std::vector<LidSweep> sweeps_;
    std::vector<LidPlannedAngle> angles_;
    std::vector<LidPointEntry> points_;
    double step_ = 1;
};

// The planned γ of a half-plane 0..90 at a γ step: the multiples of the step below 90, and 90.
// A step that does not divide 90 ends in one shorter step; a step of none is taken as 1.
std::vector<double> planned_gammas(double step);
// "C 180.0 γ 30.0" for the messages and files that name planned angles.
std::string angle_text(double c, double gamma);
// "3 planned angle(s) not measured: C 0.0 γ 30.0, … and 1 more.": the first few named.
std::string missing_angles_text(const std::vector<LidMissingPoint>& missing);

}  // namespace q58::sequencer
