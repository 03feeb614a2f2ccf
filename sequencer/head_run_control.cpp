/*
 * Converts the mode boxes' texts into mode fields, checks the moving-head value boxes, and starts
 * and stops the calibration and measurement runs. HeadRunControl writes the application's state
 * through the references in HeadRunFields and reaches devices, permissions and widgets through
 * HeadRunHost. A start checks the devices, then (for a measurement) a loaded calibration, then
 * may_start. Only after that does it reconnect the spectrometer and read the distance, and only a
 * valid distance sets the run's flag, zeroes the state number and locks the controls. Pressing a
 * running run's button calls do_stop_dmx, which clears both run flags and sends the head back
 * through HeadPositioner. Each tick's block steps the run only while both devices are connected.
 */
#include "sequencer/head_run_control.hpp"

#include <cmath>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "sequencer/dmx_head_handlers.hpp"

namespace q58::sequencer {

CalibrationMode calibration_mode(std::string_view box_text) {
    // "With Speed" and "With Centr and Speed" both give "pot" and differ only in the centre flag.
    if (box_text == "Only Pan and Tilt") return {"bez", false, false};
    if (box_text == "With Centre") return {"auto", false, true};
    if (box_text == "With Speed") return {"pot", true, false};
    if (box_text == "With Centr and Speed") return {"pot", true, true};
    if (box_text == "Only Center") return {"center", false, false};
    // The prompt entry and any unknown text give " ", which do_kalibracja_dmx reads as no mode
    // chosen.
    return {" ", false, false};
}

MeasurementMode measurement_mode(std::string_view box_text) {
    MeasurementMode m;
    // Only "Custom" turns speed calibration and the box reset off. Any other text keeps the
    // defaults: mode "custom", speed calibration on, box set back to "Custom".
    if (box_text == "Custom") {
        m.kalibracja_szybkosci = false;
        m.box_back_to_custom = false;
    }
    return m;
}

namespace {

// A finite number, as the boxes take it; "inf" and "nan" are no distances or steps.
std::optional<double> finite_number(std::string_view text) {
    const auto v = foundations::parse_decimal(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

EntryVerdict accept(double v) { return {true, v, {}}; }
EntryVerdict refuse(std::string message = {}) { return {false, std::nullopt, std::move(message)}; }

}  // namespace

EntryVerdict check_head_entry(HeadEntry entry, EntryCheck when, std::string_view text) {
    const bool on_return = when == EntryCheck::Return;
    // These two entries take whole numbers only: a C step from 1 to 180, an averaging count from 1
    // to 1000000.
    if (entry == HeadEntry::Averaging || entry == HeadEntry::StepC) {
        const auto n = parse_whole_number(text);
        if (!n) return refuse();
        const long long lo = 1, hi = entry == HeadEntry::StepC ? 180 : 1000000;
        if (*n < lo || *n > hi) return refuse();
        return accept(static_cast<double>(*n));
    }
    const auto v = finite_number(text);
    switch (entry) {
        case HeadEntry::PanRange:
        case HeadEntry::TiltRange:
            // While typing, a travel must be above 1 degree, the bound axis_scale sets. On Return
            // any value above 0 passes.
            if (v && *v > (on_return ? 0.0 : 1.0)) return accept(*v);
            return refuse();
        case HeadEntry::StepT:
            if (v && *v > 0 && *v <= 5) return accept(*v);
            return refuse();
        case HeadEntry::Distance:
            // Intensities are divided by nothing else: a distance must be above 0 to count.
            if (on_return) {
                if (v && *v > 0 && *v <= 100) return accept(*v);
                return refuse("\nIncorrect measurement distance!");
            }
            // While typing, "0" stays as text but gives the field no value. "0.5" gives 0.5. On
            // Return, 0 is refused with a message.
            if (v && *v >= 0 && *v <= 100) return {true, *v > 0 ? v : std::nullopt, {}};
            return refuse();
        case HeadEntry::StepY:
            // While typing, a γ step is capped at 10. On Return it only has to be above 0, and a
            // refusal comes with a message.
            if (v && *v > 0 && (on_return || *v <= 10)) return accept(*v);
            return refuse(on_return ? "\nIncorrect y step!" : "");
        case HeadEntry::Averaging:
        // These were answered before the switch; they are listed so the switch names every entry.
        case HeadEntry::StepC:
            break;
    }
    return refuse();
}

std::optional<double> start_distance(std::string_view text) {
    const auto v = finite_number(text);
    if (!v || !(*v > 0)) return std::nullopt;
    return v;
}

InfoLine add_info_dmx_line(const std::string& info, int style) {
    if (style == 1) return {"\n### " + info, "white"};
    if (style == 2) return {"\n/// " + info, "yellow"};
    return {"\n*** " + info, "green"};
}

HeadRunControl::HeadRunControl(HeadRunFields fields, HeadRunHost& host, HeadPositioner& positioner)
    : f_(fields), host_(host), positioner_(positioner) {}

void HeadRunControl::ustawienia_kalibracji_dmx(std::string_view box_text) {
    const CalibrationMode m = calibration_mode(box_text);
    f_.tryb_kalibracji = m.tryb_kalibracji;
    f_.czy_speed_calibration = m.czy_speed_calibration;
    f_.czy_centre_spot = m.czy_centre_spot;
}

std::string HeadRunControl::ustawienia_pomiarow_dmx(std::string_view box_text) {
    const MeasurementMode m = measurement_mode(box_text);
    f_.tryb_pomiaru = m.tryb_pomiaru;
    f_.kalibracja_szybkosci = m.kalibracja_szybkosci;
    return m.box_back_to_custom ? "Custom" : std::string(box_text);
}

bool HeadRunControl::refuse_for_devices() {
    // Returns true when the start is refused.
    if (host_.spectrometer_connected() && host_.adapter_connected()) return false;
    host_.show_info(kDevicesMissing);
    return true;
}

void HeadRunControl::do_kalibracja_dmx() {
    // Set on every press, whether the press starts or stops.
    f_.co_robimy = "Custom";
    // A running calibration is stopped whatever the devices do: the stop only puts the head's
    // start bytes into the frame.
    if (f_.kalibracja_dmx) {
        do_stop_dmx();
        if (on_operator_stop) on_operator_stop();
    } else if (!refuse_for_devices() && host_.may_start(HeadRun::Calibration)) {
        host_.reconnect_spectrometer();
        const auto r = start_distance(host_.distance_text());
        if (!r) {
            message("\nSET MEASUREMENTS DISTANCE");
            host_.show_info(kSetDistance);
        } else if (f_.tryb_kalibracji == " ") {
            f_.R_dmx = *r;
            message("\nCHOOSE CALIBRATION MODE!");
        } else {
            f_.R_dmx = *r;
            csv_kalibracja = {{"Odległość pomiarowa"}, {foundations::repr(*r), "m"}};
            f_.kalibracja_dmx = true;
            // The state number goes back to 0 so the calibration's step begins at its first state.
            f_.zmiana_stanu = 0;
            host_.lock_controls(HeadRun::Calibration);
            message("\nSTART THE CALIBRATION");
            message("\nCALIBRATION MODE : " + f_.tryb_kalibracji);
            host_.show_measurement_overlay(true);
        }
    }
    host_.request_immediate_tick();
}

std::string no_calibration_text(const std::string& travels) {
    return travels + " \"From Calibration\", but no calibration is loaded: load one with \"Select Cal. Fix.\" (or "
           "calibrate the head), or choose \"From GDTF\" or \"From Custom\".";
}

bool HeadRunControl::refuse_without_calibration() {
    const std::string travels = host_.travels_without_calibration();
    // An empty list means the travels need no calibration. Otherwise the refusal is shown in the
    // panel, the status line and the information window.
    if (travels.empty()) return false;
    // The help asks for a calibration first; without one the GDTF file's travels would be taken
    // without a word.
    const std::string text = no_calibration_text(travels);
    message("\n" + text);
    host_.status_line(text, "orange");
    host_.show_info(text);
    return true;
}

void HeadRunControl::do_pomiar_dmx() {
    f_.co_robimy = "Custom";
    if (f_.pomiar_dmx) {
        do_stop_dmx();
        if (on_operator_stop) on_operator_stop();
    } else if (!refuse_for_devices() && !refuse_without_calibration() && host_.may_start(HeadRun::Measurement)) {
        host_.reconnect_spectrometer();
        if (const auto r = start_distance(host_.distance_text()); !r) {
            message("\nPodaj odległość pomiarową!");
            host_.show_info(kSetDistance);
        } else {
            f_.R_dmx = *r;
            // The measurement's rows are emptied at each start; the calibration's rows are
            // replaced above.
            csv_pomiar.clear();
            f_.pomiar_dmx = true;
            f_.zmiana_stanu = 0;
            host_.lock_controls(HeadRun::Measurement);
            message("\nSTART MEASUREMENT");
            message("\nMEASUREMENT MODE: " + f_.tryb_pomiaru);
            // The measurement's first step empties the plots.
            host_.show_measurement_overlay(false);
        }
    }
    host_.request_immediate_tick();
}

void HeadRunControl::do_stop_dmx() {
    message("\nZATRZYMANIE/ZAKOŃCZNIE POMIARU/KALIBRACJI");
    message("\nPowrót do pozycji startu");
    f_.po_obrocie = false;
    // Both flags are cleared whichever run was going, along with po_obrocie. on_stop is told after
    // the controls are unlocked.
    f_.pomiar_dmx = false;
    f_.kalibracja_dmx = false;
    f_.zmiana_stanu = 0;
    positioner_.return_head_to_start();
    host_.unlock_controls();
    if (on_stop) on_stop();
}

void HeadRunControl::device_gate(const std::function<void()>& step) {
    // The step runs only while both devices answer; an empty step does nothing. zmiana_stanu is
    // left alone, so the next tick with both devices resumes the same state.
    if (host_.adapter_connected() && host_.spectrometer_connected()) {
        if (step) step();
        return;
    }
    // The adapter is named when it is missing; otherwise the spectrometer is the one named.
    host_.status_line(host_.adapter_connected() ? kSpectrometerLost : kAdapterLost, "red");
    host_.cancel_point_measurement();
}

void HeadRunControl::calibration_block() { device_gate(calibration_step); }
void HeadRunControl::measurement_block() { device_gate(measurement_step); }

}  // namespace q58::sequencer
