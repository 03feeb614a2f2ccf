#pragma once
// A moving head in the virtual lab for the head runs' tests: the real DMX driver sends its frame
// to the adapter emulator, whose simulated head ("MH 5", see head_lab.hpp) lights the detector;
// the point measurement reads the lab's illuminance at the virtual moment it completes.
//
// Time: the runs and the lab share one virtual clock; the driver's sender runs in real time.
// tick() steps a run, waits (real time) until the head has taken any new PAN/TILT values from
// the line, then lets 50 ms of virtual time pass, so a move starts at the virtual moment of
// its write.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "black_body.hpp"
#include "dmx_test_support.hpp"
#include "head_lab.hpp"
#include "sequencer/calibrated_heads.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/head_measurement.hpp"
#include "sequencer/head_positioning.hpp"
#include "sequencer/point_port.hpp"
#include "sequencer/point_measurement.hpp"

namespace q58::sequencer::test {

inline double seconds_of(device::Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The colour the colour engine gives the lab's beam (a black body of the lab's CCT), for 1 lx.
inline PointResult head_lab_colour(const virtual_lab::HeadLab& lab) {
    std::vector<double> spectrum(500);
    for (std::size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = virtual_lab::planck(350.0 + static_cast<double>(i), lab.options().cct);
    PointResult c = evaluate_spectrum(spectrum);
    c.X /= c.Y;
    c.Z /= c.Y;
    c.Y = 1;
    return c;
}

// The point measurement against the lab: a started reading exposes for `exposure` from its
// start (the mean illuminance over it) and completes `reading_time` after its start (on the
// virtual clock); it gives the beam's colour. Failures, silence and late answers can be scripted.
class HeadLabSpectrometer : public LidSpectrometer {
public:
    HeadLabSpectrometer(virtual_lab::HeadLab& lab, device::Clock& clock)
        : lab_(lab), clock_(clock), colour_(head_lab_colour(lab)) {}

    bool connected() override { return is_connected; }
    int time_2() override { return 20000; }
    void set_averaging(int n) override { averaging = n; }
    void start_point(long id, int) override {
        ++started;
        if (never_answer > 0) {
            --never_answer;
            if (answer_late) pending.push_back({id, clock_.now() + late_after, seconds_of(clock_.now()), true});
            return;
        }
        pending.push_back({id, clock_.now() + reading_time, seconds_of(clock_.now()), false});
    }
    std::optional<std::pair<long, PointResult>> take_result() override {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (clock_.now() < it->due) continue;
            const long id = it->id;
            const double from = it->from;
            const bool late = it->late;
            pending.erase(it);
            if (late) {
                PointResult r;
                r.Y = late_value;
                return std::make_pair(id, r);
            }
            return std::make_pair(id, reading(from));
        }
        return std::nullopt;
    }
    void cancel_wait() override { ++cancels; }
    PointResult measure_blocking(int) override {
        const double from = seconds_of(clock_.now());
        clock_.sleep_for(reading_time);
        return reading(from);
    }
    CurrentSpectrum current() override { return {}; }
    // The stability check's exposures: flat spectra of the lab's illuminance (or scripted).
    FlickerShot flicker_auto() override { return {auto_times.empty() ? 5000 : next(auto_times), flat(), 0}; }
    FlickerShot flicker_fixed(int t, bool) override { return {t, flat(), 0}; }
    double y_of_spectrum(const std::vector<double>& v) override { return v.empty() ? 0 : v[200]; }

    PointResult reading(double from) {
        ++readings;
        if (fail_next > 0) {
            --fail_next;
            return {};
        }
        PointResult r;
        if (script) {
            r.Y = script();
        } else {
            r.Y = lab_.expose(from, from + std::chrono::duration<double>(exposure).count()).illuminance;
        }
        r.X = colour_.X * r.Y;
        r.Z = colour_.Z * r.Y;
        if (r.Y > 0) {
            r.x = colour_.x;
            r.y = colour_.y;
            r.CCT = colour_.CCT;
        }
        return r;
    }

    bool is_connected = true;
    int never_answer = 0;      // the next readings started get no answer...
    bool answer_late = false;  // ...or one `late_after` later, reading `late_value`
    std::chrono::milliseconds late_after{30000};
    double late_value = 999;
    std::function<double()> script;  // readings from the test in place of the lab's
    int fail_next = 0;         // the next readings fail (Y = -1)
    int started = 0, readings = 0, cancels = 0, averaging = 1, exposures_taken = 0;
    std::chrono::milliseconds reading_time{100};
    std::chrono::milliseconds exposure{20};
    std::deque<int> auto_times;                  // auto-exposure times of the stability check
    std::deque<std::vector<double>> exposures;   // spectra of the stability check, in place of flat ones

private:
    struct Pending {
        long id;
        device::Clock::time_point due;
        double from;  // start of the exposure, s
        bool late;
    };
    static int next(std::deque<int>& q) {
        const int v = q.front();
        q.pop_front();
        return v;
    }
    std::vector<double> flat() {
        ++exposures_taken;
        if (!exposures.empty()) {
            auto v = std::move(exposures.front());
            exposures.pop_front();
            return v;
        }
        return std::vector<double>(401, script ? script() : lab_.illuminance());
    }
    std::deque<Pending> pending;
    virtual_lab::HeadLab& lab_;
    device::Clock& clock_;
    PointResult colour_;
};

// The runs' clock: the virtual clock, whose waits (the tick's blocking pauses) first let the
// head take up what the frame says, so that it moves during the pause.
class LabRunClock : public device::Clock {
public:
    explicit LabRunClock(std::shared_ptr<VirtualClock> clock) : clock_(std::move(clock)) {}
    time_point now() override { return clock_->now(); }
    bool sleep_for(duration d, std::stop_token stop = {}) override {
        if (before_wait) before_wait();
        clock_->advance(d);
        return !stop.stop_requested();
    }
    std::function<void()> before_wait;

private:
    std::shared_ptr<VirtualClock> clock_;
};

// The driver connected to the lab's adapter with "MH 5" loaded (GDTF travel 540° / 228°).
// `run_clock` is the clock to give a run.
struct HeadLabRig {
    q58::test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<virtual_lab::HeadLab> lab;
    std::unique_ptr<ruchoma_glowa> glowa;
    std::unique_ptr<HeadPositioner> positioner;
    std::unique_ptr<HeadLabSpectrometer> spectrometer;
    std::shared_ptr<LabRunClock> run_clock = std::make_shared<LabRunClock>(clock);

    // `wired`: the head follows the frame over the line (the adapter emulator); otherwise it
    // takes the frame's values directly at the virtual moment of each tick or pause, which
    // needs no real-time wait.
    explicit HeadLabRig(bool wired = true, virtual_lab::HeadLabOptions options = {}) : wired_(wired) {
        lab = std::make_unique<virtual_lab::HeadLab>([c = clock] { return seconds_of(c->now()); }, options);
        spectrometer = std::make_unique<HeadLabSpectrometer>(*lab, *clock);
        run_clock->before_wait = [this] { sync(); };
        DmxDriverOptions o;
        o.files_dir = dir.path();
        o.ports = lab->ports();
        glowa = std::make_unique<ruchoma_glowa>(o);
        virtual_lab::write_head_lab_gdtf(dir / "mh5.gdtf");
        glowa->read_gdtf_mode(dir / "mh5.gdtf");
        glowa->read_gdtf_channel();
        positioner = std::make_unique<HeadPositioner>(glowa->frame, glowa->map);
    }
    ~HeadLabRig() { glowa->stop_and_disconnect(); }
    HeadLabRig(const HeadLabRig&) = delete;
    HeadLabRig& operator=(const HeadLabRig&) = delete;

    // Connects and starts sending; true once the head carries the frame.
    bool connect() {
        if (!wired_) return sync();
        if (!glowa->connect_glowa()) return false;
        glowa->start_contionus_send_frame();
        return sync();
    }
    int frame_pan() const { return glowa->frame.get(glowa->map.nr_pan1) * 256 + glowa->frame.get(glowa->map.nr_pan2); }
    int frame_tilt() const {
        return glowa->frame.get(glowa->map.nr_tilt1) * 256 + glowa->frame.get(glowa->map.nr_tilt2);
    }
    // Waits until the head has the frame's PAN and TILT values.
    bool sync() {
        if (wired_) return lab->wait_for_head(frame_pan(), frame_tilt());
        lab->head().set_axis_values(frame_pan(), frame_tilt(), seconds_of(clock->now()));
        return true;
    }
    void advance(std::chrono::milliseconds d) { clock->advance(d); }

    // The state a calibration leaves: the head's record in the store (true travels 536° and
    // 226°, settle 0.14 s) and the head aimed at the spot's centre, whose 16-bit PAN and TILT
    // values are given. `settings` takes the travels and the settle time "From Calibration",
    // one spectrum a point.
    std::pair<int, int> calibrated_at_spot_centre(HeadMeasurementSettings& settings) {
        glowa->db.add_record("mh5.gdtf", "MH 5", std::string("2025-03-07 08:40:00"), 536.0, 226.0, 0.14);
        const CalibratedValues calibrated = calibrated_values(glowa->db.get_all().back());
        const auto centre = lab->spot_centre();
        const int pan = static_cast<int>(std::lround(centre.pan)), tilt = static_cast<int>(std::lround(centre.tilt));
        glowa->frame.set(glowa->map.nr_pan1, pan / 256);
        glowa->frame.set(glowa->map.nr_pan2, pan % 256);
        glowa->frame.set(glowa->map.nr_tilt1, tilt / 256);
        glowa->frame.set(glowa->map.nr_tilt2, tilt % 256);
        settings.pan_source = settings.tilt_source = settings.step_t_source = "From Calibration";
        settings.czy_custom_step_t_dmx = false;
        settings.calibrated_PAN = calibrated.pan_range;
        settings.calibrated_TILT = calibrated.tilt_range;
        settings.step_t_cal = calibrated.step_t;
        settings.czy_custom_average_dmx = true;
        settings.N_do_usredniana_custom = 1;
        settings.R_dmx = lab->options().distance_m;
        settings.result_folder = dir.path().string();
        return {pan, tilt};
    }

private:
    bool wired_;
};

}  // namespace q58::sequencer::test
