#pragma once
// Starting and stopping the two moving-head runs (a calibration of the head and its LID
// measurement), the mode boxes behind them, the checks of the moving-head panel's value boxes
// and what each tick does before it steps a run. Without widgets: the panel, the main window and
// the devices are reached through HeadRunHost, the application's fields through HeadRunFields.
//
// GUI thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/formats/csv_text.hpp"
#include "sequencer/head_positioning.hpp"

namespace q58::sequencer {

// ---- mode boxes ----

inline constexpr const char* kCalibrationModes[] = {
    "-choose calibration mode-", "Only Pan and Tilt", "With Centre", "With Speed",
    "With Centr and Speed",      "Only Center"};
inline constexpr const char* kMeasurementModes[] = {"-choose measurement mode-", "Custom"};

struct CalibrationMode {
    std::string tryb_kalibracji;  // "bez", "auto", "pot", "center", or " " for none chosen
    bool czy_speed_calibration = false;
    bool czy_centre_spot = false;
};
CalibrationMode calibration_mode(std::string_view box_text);

struct MeasurementMode {
    std::string tryb_pomiaru = "custom";  // the only measurement mode
    bool kalibracja_szybkosci = true;
    bool box_back_to_custom = true;  // the box is set back to "Custom"
};
MeasurementMode measurement_mode(std::string_view box_text);

// ---- value boxes ----

enum class HeadEntry { PanRange, TiltRange, StepT, Averaging, Distance, StepC, StepY };
enum class EntryCheck { KeyRelease, Return };

struct EntryVerdict {
    bool accepted = false;  // the text stays; otherwise the last accepted value comes back
    // The value the field takes; empty when the text may stay but is no value for the field
    // (a distance of 0 while it is being typed: intensities need a distance above 0).
    std::optional<double> value;
    std::string message;  // a line for the panel's information box; empty for a silent refusal
};
EntryVerdict check_head_entry(HeadEntry entry, EntryCheck when, std::string_view text);

// The distance box's text at a start: a number above 0, else nullopt.
std::optional<double> start_distance(std::string_view text);

// ---- the overlay's information box ----

struct InfoLine {
    std::string text;  // begins with a line break
    const char* colour;
};
// Style 1 "### " white, 2 "/// " yellow, any other "*** " green.
InfoLine add_info_dmx_line(const std::string& info, int style = 1);

// ---- run control ----

enum class HeadRun { Calibration, Measurement };

// The application's fields the run control reads and writes.
struct HeadRunFields {
    std::string& co_robimy;
    double& zmiana_stanu;
    bool& kalibracja_dmx;
    bool& pomiar_dmx;
    std::string& tryb_kalibracji;
    bool& czy_speed_calibration;
    bool& czy_centre_spot;
    std::string& tryb_pomiaru;
    bool& kalibracja_szybkosci;
    double& R_dmx;
    bool& po_obrocie;
};

class HeadRunHost {
public:
    virtual ~HeadRunHost() = default;
    virtual bool spectrometer_connected() const = 0;
    virtual bool adapter_connected() const = 0;
    // Whether `run` may take the shared state number now; when another sequence (a LID run,
    // the stability, dark-current or filter sequence) holds it, the host says which and refuses.
    virtual bool may_start(HeadRun run) = 0;
    // Closes and reopens the spectrometer link and waits for the outcome.
    virtual void reconnect_spectrometer() = 0;
    virtual std::string distance_text() const = 0;
    // The travels a measurement would take from a calibration ("From Calibration" in the PAN or
    // TILT source box) while none has been loaded or made since the start: which of them.
    virtual std::string travels_without_calibration() const { return {}; }
    virtual void show_info(const std::string& text) = 0;      // the information window, no buttons
    virtual void panel_message(const std::string& line) = 0;  // the panel's information box
    // `run` started: its button green, the other start button and the run's locked controls
    // disabled.
    virtual void lock_controls(HeadRun run) = 0;
    // Both start buttons grey and enabled, every locked control enabled again.
    virtual void unlock_controls() = 0;
    // The measurement overlay shown; its plots emptied when `clear_plots`.
    virtual void show_measurement_overlay(bool clear_plots) = 0;
    virtual void request_immediate_tick() = 0;
    virtual void status_line(const std::string& text, const std::string& colour) = 0;
    // Gives up the point measurement under way: its ready flag cleared, its poll timer stopped
    // and the spectrometer's exchange cancelled through the driver. Never waits for the worker.
    virtual void cancel_point_measurement() = 0;
};

using foundations::CsvRows;

inline constexpr const char* kDevicesMissing = "Spectrometer or USB-DMX converter not conncted!";
inline constexpr const char* kSetDistance = "SET MEASUREMENTS DISTANCE!";
// A measurement refused because its travels are to come from a calibration that is not loaded.
std::string no_calibration_text(const std::string& travels);
inline constexpr const char* kSpectrometerLost = "Error comunication with spectrometer.Waiting  for reconnect.";
inline constexpr const char* kAdapterLost = "Error comunication with USB-DMX converter.Waiting for reconnect.";

class HeadRunControl {
public:
    HeadRunControl(HeadRunFields fields, HeadRunHost& host, HeadPositioner& positioner);

    // "START Calibration" / "START Measurement": starts the run, or stops it when it runs.
    void do_kalibracja_dmx();
    void do_pomiar_dmx();
    // Stops whichever run is going on and puts the head back to its start position.
    void do_stop_dmx();

    // The mode boxes; the measurement box's text to show afterwards.
    void ustawienia_kalibracji_dmx(std::string_view box_text);
    std::string ustawienia_pomiarow_dmx(std::string_view box_text);

    // The tick's two blocks: the run's step when both devices answer, otherwise the status line
    // and the point measurement given up (the state number is kept).
    void calibration_block();
    void measurement_block();
    // One step of each run; empty until the run's states exist.
    std::function<void()> calibration_step;
    std::function<void()> measurement_step;
    // Told after every stop of a run (the runs put back what they changed meanwhile).
    std::function<void()> on_stop;
    // Told when the operator stops a run with its button (whatever else stops with it).
    std::function<void()> on_operator_stop;

    CsvRows csv_kalibracja;
    CsvRows csv_pomiar;

private:
    bool refuse_for_devices();
    // A measurement whose travels are to come from a calibration that is not loaded: said and refused.
    bool refuse_without_calibration();
    void message(const std::string& line) { host_.panel_message(line); }
    void device_gate(const std::function<void()>& step);

    HeadRunFields f_;
    HeadRunHost& host_;
    HeadPositioner& positioner_;
};

}  // namespace q58::sequencer
