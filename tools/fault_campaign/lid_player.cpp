// A LID run of the campaign: the rig of the LID tests (the real run, goniometer driver and window
// logic against the emulated controller, the lab's luminaire seen by an emulated point
// measurement), the operator's answers to the run's dialogs, and the faults at their moments.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "lid_test_support.hpp"
#include "players.hpp"
#include "referee.hpp"
#include "spectrometer_chain.hpp"
#include "truth.hpp"

namespace q58::fault_campaign {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using goniometer_emulator::Axis;

// One fault's course through the run.
struct Course {
    FaultPlay fault;
    int wait = -1, left = -1;
    bool played = false, cleared = false;
};

class LidFaults {
public:
    // `chain`: the run reads through the spectrum chain (else the lab's point-measurement double).
    LidFaults(sequencer::test::LidRig& r, const DrawnRun& drawn, SpectrometerChain* chain) : r_(r), chain_(chain) {
        for (const auto& f : drawn.faults) courses_.push_back({f});
    }

    // One tick's worth: the faults whose moment has come are played, those whose while is over
    // cleared. True when the program is to end now.
    bool step() {
        bool end = false;
        for (auto& c : courses_) {
            if (!c.played && c.wait < 0 && readings() >= c.fault.after_readings) c.wait = c.fault.extra_ticks;
            if (!c.played && c.wait >= 0) {
                // A push comes while a reading runs: it waits for one.
                if (c.wait == 0 && c.fault.kind == Fault::ArmPushed && !reading_runs()) continue;
                if (c.wait-- == 0) {
                    if (c.fault.kind == Fault::ProgramEnd) end = true;
                    play(c.fault, true);
                    c.played = true;
                    c.left = c.fault.lasting_ticks;
                    played_.push_back(c.fault.kind);
                }
            }
            if (c.played && !c.cleared && c.left >= 0 && c.left-- == 0) {
                play(c.fault, false);
                c.cleared = true;
            }
        }
        return end;
    }
    // Faults still on when the run ends are cleared (an adapter put back).
    void clear_all() {
        for (auto& c : courses_)
            if (c.played && !c.cleared) {
                if (c.fault.kind == Fault::Unplug) play(c.fault, false);
                c.cleared = true;
            }
    }
    const std::vector<Fault>& played() const { return played_; }
    bool all_played() const {
        return std::all_of(courses_.begin(), courses_.end(), [](const Course& c) { return c.played; });
    }

private:
    int readings() const { return chain_ ? chain_->meter().readings : r_.spectrometer.readings; }
    bool reading_runs() const {
        if (chain_) return chain_->meter().owed();
        return std::any_of(r_.spectrometer.pending.begin(), r_.spectrometer.pending.end(),
                           [](const auto& p) { return !p.exposed; });
    }
    void play(const FaultPlay& f, bool on) {
        auto& controller = *r_.gonio.rig.controller;
        auto faults = controller.faults();
        switch (f.kind) {
            case Fault::Silence:
                faults.silent = on;
                break;
            case Fault::SilenceGamma:
                faults.silent_gamma = on;
                break;
            case Fault::Garbage:
                faults.malformed_values = on;
                break;
            case Fault::StuckGamma:
                faults.stuck[0] = on;
                break;
            case Fault::StuckC:
                faults.stuck[2] = on;
                break;
            case Fault::ArmStopsShort:
                faults.gamma_stops_short = on ? f.short_deg : 0.0;
                break;
            case Fault::Unplug:
                if (on)
                    r_.gonio.rig.bridge->unplug();
                else
                    r_.gonio.rig.bridge->replug();
                return;
            case Fault::Alarm:
                if (on) controller.safety_alarm(f.alarm_on_gamma ? Axis::gamma : Axis::c);
                return;
            case Fault::ArmPushed:
                if (on) controller.push(Axis::gamma, f.push_deg);
                return;
            case Fault::SpectrometerStall:
                r_.spectrometer.never_answer = on;
                return;
            case Fault::SpectrometerDropped:
                r_.spectrometer.is_connected = !on;
                return;
            case Fault::SpectrometerDead:
                if (on) {
                    r_.spectrometer.is_connected = false;
                    r_.spectrometer.never_answer = true;
                }
                return;
            case Fault::SpectrometerReset:
                if (on && chain_) chain_->reset();
                return;
            case Fault::SpectrometerLate:
                // The next replies come late, from a moment on.
                if (on)
                    for (int d : f.delays_ms) r_.spectrometer.answer_delays.push_back(std::chrono::milliseconds(d));
                return;
            default:
                return;
        }
        controller.set_faults(faults);
    }

    sequencer::test::LidRig& r_;
    SpectrometerChain* chain_;
    std::vector<Course> courses_;
    std::vector<Fault> played_;
};

// The ticks a plan may take: its own time four times over, at least 6000 s of the lab's time.
int tick_cap(const DrawnRun& drawn) {
    if (drawn.version == 1) return 120000;
    const LidPlan& p = drawn.lid;
    const double planes = static_cast<double>(lid_planned_planes(p).size());
    const double stops = static_cast<double>(planned_gamma(p.step_y).size());
    const double seconds = p.live ? planes * (90.0 / p.live_speed + 10) : planes * stops * 1.5;
    return std::max(120000, static_cast<int>(4 * seconds / 0.05));
}

}  // namespace

LidRecord play_lid(const DrawnRun& drawn, const fs::path& results) {
    const LidPlan& p = drawn.lid;
    LidRecord rec;
    sequencer::test::LidRig r;
    r.lab.set_luminaire(lid_truth(drawn).luminaire);
    r.lab.set_distance(p.distance);
    r.settings.R_LID = p.distance;
    r.settings.sciezka_to_save_LID = results.string();
    r.settings.czy_mesure_LID_online = p.live;
    r.settings.step_y_LID = p.step_y;
    r.settings.step_C_LID = p.step_c;
    r.settings.from_C_LID = p.from_c;
    r.window.live_custom = p.live_speed;
    r.view.input.fixture.name = p.fixture_name;
    r.view.input.fixture.source_lm = p.lamp_output;
    r.view.input.from_c_text = entry_text(p.from_c);
    r.spectrometer.tells_exposure_middle = true;
    r.spectrometer.lab_colour = true;
    auto& controller = *r.gonio.rig.controller;
    if (p.zero_shift != 0) {
        // The operator's custom zero of γ away from the goniometer's own.
        controller.place(Axis::gamma, p.zero_shift);
        r.gonio.rig.driver->set_new_custom_0_1();
        r.gonio.run_for(300ms);
    }
    if (p.off_zero != 0) {
        controller.place(Axis::gamma, p.zero_shift + p.off_zero);
        r.gonio.run_for(300ms);
    }
    std::unique_ptr<SpectrometerChain> chain;
    if (p.chain) {
        // The run as the panel starts it, with the program's point measurement in the double's place.
        chain = std::make_unique<SpectrometerChain>(r.lab, results / "installation", p.fixed_time);
        r.run = std::make_unique<sequencer::LidRun>(
            sequencer::SharedRunState{r.zmiana_stanu, r.N_do_usredniana, [] { return true; }}, r.settings, r.view,
            chain->meter(), r.clock);
        r.run->wall_clock = sequencer::test::lid_run_wall_time;
    }
    r.open_window();
    r.run->do_measure_bryla();

    LidFaults faults(r, drawn, chain.get());
    int zero_dialogs = 0;
    const int cap = tick_cap(drawn);
    bool end_program = false;
    for (int tick = 0; tick < cap && r.run->running(); ++tick) {
        if (r.zmiana_stanu == 3.54 && !r.view.c_direction_dialogs.empty()) r.run->c_direction_answer(true);
        if (r.view.custom_zero_dialogs > zero_dialogs) {
            zero_dialogs = r.view.custom_zero_dialogs;
            r.run->custom_zero_answer(true);
        }
        if (faults.step()) {
            end_program = true;
            break;
        }
        r.tick();
        if (chain) chain->advance(50ms);
    }
    rec.folder = r.run->folder.katalog_zapisu;
    for (const auto& a : r.run->plan().angles()) rec.planned.emplace_back(a.c, a.gamma);
    if (end_program) {
        // The program ends as it does on its close box or a signal: the arm is stopped (the
        // panel's call on the driver), no run step follows, the spectra queued are written while
        // the driver's thread goes on, then the run and the driver go; the driver's end writes
        // STOP once more before its port closes. Nothing talks to the controller after that.
        rec.program_ended = true;
        r.window.driver().stop_for_program_end();
        r.gonio.run_for(100ms);
        r.run->wait_for_spectrum_files();
        rec.log = r.view.log;
        rec.opened = r.view.opened;
        rec.outcome = r.run->outcome();
        r.run.reset();
        r.gonio.rig.driver.reset();
        const auto at_end = controller.positions();
        double moved = 0;
        for (const auto later : {1s, 4s}) {
            r.gonio.rig.clock->advance(later);
            const auto now = controller.positions();
            moved = std::max({moved, std::fabs(now.gamma - at_end.gamma), std::fabs(now.c - at_end.c)});
        }
        rec.moved_after_end = moved;
        rec.played = faults.played();
        return rec;
    }
    if (r.run->running()) {
        rec.held = true;
        rec.log_before_stop = r.view.log.size();
        r.run->do_measure_bryla();  // the operator gives up and stops it
    }
    faults.clear_all();
    r.run->wait_for_spectrum_files();
    rec.log = r.view.log;
    rec.opened = r.view.opened;
    rec.played = faults.played();
    rec.outcome = r.run->outcome();
    return rec;
}

}  // namespace q58::fault_campaign
