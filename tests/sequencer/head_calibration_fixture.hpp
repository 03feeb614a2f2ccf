#pragma once
// A head calibration with its fields, a view that records what it is shown and a run control,
// on the lab rig (the real driver, the adapter emulator and the simulated head).
#include <memory>
#include <string>
#include <vector>

#include "head_lab_fixture.hpp"
#include "head_run_fixture.hpp"
#include "sequencer/head_calibration.hpp"

namespace q58::sequencer::test {

class RecordingCalibrationView : public HeadCalibrationView {
public:
    void text_line(const std::string& t) override { text.push_back(t); }
    void status_line(const std::string& t, const std::string& c) override { status.emplace_back(t, c); }
    void info(const std::string& t, int style) override { infos.push_back(std::to_string(style) + t); }
    void clear_overlay_plots() override { ++cleared; }
    void flux_labels_in_progress() override { ++flux_labels; }
    void reconnect_spectrometer() override { ++reconnects; }
    void offer_calibration(double p, double t, double s) override { offered = {p, t, s}; }
    void calibration_finished() override { ++finished; }
    void draw_spectrum(const std::vector<double>&, bool, bool) override { ++spectra; }

    bool has_text(const std::string& t) const {
        for (const auto& l : text)
            if (l == t) return true;
        return false;
    }
    bool text_starts(const std::string& prefix) const {
        for (const auto& l : text)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::vector<std::string> text;
    std::vector<std::pair<std::string, std::string>> status;
    std::vector<std::string> infos;
    std::vector<double> offered;
    int cleared = 0, flux_labels = 0, reconnects = 0, finished = 0, spectra = 0;
};

// The last n lines, for a failure's message.
inline std::string tail(const std::vector<std::string>& lines, std::size_t n) {
    std::string out;
    for (std::size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

struct CalibrationFields {
    double zmiana_stanu = 0;
    bool kalibracja_dmx = false, po_obrocie = false;
    std::string tryb_kalibracji = "center";
    bool czy_speed_calibration = false, czy_centre_spot = false;
    int czy_stability_dmx = 0;
    bool czy_custom_average_dmx = true;
    int N_do_usredniana_custom = 1, N_do_usredniana = 1;
    double t_prog_dmx = 10;
    double step_t = 1, step_t_cal = 0.01, calibrated_PAN = 540, calibrated_TILT = 228;

    HeadCalibrationFields refs() {
        return {zmiana_stanu,           kalibracja_dmx,        po_obrocie,        tryb_kalibracji, czy_speed_calibration,
                czy_centre_spot,        czy_stability_dmx,     czy_custom_average_dmx, N_do_usredniana_custom,
                N_do_usredniana,        t_prog_dmx,            step_t,            step_t_cal,      calibrated_PAN,
                calibrated_TILT};
    }
};

// The calibration on the lab rig; start() is the panel's START with a mode's box text.
struct CalibrationRig {
    HeadLabRig rig;
    CalibrationFields f;
    Fields run_fields;  // the run control's own fields (its state number is not used here)
    RecordingHost host;
    RecordingCalibrationView view;
    std::unique_ptr<HeadRunControl> rc;
    std::unique_ptr<HeadCalibration> cal;
    int start_pan = 0;  // for the tests' own use

    explicit CalibrationRig(bool wired = true, virtual_lab::HeadLabOptions options = {}) : rig(wired, options) {
        HeadRunFields rf{run_fields.co_robimy,    f.zmiana_stanu,
                         f.kalibracja_dmx,        run_fields.pomiar_dmx,
                         f.tryb_kalibracji,       f.czy_speed_calibration,
                         f.czy_centre_spot,       run_fields.tryb_pomiaru,
                         run_fields.kalibracja_szybkosci, run_fields.R_dmx,
                         f.po_obrocie};
        rc = std::make_unique<HeadRunControl>(rf, host, *rig.positioner);
        cal = std::make_unique<HeadCalibration>(f.refs(), *rc, view, *rig.glowa, *rig.positioner, *rig.spectrometer,
                                                *rig.run_clock);
        cal->spot_file_dir = [this] { return rig.dir.path() / "results"; };
        cal->now_for_record = [] { return CalibrationTime{std::string("2026-12-14 23:50:00")}; };
        rc->calibration_step = [this] { cal->step(); };
        rc->on_stop = [this] { cal->stopped(); };
    }

    // Aims the head by hand at its true PAN and TILT angles.
    void aim(double pan_deg, double tilt_deg) {
        const auto& m = rig.lab->options().head;
        const int pan = static_cast<int>(std::lround(virtual_lab::HeadLab::axis_value_for(pan_deg, m.pan_travel_deg)));
        const int tilt =
            static_cast<int>(std::lround(virtual_lab::HeadLab::axis_value_for(tilt_deg, m.tilt_travel_deg)));
        rig.glowa->frame.set(rig.glowa->map.nr_pan1, pan / 256);
        rig.glowa->frame.set(rig.glowa->map.nr_pan2, pan % 256);
        rig.glowa->frame.set(rig.glowa->map.nr_tilt1, tilt / 256);
        rig.glowa->frame.set(rig.glowa->map.nr_tilt2, tilt % 256);
    }

    void start(const std::string& mode) {
        rc->ustawienia_kalibracji_dmx(mode);
        rc->do_kalibracja_dmx();
    }

    // One tick: the calibration's block, the head catching up with the frame, 50 ms.
    bool tick() {
        rc->calibration_block();
        if (!rig.sync()) return false;
        rig.advance(std::chrono::milliseconds(50));
        return true;
    }
    // Ticks until the run ends or `state` is reached; false when the limit passed first.
    bool run_until(double state = -1, int limit = 400000) {
        for (int i = 0; i < limit; ++i) {
            if (!f.kalibracja_dmx) return state < 0;
            if (f.zmiana_stanu == state) return true;
            if (!tick()) return false;
        }
        return false;
    }
};

}  // namespace q58::sequencer::test
