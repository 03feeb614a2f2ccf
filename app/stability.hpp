#pragma once
// Stability in time: one point every few minutes for a set duration, without widgets. The run
// is a state machine stepped by the main tick; what it shows and measures goes through hooks,
// so a whole run is tested on a fake clock.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/point_measurement.hpp"

namespace q58::app {

// [minutes since the start (3 decimals), E lx (3), x (4), y (4), CCT K (whole), spectra averaged];
// E is NaN for a saturated point, x, y and CCT for a point without colour.
using StabilityRow = std::vector<double>;

enum class StabilityQuantity { E, x, y, CCT };
// "E", "x", "y", "CCT"; anything else counts as E.
StabilityQuantity stability_quantity(const std::string& choice);
std::size_t stability_column(StabilityQuantity q);

struct StabilityStats {
    double max = 0, min = 0, delta = 0, mean_last_5 = 0;
};
// With fewer than two rows all four are 0. Points without the quantity (no colour) take no part;
// a quantity no point has gives NaN for all four.
StabilityStats stability_statistics(const std::vector<StabilityRow>& rows, StabilityQuantity q);
// Captions and unit of the four statistics lines.
struct StabilityCaptions {
    std::string max, min, delta, mean, unit;
};
StabilityCaptions stability_captions(StabilityQuantity q);
// The y label of the chart.
std::string stability_axis_label(StabilityQuantity q);

// A time without points because the link to the spectrometer was lost: from when the run saw
// it go to when it came back (minutes since the start, 3 decimals); no end when the run ended
// before it came back.
struct StabilityGap {
    double from_min = 0;
    std::optional<double> to_min;
};

// The CSV export: ";" between fields, CR LF, decimal point, CCT whole, "n/a" for a point's
// colour when it has none and for its E when it was saturated, then the spectra it averages. Each
// gap is a line of its own where it fell, at its start time with "n/a" for every value, an empty
// count and a last field that says what happened.
std::string stability_csv(const std::vector<StabilityRow>& rows, const std::vector<StabilityGap>& gaps = {});
// That last field.
std::string stability_gap_note(const StabilityGap& gap);

// Entry rules: step and duration a decimal ≥ 0, averaging a whole number ≥ 1.
std::optional<double> parse_stability_minutes(const std::string& text);
std::optional<int> parse_stability_averaging(const std::string& text);

class StabilityRun {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    struct Hooks {
        std::function<bool()> connected;
        // Starts a point worker; false when the previous one still runs (asked again later).
        std::function<bool(bool czy_tab)> start_point;
        std::function<bool()> point_ready;
        std::function<PointResult()> take_point;
        // A point given up: the flag cleared, the driver's busy mark lowered.
        std::function<void()> abandon_point;
        std::function<void()> run_started;  // chart shown and emptied
        std::function<void(const std::string& line)> info;
        std::function<void(const std::string& text, const std::string& colour)> status;
        std::function<void(const StabilityRow& row, int whole_minutes, double seconds)> recorded;
        std::function<void()> stopped;  // the button back to START
    };
    static constexpr std::chrono::seconds kPointTimeout{15};
    static constexpr int kFailuresInARow = 3;
    // A failed point is measured again after this pause: longer than the driver's keep-alive
    // period, so that a lost link is noticed (and waited for) before it counts as failed points.
    static constexpr std::chrono::milliseconds kRetryPause{2500};

    StabilityRun(AppState& state, Hooks hooks, Clock clock);
    // START or STOP.
    void do_stability_custom();
    // One pass of the tick's stability block.
    void step();
    const std::vector<StabilityRow>& rows() const { return state_.tablica_stability; }
    const std::vector<StabilityGap>& gaps() const { return gaps_; }

private:
    void record(const PointResult& p);
    void stop();
    void start_again_if_due();
    double seconds_since(std::chrono::steady_clock::time_point t) const;
    double minutes_since_start() const;

    AppState& state_;
    Hooks hooks_;
    Clock clock_;
    std::chrono::steady_clock::time_point t_start_0_stability{}, t_start_stability{}, retry_after_{};
    bool started_ = false;
    bool restart_pending_ = false;
    bool restart_czy_tab_ = false;
    int failures_ = 0;
    std::vector<StabilityGap> gaps_;    // of this run, in time order
    std::size_t no_light_points_ = 0;  // points recorded without a colour
};

}  // namespace q58::app
