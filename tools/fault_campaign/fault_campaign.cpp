#include "fault_campaign.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "head_lab_fixture.hpp"
#include "head_measurement_fixture.hpp"
#include "head_run_fixture.hpp"
#include "lid_test_support.hpp"
#include "sequencer/head_measurement.hpp"
#include "sequencer/head_run_control.hpp"

namespace q58::fault_campaign {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kDarkShare = 0.002;  // of the peak: what a point may be off in the dark

// ---- the luminaire of the LID runs ----
// A beam of 1000 cd, 60° wide at half its peak, brighter toward C 0 than toward C 180 away from
// its axis (1 + 0.2·cos C·sin γ), so that a point written in the wrong plane shows as well as one
// written at the wrong γ. A negative γ looks into the plane C + 180. Smooth through 90°: the
// closing sample of a sweep may stand a hair short of it.
constexpr double kLidPeak = 1000, kLidFwhm = 60, kLidPlaneShare = 0.2;

double lid_luminaire(double c, double gamma) {
    if (gamma < 0) {
        gamma = -gamma;
        c += 180;
    }
    const double sigma = kLidFwhm / (2 * std::sqrt(2 * std::log(2.0)));
    return kLidPeak * std::exp(-gamma * gamma / (2 * sigma * sigma)) *
           (1 + kLidPlaneShare * std::cos(c * kDeg) * std::sin(gamma * kDeg));
}

// ---- the moving head's beam ----
// A Gaussian of 40° FWHM on the head's axis: toward a direction γ off it the detector sees
// peak · exp(−4 ln 2 · γ² / FWHM²) whatever the plane.
constexpr double kHeadPeak = 1000, kHeadFwhm = 40;

double head_beam(double gamma) {
    return kHeadPeak * std::exp(-4 * std::log(2.0) * gamma * gamma / (kHeadFwhm * kHeadFwhm));
}

std::string number(double v, int decimals = 2) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(decimals);
    o << v;
    return o.str();
}

// The planned angles: C from 0 by `step` below `end` (or up to it), γ from 0 by `step` and 90.
std::vector<double> planned_c(double step, double end, bool include_end) {
    std::vector<double> out;
    for (int k = 0;; ++k) {
        const double c = k * step;
        if (include_end ? c > end + 1e-9 : c > end - 1e-9) break;
        out.push_back(c);
    }
    return out;
}

std::vector<double> planned_gamma(double step) {
    std::vector<double> out;
    for (int k = 0; k * step < 90 - 1e-9; ++k) out.push_back(k * step);
    out.push_back(90);
    return out;
}

bool holds(const std::vector<double>& values, double v, double within = 1e-6) {
    return std::any_of(values.begin(), values.end(), [&](double x) { return std::fabs(x - v) <= within; });
}

double parse_decimal(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    if (!text.empty() && text.front() == '"') text = text.substr(1, text.size() - 2);
    return std::stod(text);
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    return out;
}

// The summary CSV's half-planes: C and its rows (γ, I in cd) as the file has them.
struct SummaryPlane {
    double c = 0;
    std::vector<std::pair<double, double>> rows;
};

std::vector<SummaryPlane> read_summary(const fs::path& file) {
    std::vector<SummaryPlane> planes;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line[0] == 'C' && line.find(';') == std::string::npos) {
            planes.push_back({parse_decimal(line.substr(1)), {}});
            continue;
        }
        if (planes.empty() || line.starts_with("y [degree]")) continue;
        const auto f = split(line, ';');
        if (f.size() < 5) continue;
        try {
            planes.back().rows.emplace_back(parse_decimal(f[0]), parse_decimal(f[4]));
        } catch (const std::exception&) {
        }
    }
    return planes;
}

std::optional<fs::path> file_starting(const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().starts_with(prefix)) return e.path();
    return std::nullopt;
}

// The IES file's points against the truth at their labels, and its planned angles.
void check_ies(const fs::path& file, const std::vector<double>& c_plan, const std::vector<double>& gamma_plan,
               double share, double peak, const std::function<double(double, double)>& truth,
               std::vector<std::string>& violations) {
    foundations::IesReadResult ies;
    try {
        ies = foundations::read_file(file);
    } catch (const std::exception& e) {
        violations.push_back(std::string("its IES file cannot be read: ") + e.what());
        return;
    }
    if (!ies.ok) {
        violations.push_back("its IES file cannot be read: " + file.string());
        return;
    }
    for (double c : c_plan)
        if (!holds(ies.c_angles, c, 0.01)) violations.push_back("the IES file lacks the planned plane C " + number(c));
    for (double g : gamma_plan)
        if (!holds(ies.gamma_angles, g, 0.01))
            violations.push_back("the IES file lacks the planned angle γ " + number(g));
    int reported = 0;
    for (std::size_t p = 0; p < ies.c_angles.size() && p < ies.candela.size(); ++p)
        for (std::size_t g = 0; g < ies.gamma_angles.size() && g < ies.candela[p].size(); ++g) {
            const double c = ies.c_angles[p], gamma = ies.gamma_angles[g];
            const double expected = truth(c, gamma), got = ies.candela[p][g];
            if (std::fabs(got - expected) <= share * expected + kDarkShare * peak) continue;
            if (++reported > 3) continue;
            violations.push_back("IES C " + number(c) + " γ " + number(gamma) + ": " + number(got, 1) +
                                 " cd where the luminaire gives " + number(expected, 1) + " cd");
        }
    if (reported > 3) violations.push_back("... and " + std::to_string(reported - 3) + " more IES points off");
}

struct FaultPlan {
    int kind = 0;
    std::string name;
    int after_readings = 0;  // played once the run has taken this many readings...
    int extra_ticks = 0;     // ...and this many ticks more
    int lasting_ticks = -1;  // cleared after this many ticks; -1: for good
};

std::string describe(const FaultPlan& f) {
    return f.name + " after " + std::to_string(f.after_readings) + " readings + " + std::to_string(f.extra_ticks) +
           " ticks, " + (f.lasting_ticks < 0 ? std::string("for good") : "for " + number(f.lasting_ticks * 0.05, 2) + " s");
}

FaultPlan draw_fault(std::mt19937_64& rng, const std::vector<const char*>& names, int readings_planned) {
    FaultPlan f;
    f.kind = static_cast<int>(rng() % names.size());
    f.name = names[static_cast<std::size_t>(f.kind)];
    f.after_readings = static_cast<int>(rng() % static_cast<std::uint64_t>(readings_planned + 1));
    f.extra_ticks = static_cast<int>(rng() % 30);
    f.lasting_ticks = rng() % 5 == 0 ? -1 : 5 + static_cast<int>(rng() % 600);
    return f;
}

// ---- LID runs ----

enum LidFault {
    kSilence,
    kSilenceGamma,
    kGarbage,
    kStuckGamma,
    kStuckC,
    kUnplug,
    kAlarm,
    kSpectrometerStall,
    kSpectrometerDropped,
    kSpectrometerLate,
    kNoFault
};
const std::vector<const char*> kLidFaults = {
    "goniometer silent",          "goniometer silent for γ", "goniometer garbage",     "γ axis stuck",
    "C axis stuck",               "goniometer unplugged",    "goniometer alarm",       "spectrometer stalled",
    "spectrometer link dropped",  "spectrometer late reply", "no fault"};

void play_lid_fault(sequencer::test::LidRig& r, const FaultPlan& f, bool on, std::mt19937_64& rng) {
    auto& controller = *r.gonio.rig.controller;
    auto faults = controller.faults();
    switch (f.kind) {
        case kSilence: faults.silent = on; break;
        case kSilenceGamma: faults.silent_gamma = on; break;
        case kGarbage: faults.malformed_values = on; break;
        case kStuckGamma: faults.stuck[0] = on; break;
        case kStuckC: faults.stuck[2] = on; break;
        case kUnplug:
            if (on)
                r.gonio.rig.bridge->unplug();
            else
                r.gonio.rig.bridge->replug();
            return;
        case kAlarm:
            if (on) controller.safety_alarm(rng() % 2 ? goniometer_emulator::Axis::gamma : goniometer_emulator::Axis::c);
            return;
        case kSpectrometerStall: r.spectrometer.never_answer = on; return;
        case kSpectrometerDropped: r.spectrometer.is_connected = !on; return;
        case kSpectrometerLate:
            // The next replies come late, from a moment on to well past the run's waits.
            if (on) {
                const int n = 1 + static_cast<int>(rng() % 3);
                for (int i = 0; i < n; ++i)
                    r.spectrometer.answer_delays.push_back(std::chrono::milliseconds(500 + rng() % 25000));
            }
            return;
        default: return;
    }
    controller.set_faults(faults);
}

RunReport lid_run(std::uint64_t seed, std::mt19937_64& rng, bool live) {
    RunReport report;
    report.seed = seed;
    report.kind = live ? RunKind::Live : RunKind::StopAndMeasure;

    const double steps_y[] = {10, 15, 30};
    const double step_y = steps_y[rng() % 3];
    struct CPlan {
        double step, from;
    };
    const CPlan c_plans[] = {{180, 360}, {90, 360}, {90, 90}, {45, 90}};
    const CPlan cp = c_plans[rng() % 4];
    const bool full = cp.from >= 360;
    const double live_speed = rng() % 2 ? 2.0 : 5.0;
    report.plan = std::string(full ? "full sweeps" : "half-planes") + ", C step " + number(cp.step, 0) +
                  (full ? "" : " to " + number(cp.from, 0)) + ", γ step " + number(step_y, 0) +
                  (live ? ", Live at " + number(live_speed, 0) + " °/s" : "");
    const auto c_plan = planned_c(cp.step, full ? 360 : cp.from, !full);
    const auto gamma_plan = planned_gamma(step_y);
    const int readings_planned = static_cast<int>(c_plan.size() * gamma_plan.size()) * (live ? 4 : 1);
    FaultPlan fault = draw_fault(rng, kLidFaults, readings_planned);
    report.fault = describe(fault);

    sequencer::test::LidRig r;
    virtual_lab::Luminaire luminaire;
    luminaire.intensity = lid_luminaire;
    r.lab.set_luminaire(luminaire);
    r.settings.czy_mesure_LID_online = live;
    r.settings.step_y_LID = step_y;
    r.settings.step_C_LID = cp.step;
    r.settings.from_C_LID = cp.from;
    r.window.live_custom = live_speed;
    r.view.input.fixture.name = "Campaign";
    r.view.input.from_c_text = number(cp.from, 0);
    r.spectrometer.tells_exposure_middle = true;
    r.open_window();
    r.run->do_measure_bryla();

    bool played = false, cleared = false;
    int wait = -1, left = -1, zero_dialogs = 0;
    const int kTickCap = 120000;  // 6000 s of the lab's time
    int tick = 0;
    for (; tick < kTickCap && r.run->running(); ++tick) {
        if (r.zmiana_stanu == 3.54 && !r.view.c_direction_dialogs.empty()) r.run->c_direction_answer(true);
        if (r.view.custom_zero_dialogs > zero_dialogs) {
            zero_dialogs = r.view.custom_zero_dialogs;
            r.run->custom_zero_answer(true);
        }
        if (!played && wait < 0 && r.spectrometer.readings >= fault.after_readings) wait = fault.extra_ticks;
        if (!played && wait >= 0 && wait-- == 0) {
            play_lid_fault(r, fault, true, rng);
            played = true;
            left = fault.lasting_ticks;
        }
        if (played && !cleared && left >= 0 && left-- == 0) {
            play_lid_fault(r, fault, false, rng);
            cleared = true;
        }
        r.tick();
    }
    bool held = false;
    if (r.run->running()) {
        held = true;
        r.run->do_measure_bryla();  // the operator gives up and stops it
    }
    r.run->wait_for_spectrum_files();
    if (!played) report.fault += " (never played: the run ended first)";
    for (const auto& [text, colour] : r.view.log) report.messages.push_back(colour + ": " + text);
    if (!r.view.log.empty())
        report.ending = r.view.log.back().second + ": " + r.view.log.back().first;
    // The messages of a held run: the last one before the operator's STOP.
    const auto last_red = [&] {
        for (auto it = r.view.log.rbegin(); it != r.view.log.rend(); ++it)
            if (it->second == "red") return true;
            else if (!it->first.starts_with("Measurement for")) return false;
        return false;
    };
    if (held) {
        report.ended_in_red = last_red();
        if (!report.ended_in_red)
            report.violations.push_back("the run neither ended nor said why within " + number(kTickCap * 0.05, 0) +
                                        " s of the lab's time");
        return report;
    }
    if (!r.view.log.empty() && r.view.log.back().second == "red") {
        report.ended_in_red = true;
        return report;
    }

    // It ended as a success: its points are held against the luminaire at their labels.
    const double share = live ? 0.02 : 0.01;
    const fs::path summary = r.run->folder.sciezka_zapisu;
    std::error_code ec;
    if (summary.empty() || !fs::exists(summary, ec)) {
        report.violations.push_back("the run ended without a red message and without its summary");
        return report;
    }
    const auto planes = read_summary(summary);
    const auto exposures = r.lab.exposures();
    int reported = 0;
    for (const auto& plane : planes)
        for (const auto& [gamma, intensity] : plane.rows) {
            const double expected = lid_luminaire(plane.c, std::fabs(gamma));
            if (std::fabs(intensity - expected) <= share * expected + kDarkShare * kLidPeak) continue;
            if (++reported > 5) continue;
            // Where the arm stood when this light was read: the exposure whose light it is.
            std::string truth;
            const double lx = intensity / (r.settings.R_LID * r.settings.R_LID);
            const auto best = std::min_element(exposures.begin(), exposures.end(), [&](const auto& a, const auto& b) {
                return std::fabs(a.illuminance - lx) < std::fabs(b.illuminance - lx);
            });
            if (best != exposures.end())
                truth = " (light read with the arm at C " + number(best->first.c) + " γ " + number(best->gamma_min) +
                        ".." + number(best->gamma_max) + ")";
            report.violations.push_back("point C " + number(plane.c) + " γ " + number(gamma) + ": " +
                                        number(intensity, 1) + " cd where the luminaire gives " + number(expected, 1) +
                                        " cd" + truth);
        }
    if (reported > 5) report.violations.push_back("... and " + std::to_string(reported - 5) + " more points off");
    if (!live) {
        // Every planned stop was measured and written at its angle.
        for (double c : c_plan) {
            const auto plane = std::find_if(planes.begin(), planes.end(),
                                            [&](const SummaryPlane& p) { return std::fabs(p.c - c) < 0.01; });
            if (plane == planes.end()) {
                report.violations.push_back("the summary lacks the planned plane C " + number(c));
                continue;
            }
            for (double g : gamma_plan) {
                const auto at = [&](const SummaryPlane& p) {
                    return std::any_of(p.rows.begin(), p.rows.end(),
                                       [&](const auto& row) { return std::fabs(std::fabs(row.first) - g) <= 0.1; });
                };
                // γ 0 is one direction for every plane; a full sweep writes it in one of its two.
                const bool present = g == 0 ? std::any_of(planes.begin(), planes.end(), at) : at(*plane);
                if (!present)
                    report.violations.push_back("the summary lacks the planned angle C " + number(c) + " γ " +
                                                number(g));
            }
        }
    }
    const auto ies = file_starting(fs::path(r.run->folder.katalog_zapisu), "002.");
    if (!ies)
        report.violations.push_back("the run ended without a red message and without its IES file");
    else
        check_ies(*ies, c_plan, gamma_plan, share, kLidPeak, lid_luminaire, report.violations);
    return report;
}

// ---- moving-head runs ----

enum HeadFault { kAdapterGone, kHeadSpectrometerStall, kHeadSpectrometerDropped, kHeadSpectrometerLate, kHeadNoFault };
const std::vector<const char*> kHeadFaults = {"DMX adapter gone", "spectrometer stalled", "spectrometer link dropped",
                                              "spectrometer late reply", "no fault"};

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

RunReport head_run(std::uint64_t seed, std::mt19937_64& rng) {
    RunReport report;
    report.seed = seed;
    report.kind = RunKind::MovingHead;
    const double steps_c[] = {90, 180};
    const double steps_y[] = {5, 10};
    const double step_c = steps_c[rng() % 2], step_y = steps_y[rng() % 2];
    report.plan = "C step " + number(step_c, 0) + ", γ step " + number(step_y, 0);
    const auto c_plan = planned_c(step_c, 360, false);
    const auto gamma_plan = planned_gamma(step_y);
    FaultPlan fault = draw_fault(rng, kHeadFaults, static_cast<int>(c_plan.size() * gamma_plan.size()));
    report.fault = describe(fault);

    virtual_lab::HeadLabOptions options;
    options.head.beam_fwhm_deg = kHeadFwhm;
    options.peak_cd = kHeadPeak;
    // The beam on the head's axis and the detector in the middle of both travels: every
    // direction of the plan is in reach, and a direction γ off the start sees head_beam(γ).
    options.head.beam_offset_pan_deg = 0;
    options.head.beam_offset_tilt_deg = 0;
    options.detector_pan_deg = 0;
    options.detector_tilt_deg = 0;
    sequencer::test::HeadLabRig rig(true, options);
    if (!rig.connect()) {
        report.violations.push_back("the lab's head did not take the driver's first frame");
        return report;
    }
    auto& glowa = *rig.glowa;
    sequencer::test::RecordingHeadView view;
    rig.calibrated_at_spot_centre(view.input);
    rig.sync();
    rig.advance(2s);
    view.input.step_c_text = number(step_c, 0);
    view.input.step_y_text = number(step_y, 0);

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
        report.violations.push_back("the measurement did not start: " + (host.log.empty() ? "" : host.log.back()));
        return report;
    }

    auto& adapter = rig.lab->adapter();
    bool played = false, cleared = false, unplugged = false;
    int wait = -1, left = -1;
    const auto play = [&](bool on) {
        switch (fault.kind) {
            case kAdapterGone:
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
            case kHeadSpectrometerStall: rig.spectrometer->never_answer = on ? 1000000 : 0; break;
            case kHeadSpectrometerDropped: host.spectrometer = !on; break;
            case kHeadSpectrometerLate:
                // A reply later than the run's wait of 10 s: the run has measured the point again
                // and must not take it (it carries a light no point has, 999 lx).
                if (on) {
                    rig.spectrometer->never_answer = 1;
                    rig.spectrometer->answer_late = true;
                    rig.spectrometer->late_after = std::chrono::milliseconds(10500 + rng() % 20000);
                }
                break;
            default: break;
        }
    };
    const int kTickCap = 40000;  // 2000 s of the lab's time
    int tick = 0;
    bool gate_red = false;  // the run control held the run in the last tick, saying why in red
    for (; tick < kTickCap && fields.pomiar_dmx; ++tick) {
        if (!played && wait < 0 && rig.spectrometer->readings >= fault.after_readings) wait = fault.extra_ticks;
        if (!played && wait >= 0 && wait-- == 0) {
            play(true);
            played = true;
            left = fault.lasting_ticks;
        }
        if (played && !cleared && left >= 0 && left-- == 0) {
            play(false);
            cleared = true;
        }
        const auto lines = host.log.size();
        control.measurement_block();
        gate_red = host.log.size() > lines && host.log.back().starts_with("red ");
        if (!unplugged && !rig.sync()) {
            report.violations.push_back("the lab's head did not take the frame the driver holds (campaign rig)");
            break;
        }
        rig.advance(50ms);
    }
    if (unplugged) play(false);
    if (!played) report.fault += " (never played: the run ended first)";
    if (!view.status.empty()) report.ending = view.status.back();
    if (fields.pomiar_dmx) {
        // Held: by the run control for a lost device, or by the run itself.
        const bool red = gate_red || (!view.status.empty() && view.status.back().starts_with("red "));
        if (gate_red) report.ending = host.log.back();
        control.do_pomiar_dmx();  // the operator stops it
        report.ended_in_red = red;
        if (!red)
            report.violations.push_back("the run neither ended nor said why within " + number(kTickCap * 0.05, 0) +
                                        " s of the lab's time");
        return report;
    }
    if (!view.status.empty() && view.status.back().starts_with("red ")) {
        report.ended_in_red = true;
        return report;
    }
    const fs::path folder = rig.dir / "Tarvek/DMX_LID/2025-03-07/9_5_3_MH 5";
    std::error_code ec;
    if (!fs::exists(folder / "custom_center__I.ies", ec)) {
        report.violations.push_back("the run ended without a red message and without its IES file");
        return report;
    }
    check_ies(folder / "custom_center__I.ies", c_plan, gamma_plan, 0.01, kHeadPeak,
              [](double, double gamma) { return head_beam(gamma); }, report.violations);
    return report;
}

}  // namespace

const char* kind_name(RunKind kind) {
    switch (kind) {
        case RunKind::StopAndMeasure: return "stop-and-measure";
        case RunKind::Live: return "Live";
        case RunKind::MovingHead: return "moving head";
    }
    return "";
}

RunReport run_one(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto kind = rng() % 10;
    if (kind < 4) return lid_run(seed, rng, false);
    if (kind < 7) return lid_run(seed, rng, true);
    return head_run(seed, rng);
}

}  // namespace q58::fault_campaign
