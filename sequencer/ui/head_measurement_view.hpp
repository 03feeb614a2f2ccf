#pragma once
// The moving-head measurement's view of the moving-head panel, its overlay and the main window:
// what the operator set on the panel, and where the run's messages, curves and results go.
#include <functional>
#include <string>

#include "sequencer/head_measurement.hpp"

namespace q58::app {
struct AppState;
}

namespace q58::sequencer::ui {

class MovingHeadPanel;

class PanelMeasurementView : public HeadMeasurementView {
public:
    struct Hooks {
        std::function<void()> unlock_controls;
        std::function<void(const std::string& text, const std::string& colour)> status_line;
        std::function<void(const std::string& path)> load_ies_file_path;
        std::function<void(int time_max_us)> auto_exposure;
        // The settle-time rows and calibration rows of the last head calibration.
        std::function<CsvRows()> csv_kal_szybkosci, csv_kalibracja;
    };

    PanelMeasurementView(MovingHeadPanel& panel, app::AppState& state, Hooks hooks);

    HeadMeasurementSettings settings() override;
    void text_box(const std::string& line) override;
    void add_info_dmx(const std::string& text, int style) override;
    void update_log_label(const std::string& text, const std::string& colour) override;
    void flux_labels(const std::string& total, const std::string& field, const std::string& beam) override;
    void clear_plots() override;
    void begin_plane_curves(const std::string& colour, const std::string& label) override;
    void update_plane_curves(const std::vector<double>& gamma, const std::vector<double>& intensity) override;
    void unlock_controls() override;
    void load_ies_file_path(const std::string& path) override;
    void auto_exposure(int time_max_us) override;

private:
    MovingHeadPanel& panel_;
    app::AppState& s_;
    Hooks hooks_;
};

}  // namespace q58::sequencer::ui
