// A moving-head run of the campaign: the real DMX driver sends its frame over the emulated
// adapter to the lab's head, the run control gates the real measurement, and the faults play at
// their moments.
#include <chrono>
#include <functional>
#include <thread>

#include "head_lab_fixture.hpp"
#include "head_measurement_fixture.hpp"
#include "head_run_fixture.hpp"
#include "players.hpp"
#include "sequencer/head_measurement.hpp"
#include "sequencer/head_run_control.hpp"
#include "truth.hpp"

namespace q58::fault_campaign {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The host of the run control: the devices as the rig has them.
class CampaignHost : public sequencer::test::RecordingHost {
public:
    void cancel_point_measurement() override { ++cancels; }
    int cancels = 0;
};

bool eventually(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct HeadCourse {
    FaultPlay fault;
    int wait = -1, left = -1;
    bool played = false, cleared = false;
};

}  // namespace

HeadRecord play_head(const DrawnRun& drawn, const fs::path& results) {
    HeadRecord rec;
    const HeadPlan& plan = drawn.head;
    sequencer::test::HeadLabRig rig(true, head_lab_options(drawn));
    if (!rig.connect()) {
        rec.status.push_back("red the lab's head did not take the driver's first frame (campaign rig)");
        return rec;
    }
    auto& glowa = *rig.glowa;
    sequencer::test::RecordingHeadView view;
    rig.calibrated_at_spot_centre(view.input);
    if (plan.travels_typed) {
        // The operator types the head's true travels in.
        view.input.czy_custom_PAN = view.input.czy_custom_TILT = true;
        view.input.custom_PAN = rig.lab->options().head.pan_travel_deg;
        view.input.custom_TILT = rig.lab->options().head.tilt_travel_deg;
    }
    view.input.result_folder = results.string();
    rig.sync();
    rig.advance(2s);
    view.input.step_c_text = entry_text(plan.step_c);
    view.input.step_y_text = entry_text(plan.step_y);

    sequencer::test::Fields fields;
    CampaignHost host;
    host.adapter_state = [&] { return glowa.czy_connected.load(); };
    sequencer::HeadRunControl control(fields.refs(), host, *rig.positioner);
    int N = 1;
    sequencer::HeadMeasurement run(
        sequencer::HeadMeasurementShared{fields.zmiana_stanu, fields.pomiar_dmx, N, [&] { control.do_stop_dmx(); }},
        sequencer::HeadMeasurementHead{glowa.frame, glowa.map, *rig.positioner}, view, *rig.spectrometer,
        *rig.run_clock);
    run.wall_clock = [] {
        std::tm t{};
        t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
        return t;
    };
    control.measurement_step = [&] { run.step(); };
    control.do_pomiar_dmx();
    if (!fields.pomiar_dmx) {
        rec.status.push_back("red the measurement did not start: " + (host.log.empty() ? "" : host.log.back()));
        return rec;
    }

    auto& adapter = rig.lab->adapter();
    bool unplugged = false;
    const auto play = [&](const FaultPlay& f, bool on) {
        switch (f.kind) {
            case Fault::AdapterGone:
                if (on) {
                    adapter.unplug();
                    unplugged = true;
                    // The driver's sender notices within its own period, long before the next tick.
                    eventually([&] { return !glowa.czy_connected.load(); }, 5.0);
                } else {
                    adapter.plug();
                    unplugged = false;
                    eventually([&] { return glowa.czy_connected.load(); }, 5.0);
                }
                break;
            case Fault::LampOut:
                rig.lab->set_lamp(!on);
                break;
            case Fault::SpectrometerStall:
                rig.spectrometer->never_answer = on ? 1000000 : 0;
                break;
            case Fault::SpectrometerDropped:
                host.spectrometer = !on;
                break;
            case Fault::SpectrometerDead:
                if (on) {
                    host.spectrometer = false;
                    rig.spectrometer->never_answer = 1000000;
                }
                break;
            case Fault::SpectrometerLate:
                // A reply later than the run's wait of 10 s: the run has measured the point again
                // and must not take it (it carries a light no point has, 999 lx).
                if (on && !f.delays_ms.empty()) {
                    rig.spectrometer->never_answer = 1;
                    rig.spectrometer->answer_late = true;
                    rig.spectrometer->late_after = std::chrono::milliseconds(f.delays_ms.front());
                }
                break;
            default:
                break;
        }
    };
    std::vector<HeadCourse> courses;
    for (const auto& f : drawn.faults) courses.push_back({f});
    std::size_t planes = 0;
    for (double c = 0; c < 360 - 1e-9; c += plan.step_c) ++planes;
    // 2000 s of the lab's time, or the plan's own four times over.
    const int cap = std::max(
        40000, static_cast<int>(4 * static_cast<double>(planes * planned_gamma(plan.step_y).size()) * 1.3 / 0.05));
    bool gate_red = false;  // the run control held the run in the last tick, saying why in red
    for (int tick = 0; tick < cap && fields.pomiar_dmx; ++tick) {
        for (auto& c : courses) {
            if (!c.played && c.wait < 0 && rig.spectrometer->readings >= c.fault.after_readings)
                c.wait = c.fault.extra_ticks;
            if (!c.played && c.wait >= 0 && c.wait-- == 0) {
                play(c.fault, true);
                c.played = true;
                c.left = c.fault.lasting_ticks;
                rec.played.push_back(c.fault.kind);
            }
            if (c.played && !c.cleared && c.left >= 0 && c.left-- == 0) {
                play(c.fault, false);
                c.cleared = true;
            }
        }
        const auto lines = host.log.size();
        control.measurement_block();
        gate_red = host.log.size() > lines && host.log.back().starts_with("red ");
        if (!unplugged && !rig.sync()) {
            rec.status.push_back("red the lab's head did not take the frame the driver holds (campaign rig)");
            break;
        }
        rig.advance(50ms);
    }
    for (auto& c : courses)
        if (c.played && !c.cleared && c.fault.kind == Fault::AdapterGone) play(c.fault, false);
    rec.status.insert(rec.status.begin(), view.status.begin(), view.status.end());
    if (fields.pomiar_dmx) {
        // Held: by the run control for a lost device, or by the run itself.
        rec.held = true;
        if (gate_red) rec.gate = host.log.back();
        control.do_pomiar_dmx();  // the operator stops it
    }
    rec.finished = !run.written_files.empty();
    rec.failures = run.failures;
    rec.folder = run.folder.katalog_pomiarow;
    rec.opened = view.opened;
    return rec;
}

}  // namespace q58::fault_campaign
