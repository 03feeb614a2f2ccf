/*
 * A self-contained bench for HeadMeasurement. HeadBench wires a DmxFrame and channel map into a
 * HeadPositioner and builds the run with a RecordingHeadView and a BenchSpectrometer, all sharing
 * one VirtualClock. A reading turns the frame's PAN and TILT bytes, relative to the positioner's
 * start values, into degrees, maps them through seen_direction to (C, γ), and divides the beam's
 * candela by R² to get Y. Tests call start(), then run_to_end or tick_until, which alternate
 * run->step() with 50 ms of virtual time. The run's stop callback clears pomiar_dmx, which ends
 * those loops.
 */
#pragma once
// A moving-head measurement on a bench of its own: a head whose PAN and TILT bytes aim a beam
// I(C, γ), a point measurement that reads the illuminance the beam gives at the detector when
// the reading completes, a view that records what the run shows, all on a virtual clock.
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "dmx_test_support.hpp"
#include "sequencer/head_measurement.hpp"
#include "test_support.hpp"

namespace q58::sequencer::test {

using namespace std::chrono_literals;

// (C, γ) of the head's beam that the detector sees for PAN and TILT turns α and A (degrees):
// the inverse of the positioning's direction_to_pan_tilt.
inline std::pair<double, double> seen_direction(double alpha, double tilt) {
    const double d = std::numbers::pi / 180;
    // cg is cos γ; the clamp keeps rounding just past ±1 out of acos. Example: α = 90, A = 0 gives
    // cg = 0, γ = 90 and c = atan2(0, 1) = 0.
    const double cg = std::cos(alpha * d) * std::cos(tilt * d);
    const double gamma = std::acos(std::clamp(cg, -1.0, 1.0)) / d;
    double c = std::atan2(std::tan(tilt * d) * cg, std::sin(alpha * d)) / d;
    // atan2 returns (-180°, 180°]; shifting negatives by 360 puts C in [0°, 360°).
    if (c < 0) c += 360;
    return {c, gamma};
}

class BenchSpectrometer : public LidSpectrometer {
public:
    using Reading = std::function<PointResult()>;
    BenchSpectrometer(device::Clock& clock, Reading reading) : clock_(clock), reading_(std::move(reading)) {}
    bool connected() override { return true; }
    int time_2() override { return time_2_us; }
    void set_averaging(int n) override { averaging = n; }
    // Starts swallowed by never_answer still count in `started` but queue nothing, so take_result
    // never returns their id.
    void start_point(long id, int) override {
        ++started;
        if (never_answer > 0) {
            --never_answer;
            return;
        }
        pending.push_back({id, clock_.now() + 100ms});
    }
    std::optional<std::pair<long, PointResult>> take_result() override {
        // Only the oldest pending start is answered, and only once 100 ms of virtual time have
        // passed since it started, so answers come in start order.
        if (pending.empty() || clock_.now() < pending.front().due) return std::nullopt;
        const long id = pending.front().id;
        pending.pop_front();
        PointResult r = reading_();
        if (!scripted.empty()) {
            r.Y = scripted.front();
            scripted.pop_front();
        }
        // A negative scripted Y leaves `last` untouched, so current() keeps showing the previous
        // good spectrum.
        if (r.Y >= 0) last = {{{"Y", std::to_string(r.Y)}}, {380.0, 780.0}, {r.Y, r.Y}};
        return std::make_pair(id, r);
    }
    void cancel_wait() override { ++cancels; }
    // Answers at once without advancing the clock and ignores `scripted`.
    PointResult measure_blocking(int) override { return reading_(); }
    CurrentSpectrum current() override { return last; }
    FlickerShot flicker_auto() override { return {auto_time_us, {}, 0}; }
    FlickerShot flicker_fixed(int t, bool set_time) override {
        if (set_time) fixed_time_us = t;
        ++fixed_shots;
        // fixed_shots is 1 on the first shot. The flat 401-sample spectrum makes y_of_spectrum,
        // which reads sample 200, return exactly stability_level(n).
        return {t, std::vector<double>(401, stability_level(fixed_shots)), 0};
    }
    double y_of_spectrum(const std::vector<double>& v) override { return v.empty() ? 0 : v[200]; }

    struct Pending {
        long id;
        device::Clock::time_point due;
    };
    std::deque<Pending> pending;
    std::deque<double> scripted;  // Y of the next readings in place of the bench's
    int never_answer = 0;         // starts that get no answer
    CurrentSpectrum last;
    int time_2_us = 20000, auto_time_us = 5000, fixed_time_us = 0;
    int started = 0, cancels = 0, averaging = 1, fixed_shots = 0;
    std::function<double(int)> stability_level = [](int) { return 1.0; };

private:
    device::Clock& clock_;
    Reading reading_;
};

class RecordingHeadView : public HeadMeasurementView {
public:
    HeadMeasurementSettings settings() override { return input; }
    void text_box(const std::string& line) override { text.push_back(line); }
    void add_info_dmx(const std::string& t, int style) override { info.push_back(std::to_string(style) + t); }
    void update_log_label(const std::string& t, const std::string& colour) override { status.push_back(colour + " " + t); }
    void flux_labels(const std::string& total, const std::string& field, const std::string& beam) override {
        labels = {total, field, beam};
    }
    void clear_plots() override { ++clears; }
    void begin_plane_curves(const std::string& colour, const std::string& label) override {
        curves.push_back(colour + "|" + label);
    }
    void update_plane_curves(const std::vector<double>& g, const std::vector<double>& i) override {
        curve_gamma = g;
        curve_I = i;
    }
    void unlock_controls() override { ++unlocks; }
    void load_ies_file_path(const std::string& path) override { opened.push_back(path); }
    void auto_exposure(int time_max_us) override { exposures.push_back(time_max_us); }

    bool has_text(const std::string& line) const { return std::find(text.begin(), text.end(), line) != text.end(); }

    HeadMeasurementSettings input;
    std::vector<std::string> text, info, status, curves, opened, labels;
    std::vector<double> curve_gamma, curve_I;
    std::vector<int> exposures;
    int clears = 0, unlocks = 0;
};

// PAN in slots 1/2 and TILT in 3/4, both standing at 32768 when the run starts.
struct HeadBench {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    q58::test::TempDir dir;
    DmxFrame frame;
    DmxChannelMap map;
    // Takes references to frame and map, so both are declared above it; the spectrometer likewise
    // needs `clock` declared first.
    HeadPositioner positioner{frame, map};
    // Candela of the head's beam in the direction (C, γ); the detector is at R.
    std::function<double(double c, double gamma)> beam = [](double, double g) {
        // Default beam: 1000 cd on the axis, falling as cos γ, dark from γ = 90° on.
        return g < 90 ? 1000.0 * std::cos(g * std::numbers::pi / 180) : 0.0;
    };
    BenchSpectrometer spectrometer{*clock, [this] { return reading(); }};
    RecordingHeadView view;
    double zmiana_stanu = 0;
    bool pomiar_dmx = false;
    int N_do_usredniana = 1;
    int stops = 0;
    std::unique_ptr<HeadMeasurement> run;

    HeadBench() {
        map.nr_pan1 = 1, map.nr_pan2 = 2, map.nr_tilt1 = 3, map.nr_tilt2 = 4;
        map.zakres_Pan = 540, map.zakres_Tilt = 228;
        map.head_name = "MH 5";
        map.dmx_start = 1;
        map.csv_kanaly = {"Pan", "Pan fine", "Tilt", "Tilt fine", "Dimmer"};
        map.csv_glowa = {{"Nazwa glowy", "MH 5"}, {"MODE numer: ", "Standard"}, {"   "}};
        // Coarse bytes 128 with fine bytes 0 put PAN and TILT at 32768; slot 5, the dimmer, is at
        // full.
        frame.set(1, 128);
        frame.set(3, 128);
        frame.set(5, 255);
        view.input.result_folder = dir.path().string();
        view.input.step_c_text = "90";
        view.input.step_y_text = "5";
        // The run holds these members by reference. The stop callback resets the flags and returns
        // the head to its start, which is how run_to_end sees the end.
        HeadMeasurementShared shared{zmiana_stanu, pomiar_dmx, N_do_usredniana, [this] {
                                         ++stops;
                                         pomiar_dmx = false;
                                         zmiana_stanu = 0;
                                         positioner.return_head_to_start();
                                     }};
        run = std::make_unique<HeadMeasurement>(shared, HeadMeasurementHead{frame, map, positioner}, view,
                                                spectrometer, *clock);
        // A fixed local time makes the result subfolder's name predictable; folder() spells out
        // the same name.
        run->wall_clock = [] {
            std::tm t{};
            t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
            return t;
        };
    }

    double axis(int coarse, int fine, int start) const {
        // 16-bit value as counts from the start position, e.g. coarse 129, fine 0, start 32768
        // gives 256.
        return frame.get(coarse) * 256 + frame.get(fine) - start;
    }
    // Where the head points the beam now, seen from the detector.
    std::pair<double, double> direction() const {
        // Divides by counts per degree using the run's ranges: with 540°, 65536/540 ≈ 121.4 counts
        // per degree, so 256 counts ≈ 2.1°.
        const double alpha = axis(1, 2, positioner.start_poziom()) / (65536.0 / run->zakres_poziom);
        const double tilt = axis(3, 4, positioner.start_pion()) / (65536.0 / run->zakres_pion);
        return seen_direction(alpha, tilt);
    }
    PointResult reading() {
        const auto [c, g] = direction();
        PointResult r;
        // Inverse square law: on the axis at R_dmx = 2 m, Y = 1000 / 4 = 250.
        r.Y = beam(c, g) / (view.input.R_dmx * view.input.R_dmx);
        r.X = r.Y * 0.95, r.Z = r.Y * 1.09, r.CCT = 6500;
        return r;
    }

    void start() {
        // These are the shared flags the run watches; setting them is what makes the next step()
        // begin a measurement.
        pomiar_dmx = true;
        zmiana_stanu = 0;
    }
    // Ticks of 50 ms until the run ends or `max_ticks` have passed; the ticks taken.
    int run_to_end(int max_ticks = 200000) {
        int ticks = 0;
        // The tick count lets a test derive the virtual time used (ticks × 50 ms); max_ticks
        // bounds a run that never stops.
        while (pomiar_dmx && ticks < max_ticks) {
            run->step();
            clock->advance(50ms);
            ++ticks;
        }
        return ticks;
    }
    void tick_until(const std::function<bool()>& done, int max_ticks = 10000) {
        // `done` is checked before each step, so a condition already true takes no step.
        for (int i = 0; i < max_ticks && !done(); ++i) {
            run->step();
            clock->advance(50ms);
        }
    }
    // result_folder followed by the subfolder named from the fixed wall clock and the head name.
    std::filesystem::path folder() const { return dir / "Tarvek/DMX_LID/2025-03-07/9_5_3_MH 5"; }
};

}  // namespace q58::sequencer::test
