#pragma once
// DrawnRun, draw: what one run of the fault campaign plays, drawn from its seed. A run is a LID
// run (stop-and-measure or Live) or a moving-head measurement, with the plan an operator enters,
// the luminaire or beam it measures, and the faults played on the way (none, one or two), each
// from a moment (after so many readings and ticks) for a while or for good.
//
// Draws are versioned: the same seed and version always give the same run, so a seed that once
// found a fault replays it. Version 1 is the campaign's first set (three γ steps, a Gaussian
// luminaire, one fault a run); version 2 draws every plan and fault below.
#include <cstdint>
#include <string>
#include <vector>

namespace q58::fault_campaign {

enum class RunKind { StopAndMeasure, Live, MovingHead };

enum class Fault {
    None,
    // the goniometer
    Silence,        // the controller answers no query
    SilenceGamma,   // it answers everything but γ
    Garbage,        // its replies' values are not numbers
    StuckGamma,     // γ does not move when sent
    StuckC,         // C does not move when sent
    Unplug,         // its USB bridge is pulled out (and put back when the fault clears)
    Alarm,          // a motor's driver raises its safety alarm
    ArmPushed,      // someone pushes the arm off its place while a reading runs
    ArmStopsShort,  // γ ends each move a few hundredths short of where it was sent
    // the spectrometer (the point measurement)
    SpectrometerStall,    // readings get no answer
    SpectrometerDropped,  // its link is lost (and comes back when the fault clears)
    SpectrometerLate,     // the next replies come seconds late
    SpectrometerDead,     // link lost and no answer, for good
    SpectrometerReset,    // the device power-cycles behind its link (the spectrum chain's runs)
    // the program
    ProgramEnd,  // the program ends in the middle of the run (close box, SIGTERM)
    // the moving head
    AdapterGone,  // the USB-DMX adapter is pulled out
    LampOut,      // the head's lamp goes out: no light at the detector
};

const char* fault_name(Fault f);
// The faults of the spectrometer side (readings), of the goniometer side (positions, motion).
bool spectrometer_fault(Fault f);
bool goniometer_fault(Fault f);

struct FaultPlay {
    Fault kind = Fault::None;
    int after_readings = 0;      // played once the run has taken this many readings...
    int extra_ticks = 0;         // ...and this many ticks more
    int lasting_ticks = -1;      // cleared after this many ticks of 50 ms; -1: for good
    std::vector<int> delays_ms;  // SpectrometerLate: how late the next replies come
    bool alarm_on_gamma = true;  // Alarm: γ's driver (else C's)
    double push_deg = 0;         // ArmPushed: by how far (signed)
    double short_deg = 0;        // ArmStopsShort: by how far
};

// A LID run's plan as the operator enters it and the lab it meets.
struct LidPlan {
    bool live = false;
    double step_y = 10, step_c = 90, from_c = 360;
    double live_speed = 5;  // °/s, the goniometer window's Live speed (0.25 by default)
    // The custom zero of γ lies this far from the goniometer's own zero (global γ); beyond 8° a
    // sweep of ±90 passes the window's guard at ±98° and the run cannot be made.
    double zero_shift = 0;
    // The arm stands this far (γ) off its custom zero at START: the run asks for a new zero.
    double off_zero = 0;
    std::string fixture_name = "Campaign";
    std::string lamp_output = "1000";  // the panel's entry, as typed
    double distance = 5.66;            // m
    // The readings come through the program's own spectrum chain (point measurement, driver,
    // the spectrometer emulator) in place of the lab's point-measurement double.
    bool chain = false;
    // ...with the device's automatic exposure off, at the operator's fixed integration time.
    bool fixed_time = false;
    bool full() const { return from_c > 180; }
};

// A moving-head measurement's plan, on the lab's standard head (true travels 536° and 226°, its
// GDTF file saying 540° and 228°), whose beam is wider across TILT than across PAN.
struct HeadPlan {
    double step_c = 90, step_y = 10;
    // Where the travels come from: the calibration's record (the true travels) or typed in by the
    // operator (the true ones too).
    bool travels_typed = false;
    // Where the detector lies, as the head's PAN and TILT that face it.
    double detector_pan = 0, detector_tilt = 0;
};

// Which luminaire (or beam) the lab holds: the first campaign's smooth Gaussian (version 1) or
// the structured one that shows errors (version 2).
enum class Truth { SmoothGaussian, Structured };

struct DrawnRun {
    std::uint64_t seed = 0;
    int version = 2;
    RunKind kind = RunKind::StopAndMeasure;
    Truth truth = Truth::Structured;
    LidPlan lid;
    HeadPlan head;
    std::vector<FaultPlay> faults;  // none, one or two, played each on its own
};

inline constexpr int kLatestDraw = 2;

// The run of this seed in the given draw version (1 or kLatestDraw).
DrawnRun draw(std::uint64_t seed, int version = kLatestDraw);

const char* kind_name(RunKind kind);
// A step or an angle as the operator types it: no trailing zeros ("22.5", "360").
std::string entry_text(double v);
std::string describe_plan(const DrawnRun& drawn);
std::string describe(const FaultPlay& f);
std::string describe_faults(const DrawnRun& drawn);

// The planned angles: C planes of a LID plan (the half-planes in the order measured; for full
// sweeps each sweep's C and C + 180), and its γ stops from 0 by the step, ending at 90.
std::vector<double> lid_planned_planes(const LidPlan& plan);
std::vector<double> planned_gamma(double step);

}  // namespace q58::fault_campaign
