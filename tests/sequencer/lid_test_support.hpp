#pragma once
// The LID run in a virtual lab: the real goniometer driver and the window's poll against the
// emulated controller, a luminaire seen by an emulated point measurement, all on virtual time.
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundations/formats/number_text.hpp"
#include "sequencer/lid_run.hpp"
#include "tests/goniometer/goniometer_test_support.hpp"
#include "virtual_lab.hpp"

namespace q58::sequencer::test {

using namespace std::chrono_literals;
using goniometer::test::Lab;

// The goniometer window as the run sees it: the window logic's driver, poll and jog speeds.
class LabWindow : public LidGoniometerWindow {
public:
    explicit LabWindow(Lab& lab) : lab_(lab) {}
    goniometer::new_goniometr& driver() override { return *lab_.rig.driver; }
    void move_to_custom_zero() override {
        if (!driver().czy_connected()) return;
        lab_.jog.send_jog_speeds();
        driver().go_to_zero_custom_all();
    }
    void read_goniometr_positions() override { lab_.sup.read_goniometr_positions(); }
    int speed_1_move() override { return lab_.jog.speed_1_move; }
    double speed_LID_custom() override { return live_custom; }
    double speed_LID_scen_12() override { return live_scenario; }
    void set_custom_gamma(const std::string& text) override { custom_gamma = text; }
    void update() override {}
    std::string custom_gamma;
    double live_custom = 0.25, live_scenario = 0.5;  // °/s, the window's service tab

private:
    Lab& lab_;
};

// The point measurement: the illuminance the lab gives at the moment the reading completes.
class LabSpectrometer : public LidSpectrometer {
public:
    LabSpectrometer(virtual_lab::VirtualLab& lab, device::Clock& clock) : lab_(lab), clock_(clock) {}
    bool connected() override { return is_connected; }
    int time_2() override { return 20000; }
    void set_averaging(int n) override { averaging = n; }
    void start_point(long id, int) override {
        ++started;
        if (never_answer || dead) return;
        auto t = reading_time;
        if (!reading_times.empty()) {
            t = reading_times.front();
            reading_times.pop_front();
        }
        auto held = std::chrono::milliseconds(0);
        if (!answer_delays.empty()) {
            held = answer_delays.front();
            answer_delays.pop_front();
        }
        const auto now = clock_.now();
        pending.push_back({id, now + t + held, lab_.open_exposure(), now, now + t, false});
    }
    std::optional<std::pair<long, PointResult>> take_result() override {
        // The arm may move during the exposure: the detector sees the mean of its light, which
        // the lab records with where the arm stood (an exposure ends at the first poll after
        // its time).
        for (auto& p : pending) {
            if (!p.exposed && clock_.now() >= p.exposure_end) {
                lab_.close_exposure(p.exposure);
                p.exposed = true;
            }
        }
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (clock_.now() < it->due) continue;
            const long id = it->id;
            const Pending answered = *it;
            pending.erase(it);
            middle = answered.start + (answered.exposure_end - answered.start) / 2;
            return std::make_pair(id, rounded(reading_of(answered.exposure)));
        }
        return std::nullopt;
    }
    std::optional<std::chrono::steady_clock::time_point> taken_exposure_middle() override {
        if (!tells_exposure_middle) return std::nullopt;
        return middle;
    }
    void cancel_wait() override { ++cancels; }
    PointResult measure_blocking(int) override {
        ++blocking;
        clock_.sleep_for(reading_time);
        if (dead) return {};
        virtual_lab::Exposure exposure = lab_.open_exposure();
        lab_.close_exposure(exposure);
        middle = clock_.now();
        return reading_of(exposure);
    }
    CurrentSpectrum current() override { return last; }
    FlickerShot flicker_auto() override { return {5000, {}, 0}; }
    FlickerShot flicker_fixed(int t, bool) override { return {t, std::vector<double>(401, 1.0), 1.0}; }
    double y_of_spectrum(const std::vector<double>& v) override { return v.empty() ? 0 : v[200]; }

    // A reading of the light of an exposure: at the luminaire's chromaticity `x`, `y`, or with
    // `lab_colour` the lab's own colour of that light (none below kNoColourBelowLx).
    PointResult reading_of(const virtual_lab::Exposure& e) {
        if (!lab_colour) return reading(e.illuminance);
        const double sum = e.X + e.illuminance + e.Z;
        if (e.illuminance < kNoColourBelowLx || sum <= 0)
            return reading(e.illuminance, std::numeric_limits<double>::quiet_NaN(), 0, 0);
        return reading(e.illuminance, e.X / sum, e.illuminance / sum, e.cct);
    }
    // A reading of illuminance e at the luminaire's chromaticity, with a 500-value spectrum of
    // 350..849 nm.
    PointResult reading(double e) { return reading(e, x, y, 6504.2); }
    PointResult reading(double e, double at_x, double at_y, double cct) {
        ++readings;
        if (fail_next > 0) {
            --fail_next;
            return {};  // the failure mark; the current spectrum stays the previous one
        }
        PointResult r;
        r.Y = scripted.empty() ? e : scripted.front();
        if (!scripted.empty()) scripted.pop_front();
        r.x = at_x;
        r.y = at_y;
        r.X = at_x * r.Y / at_y;
        r.Z = (1 - at_x - at_y) * r.Y / at_y;
        r.CCT = cct;
        if (std::isnan(at_x)) {  // no colour, as the point measurement gives it
            r.X = r.Z = 0;
            r.CCT = std::numeric_limits<double>::quiet_NaN();
        }
        if (r.Y < 0) return r;
        last.info = {{"Date:", "2025-03-07"}, {"Y", std::to_string(r.Y)}};
        last.wavelengths.resize(500);
        last.values.resize(500);
        for (std::size_t i = 0; i < 500; ++i) {
            last.wavelengths[i] = 350.0 + static_cast<double>(i);
            last.values[i] = r.Y * (1.0 + 0.001 * static_cast<double>(i));
        }
        return r;
    }
    // The worker's rounding of its answers.
    static PointResult rounded(PointResult r) {
        if (r.failed()) return r;
        r.Y = foundations::round_half_even(r.Y, 3);
        r.X = foundations::round_half_even(r.X, 3);
        r.Z = foundations::round_half_even(r.Z, 3);
        r.x = foundations::round_half_even(r.x, 4);
        r.y = foundations::round_half_even(r.y, 4);
        r.CCT = foundations::round_half_even(r.CCT, 0);
        return r;
    }

    struct Pending {
        long id;
        device::Clock::time_point due;
        virtual_lab::Exposure exposure;  // opened when the reading started, closed when it ends
        device::Clock::time_point start, exposure_end;
        bool exposed;
    };
    std::deque<Pending> pending;
    std::deque<double> scripted;  // readings given in place of the lab's
    CurrentSpectrum last;
    bool is_connected = true;
    bool never_answer = false;
    bool dead = false;  // no worker reading answers, every blocking one fails: the device died
    double x = 0.3127, y = 0.3290;  // the luminaire's chromaticity
    // The readings carry the colour of the lab's light (its black body at each direction's
    // temperature) in place of x, y; light below this gives none, as too weak for a colour.
    bool lab_colour = false;
    static constexpr double kNoColourBelowLx = 0.01;
    int fail_next = 0;
    int started = 0, readings = 0, blocking = 0, cancels = 0, averaging = 1;
    std::chrono::milliseconds reading_time{100};
    std::deque<std::chrono::milliseconds> reading_times;  // of the next worker readings
    // Answers of the next worker readings held back this long after their exposure (a late reply).
    std::deque<std::chrono::milliseconds> answer_delays;
    // The answers tell the middle of their exposure, as the program's point measurement does.
    bool tells_exposure_middle = false;
    std::optional<std::chrono::steady_clock::time_point> middle;

private:
    virtual_lab::VirtualLab& lab_;
    device::Clock& clock_;
};

class RecordingLidView : public LidView {
public:
    void update_log_label(const std::string& text, const std::string& colour) override {
        log.emplace_back(text, colour);
    }
    void information(const std::string& l1, const std::string& l2) override { infos.push_back(l1 + "|" + l2); }
    void open_custom_zero_dialog() override { ++custom_zero_dialogs; }
    void open_c_direction_dialog(double percent) override { c_direction_dialogs.push_back(percent); }
    void set_live_mode_enabled(bool e) override { live_enabled = e; }
    void set_running(bool r) override { running = r; }
    void clear_results() override { rows.clear(); }
    void add_result_row(const std::string& c, const std::string& g, const std::string& i, bool odd) override {
        rows.push_back({c, g, i, odd ? "oddrow" : "evenrow"});
    }
    LidPanelInput panel() override { return input; }
    void load_ies_file_path(const std::string& path) override { opened.push_back(path); }

    bool logged(const std::string& text) const {
        for (const auto& [t, c] : log) {
            if (t == text) return true;
        }
        return false;
    }
    std::string last_log() const { return log.empty() ? "" : log.back().first; }

    LidPanelInput input;
    std::vector<std::pair<std::string, std::string>> log;
    std::vector<std::string> infos;
    int custom_zero_dialogs = 0;
    std::vector<double> c_direction_dialogs;
    bool live_enabled = true;
    bool running = false;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> opened;  // files handed to the visualiser
};

inline FixtureEntries good_fixture() {
    FixtureEntries f;
    f.name = "Lamp A/2";
    f.width = "0,75";
    f.length = "1.2";
    f.height = "0.1";
    f.source_lm = "1000";
    f.power = "40";
    f.voltage = "230";
    f.current = "0.2";
    f.power_factor = "0.95";
    return f;
}

// The wall clock of the runs whose result folders the tests name: 7 March 2025, 9:05
// (folders "2025-03-07_LID" and "9_5_<name>").
inline std::tm lid_run_wall_time() {
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    return t;
}

// The run's clock: while the GUI thread sleeps, the goniometer driver's own thread goes on
// talking to the controller (the window's timers wait for the GUI thread).
class SleepingLabClock : public device::Clock {
public:
    explicit SleepingLabClock(Lab& lab) : lab_(lab) {}
    time_point now() override { return lab_.rig.clock->now(); }
    bool sleep_for(duration d, std::stop_token stop = {}) override {
        if (stop.stop_requested()) return false;
        lab_.rig.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(d));
        return true;
    }

private:
    Lab& lab_;
};

// A LID run against the virtual lab; `tick` is one pass of the main window's 50 ms tick.
struct LidRig {
    Lab gonio;
    SleepingLabClock clock{gonio};
    virtual_lab::VirtualLab lab{gonio.rig.controller, virtual_lab::cosine_luminaire(1000.0), 5.66};
    LabSpectrometer spectrometer{lab, clock};
    LabWindow window{gonio};
    RecordingLidView view;
    LidSettings settings;
    double zmiana_stanu = 0;
    int N_do_usredniana = 1;
    bool other_sequence_running = false;
    std::unique_ptr<LidRun> run;
    std::filesystem::path results;

    explicit LidRig(goniometer_emulator::ControllerOptions o = {}) : gonio(o) {
        // Shared memory where there is one: the run's spectrum files are synced one by one.
        std::error_code ec;
        const bool shm = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
        results = (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
                  ("q58_lid_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(results);
        settings.sciezka_to_save_LID = results.string();
        settings.czy_mesure_LID_online = false;
        SharedRunState shared{zmiana_stanu, N_do_usredniana, [this] { return !other_sequence_running; }};
        run = std::make_unique<LidRun>(shared, settings, view, spectrometer, clock);
        run->wall_clock = [] {
            std::tm t{};
            t.tm_year = 126;
            t.tm_mon = 11;
            t.tm_mday = 14;
            t.tm_hour = 9;
            t.tm_min = 5;
            return t;
        };
        view.input.fixture = good_fixture();
        gonio.sup.connect_goniometr();
        gonio.run_for(200ms);
        // The operator has set the custom zero where the luminaire faces the detector.
        gonio.rig.driver->set_new_custom_0_1();
        gonio.rig.driver->set_new_custom_0_2();
        gonio.rig.driver->set_new_custom_0_3();
        gonio.run_for(300ms);
    }
    ~LidRig() {
        std::error_code ec;
        std::filesystem::remove_all(results, ec);
    }
    LidRig(const LidRig&) = delete;
    LidRig& operator=(const LidRig&) = delete;

    void open_window() { run->set_goniometer_window(&window); }
    void tick() {
        run->tick_block();
        gonio.run_for(50ms);
    }
    // Ticks until the run stands in `state` (or stops, or the limit passes); true when reached.
    bool tick_until(double state, int limit = 20000) {
        for (int i = 0; i < limit; ++i) {
            if (run->running() && zmiana_stanu == state) return true;
            if (!run->running()) return false;
            tick();
        }
        return false;
    }
    // Ticks until the run ends.
    bool run_to_end(int limit = 200000) {
        for (int i = 0; i < limit && run->running(); ++i) tick();
        return !run->running();
    }
    std::vector<std::string> sent() { return gonio.rig.controller->received(); }
};

}  // namespace q58::sequencer::test
