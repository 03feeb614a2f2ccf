// The settle-time search of a head calibration: a profile of the beam's edge, a grid of angles
// from the centre beyond its 1 % point, the grid measured with settle times of 1 s down to
// 0.0625 s, and the shortest time whose profile still matches the 1 s one.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/head_calibration.hpp"
#include "sequencer/head_calibration_text.hpp"

namespace q58::sequencer {

using foundations::repr;
using foundations::round_half_even;
using foundations::rounded_text;
using namespace calibration_text;

namespace {

// Index of the value nearest `target` (the first of equal ones).
std::size_t nearest_index(const std::vector<double>& v, double target) {
    // Starts at index 0, so an empty vector yields 0, and the strict < keeps the earlier of two
    // equally near values. For v = {10, 5, 1} and target 4, the distances are 6, 1 and 3, so the
    // result is 1.
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (std::abs(v[i] - target) < std::abs(v[best] - target)) best = i;
    }
    return best;
}

// Averages v[0] through v[last] inclusive, clamped to the vector's size; an empty vector gives 0.
// For v = {4, 2, 0} and last = 1 the result is 3.
double mean_to(const std::vector<double>& v, std::size_t last) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i <= last && i < v.size(); ++i, ++n) sum += v[i];
    return n ? sum / static_cast<double>(n) : 0.0;
}

// Texts the first `count` values; the default npos takes them all.
std::vector<std::string> numbers(const std::vector<double>& v, std::size_t count = std::string::npos) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v.size() && i < count; ++i) out.push_back(repr(v[i]));
    return out;
}

}  // namespace

// Called repeatedly: a call with no move pending advances PAN by 0.5° and starts the settle clock,
// and later calls only check the clock.
void HeadCalibration::edge_profile_step() {
    if (!f_.po_obrocie) {
        kat_y_ += 0.5;
        if (move_pan(kat_y_, step_poziom_)) {
            f_.po_obrocie = true;
            t0_ = now();
        } else {
            // The PAN travel ends before the beam's edge: the profile ends here.
            edge_profile_end();
            return;
        }
    }
    // Waits 0.8 s after the move before the reading, which arrives in edge_profile_reading.
    if (f_.po_obrocie && now() - t0_ >= 0.8) start_measurement(10.3111);
}

// Keeps one profile point per reading: the angle, and the illuminance rounded to 2 decimals.
void HeadCalibration::edge_profile_reading() {
    double y = 0;
    bool timed_out = false;
    if (await(y, timed_out) != Reading::Valid) return;
    war_I_ = y;
    const std::string m =
        "Angle:" + rounded_text(kat_y_, 2) + " degree /// Measured Value: " + repr(y) + "lx";
    say("6. " + m, "6. " + m, "white");
    info(m, 1);
    // Hands control back to edge_profile_step; clearing po_obrocie makes that step move on by
    // 0.5°.
    f_.zmiana_stanu = 10.3;
    f_.po_obrocie = false;
    tablica_y_.push_back(kat_y_);
    tablica_I_.push_back(round_half_even(y, 2));
    // Counts consecutive readings below 1 % of I_max_, and any brighter reading resets the count.
    // With I_max_ = 1000, the readings 12, 8, 9 and 7 give counts 0, 1, 2 and 3, so the fourth
    // reading ends the profile.
    licznik_ = y >= 0.01 * I_max_ ? 0 : licznik_ + 1;
    if (licznik_ == 3 || kat_y_ == 90) edge_profile_end();
}

void HeadCalibration::edge_profile_end() {
    f_.zmiana_stanu = 10.4;
    pos_.return_head_to_start();
    view_.reconnect_spectrometer();
    pause(4.0);
}

// idx10 and idx01 are the profile positions whose readings lie nearest 10 % and 1 % of I_max_, and
// angle01 is the angle at the 1 % point.
void HeadCalibration::plan_settle_runs() {
    f_.po_obrocie = false;
    const int idx10 = static_cast<int>(nearest_index(tablica_I_, 0.1 * I_max_));
    const std::size_t idx01 = nearest_index(tablica_I_, 0.01 * I_max_);
    const double angle01 = tablica_y_.empty() ? 0.0 : tablica_y_[idx01];
    say("6. Number of angles to 10% Emax: " + std::to_string(idx10));
    say("6. Number of angles to 1% Emax: " + std::to_string(idx01));
    say("6. Number of measurements for speed calibration: " + std::to_string(idx10),
        "Number of angles to 1% Emax: " + std::to_string(idx01), "white");
    info("Number of measurements for speed calibration: " + std::to_string(idx10), 2);

    const double k = settle_angle_step(idx10);
    start_poziom_ = pos_.start_poziom();
    // Only angles the head can reach are planned: every run then measures the same grid.
    const auto reachable = [&](double a) {
        const auto v = axis_value(start_poziom_, a, step_poziom_);
        return v && split_axis_value(*v).admitted();
    };
    katy_y_.clear();
    double a = 0;
    // First the angles from 0 in steps of k below the 1 % angle, then up to 11 more at or beyond
    // it. With angle01 = 3.2 and k = 1 this gives 0, 1, 2 and 3, then 4 to 14. If the first loop
    // stops on an unreachable angle, the second adds nothing, because it tests the same angle.
    while (a < angle01 && reachable(a)) {
        katy_y_.push_back(a);
        a += k;
    }
    for (int i = 0; i < 11 && reachable(a) && a >= angle01; ++i) {
        katy_y_.push_back(a);
        a += k;
    }
    // The angle texts become the header of the speed table, and choose_settle reuses them for its
    // own header.
    katy_ycsv_.clear();
    for (const double v : katy_y_) katy_ycsv_.push_back(" " + rounded_text(v, 3));
    std::vector<std::string> row{"Czas t"};
    row.insert(row.end(), katy_ycsv_.begin(), katy_ycsv_.end());
    csv_kal_szybkosci.push_back(row);

    // The baseline run comes first, at 1 s. The profile arrays are cleared because tablica_I_ now
    // collects the runs' readings.
    f_.step_t = 1;
    x_ = 0;
    runs_.clear();
    tablica_I_.clear();
    tablica_y_.clear();
    roznice_.clear();
    srednie_.clear();
    tablica_czasy_.clear();
    f_.zmiana_stanu = 10.5;
}

void HeadCalibration::timed_run_step() {
    if (katy_y_.empty()) {
        abort("no angle of the settle-time grid lies within the PAN travel.");
        return;
    }
    if (!f_.po_obrocie) {
        // The first point of a run starts the run's clock, which measures the average time per
        // point.
        if (x_ == 0) {
            t_start_ = now();
            say("6. START MEASUREMETS FOR TIME STEP : " + step_text(f_.step_t) + " s");
        }
        kat_y_ = katy_y_[static_cast<std::size_t>(x_)];
        ++x_;
        // Planned angles are reachable.
        move_pan(kat_y_, step_poziom_);
        f_.po_obrocie = true;
        t0_ = now();
    }
    // The run's settle time is the wait before every point's reading, and t_end_ ends up holding
    // the last point's moment.
    if (f_.po_obrocie && now() - t0_ >= f_.step_t) {
        t_end_ = now();
        start_measurement(10.5111);
    }
}

void HeadCalibration::timed_run_reading() {
    double y = 0;
    bool timed_out = false;
    if (await(y, timed_out) != Reading::Valid) return;
    war_I_ = y;
    const std::string m = "Time Step : " + step_text(f_.step_t, 4) + " s /// Angle : " + rounded_text(kat_y_, 3) +
                          "  ///  Measured Value : " + repr(y) + " lx";
    say("6. " + m);
    info(m, 1);
    // Readings are rounded to 3 decimals. Until the last grid angle is read, the state returns to
    // 10.5 for the next point.
    tablica_I_.push_back(round_half_even(y, 3));
    f_.po_obrocie = false;
    f_.zmiana_stanu = 10.5;
    if (static_cast<std::size_t>(x_) != katy_y_.size()) return;
    // A test run goes on to evaluate_test_run through state 10.6.
    if (f_.step_t != 1) {
        f_.zmiana_stanu = 10.6;
        return;
    }
    // The baseline run.
    tablica_czasy_.push_back(
        round_half_even((t_end_ - t_start_) / static_cast<double>(katy_y_.size()) * 1000, 3));
    runs_.push_back(tablica_I_);
    tablica_I_bazowa_ = tablica_I_;
    // The comparison window runs from the first reading, at angle 0, to the reading nearest 10 %
    // of it; srednia_bazowa_ averages that window.
    ind_kat_I10_ = nearest_index(tablica_I_bazowa_, 0.1 * tablica_I_bazowa_.front());
    srednia_bazowa_ = mean_to(tablica_I_bazowa_, ind_kat_I10_);
    srednie_.push_back(srednia_bazowa_);
    std::vector<std::string> row{" 1"};
    const auto r = numbers(tablica_I_bazowa_);
    row.insert(row.end(), r.begin(), r.end());
    csv_kal_szybkosci.push_back(row);
    say("6. Mean for basic measurement : " + rounded_text(srednia_bazowa_, 2) + " lx");
    // The negated test catches both 0 and NaN.
    if (!(srednia_bazowa_ > 0))
        say("6. The basic measurement holds no light: no shorter settle time can be chosen.",
            "No light in the basic measurement: the settle time stays 1 s", "orange");
    f_.step_t = 0.5;
    x_ = 0;
    pos_.return_head_to_start();
    pause(4.0);
    tablica_I_.clear();
}

// roznice_ gets one entry per test run, while tablica_czasy_, runs_ and srednie_ also hold the
// baseline first.
void HeadCalibration::evaluate_test_run() {
    tablica_czasy_.push_back(
        round_half_even((t_end_ - t_start_) / static_cast<double>(katy_y_.size()) * 1000, 3));
    runs_.push_back(tablica_I_);
    std::vector<std::string> row{repr(round_half_even(f_.step_t, 4))};
    const auto r = numbers(tablica_I_);
    row.insert(row.end(), r.begin(), r.end());
    csv_kal_szybkosci.push_back(row);

    const double m = mean_to(tablica_I_, ind_kat_I10_);
    // A zero baseline gives NaN (or infinity), which disqualifies the run.
    const double d = std::abs(srednia_bazowa_ - m) / srednia_bazowa_ * 100;
    roznice_.push_back(d);
    srednie_.push_back(m);
    const std::string text = "STEP TIME: " + step_text(f_.step_t, 4) + " s /// Mean for tested measurement : " +
                             rounded_text(m, 2) + " lx + Difference  " + rounded_text(d, 2) + " %";
    say("6." + text, text, "white");
    info(text, 2);
    // Settle times run 1, 0.5, 0.25, 0.125 and 0.0625. Only after 0.0625 is evaluated does the
    // search end, with five runs in all.
    if (f_.step_t < 0.07) {
        f_.zmiana_stanu = 10.7;
    } else {
        f_.step_t /= 2;
        x_ = 0;
        tablica_I_.clear();
        f_.zmiana_stanu = 10.5;
    }
    pos_.return_head_to_start();
    pause(4.0);
    view_.reconnect_spectrometer();
}

void HeadCalibration::choose_settle() {
    auto& rows = csv_kal_szybkosci;
    rows.push_back({"    "});
    rows.push_back({"CZASY POMIAROW"});
    rows.push_back({"kok czasowy [s]", " t [ms]"});
    // Row i is labelled 0.5^i, which matches the halving order in which tablica_czasy_ was filled.
    for (std::size_t i = 0; i < tablica_czasy_.size(); ++i)
        rows.push_back({rounded_text(std::pow(0.5, static_cast<double>(i)), 4), repr(round_half_even(tablica_czasy_[i], 3))});
    rows.push_back({"    "});
    rows.push_back({"    "});
    rows.push_back({"OKRESLENIE KORKU CZASOWEGO POMIARU"});
    std::vector<std::string> head{"Krok t", "Srednia arytm.", "Roznica", "Max. roznica pojedynczego pomiaru"};
    for (std::size_t j = 0; j <= ind_kat_I10_ && j < katy_ycsv_.size(); ++j) head.push_back(katy_ycsv_[j]);
    rows.push_back(head);
    std::vector<std::string> base{"1", repr(srednie_.empty() ? 0.0 : srednie_[0]), "0", "0"};
    const auto b = numbers(tablica_I_bazowa_, ind_kat_I10_ + 1);
    base.insert(base.end(), b.begin(), b.end());
    rows.push_back(base);

    std::vector<double> maxima;
    for (std::size_t i = 1; i < runs_.size(); ++i) {
        const auto& run = runs_[i];
        std::vector<std::string> diffs;
        // Starts at -infinity, so a run with no compared angle shows -inf.
        double mx = -std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j <= ind_kat_I10_ && j < run.size() && j < tablica_I_bazowa_.size(); ++j) {
            const double bj = tablica_I_bazowa_[j];
            const double dj = std::abs(bj - run[j]) / bj * 100;
            // A zero baseline reading makes the run's largest difference undefined.
            mx = std::isnan(dj) || std::isnan(mx) ? std::numeric_limits<double>::quiet_NaN() : std::max(mx, dj);
            diffs.push_back(" " + rounded_text(dj, 3));
        }
        maxima.push_back(mx);
        // roznice_ has no baseline entry, so the run at index i pairs with roznice_[i - 1].
        const double di = roznice_[i - 1];
        const double t = std::pow(0.5, static_cast<double>(i));
        std::vector<std::string> row{rounded_text(t, 4), " " + rounded_text(srednie_[i], 2), " " + rounded_text(di, 1),
                                     " " + rounded_text(mx, 3)};
        row.insert(row.end(), diffs.begin(), diffs.end());
        rows.push_back(row);
        say("6. TIME STEP: " + rounded_text(t, 4) + " s /// Difference : " + rounded_text(di, 2) +
            " % + Max angle difference:  " + rounded_text(mx, 2) + " %");
    }
    // settle_rows and the 10.7111 measurement follow the choice.
    f_.step_t = choose_settle_time(roznice_, maxima);
    settle_rows(false);
    start_measurement(10.7111);
}

}  // namespace q58::sequencer
