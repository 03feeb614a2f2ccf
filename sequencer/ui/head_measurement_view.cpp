/*
 * Adapts the moving-head measurement's view interface to the moving-head panel. settings() copies
 * the app state and the panel's current widget texts into a settings struct on each call; the
 * other methods pass the run's output to the panel, its measurement overlay or an optional hook. A
 * hook left empty makes its method do nothing, or in settings() leaves its CSV rows default-built.
 * The panel and the state are held by reference, so both must outlive the view.
 */
#include "sequencer/ui/head_measurement_view.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/app_state.hpp"
#include "sequencer/ui/head_measurement_overlay.hpp"
#include "sequencer/ui/moving_head_panel.hpp"

namespace q58::sequencer::ui {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
// Widget texts are passed on raw; nothing here parses or checks them.
std::string text_of(const QComboBox* box) { return box->currentText().toStdString(); }
std::string text_of(const QLineEdit* box) { return box->text().toStdString(); }
}  // namespace

PanelMeasurementView::PanelMeasurementView(MovingHeadPanel& panel, app::AppState& state, Hooks hooks)
    : panel_(panel), s_(state), hooks_(std::move(hooks)) {}

// Each call reads fresh values, so changes made on the panel since the last call are taken.
HeadMeasurementSettings PanelMeasurementView::settings() {
    HeadMeasurementSettings st;
    st.czy_custom_PAN = s_.czy_custom_PAN;
    st.czy_custom_TILT = s_.czy_custom_TILT;
    st.custom_PAN = s_.custom_PAN;
    st.custom_TILT = s_.custom_TILT;
    st.calibrated_PAN = s_.calibrated_PAN;
    st.calibrated_TILT = s_.calibrated_TILT;
    // The range and step sources are the combo boxes' shown texts.
    st.pan_source = text_of(panel_.pan_range_spinbox);
    st.tilt_source = text_of(panel_.tilt_range_spinbox);
    st.czy_custom_step_t_dmx = s_.czy_custom_step_t_dmx;
    st.step_t_custom = s_.step_t_custom;
    st.step_t_cal = s_.step_t_cal;
    st.step_t = s_.step_t;
    st.step_t_source = text_of(panel_.step_t_dmx_spinbox);
    st.czy_custom_average_dmx = s_.czy_custom_average_dmx;
    st.N_do_usredniana_custom = s_.N_do_usredniana_custom;
    // The state's integer flags become bools: any nonzero value counts as true.
    st.czy_stability_dmx = s_.czy_stability_dmx != 0;
    st.measurement_mode_text = text_of(panel_.chose_tryb_pomiaru_box);
    st.step_c_text = text_of(panel_.entry_krokC_dmx);
    st.step_y_text = text_of(panel_.entry_y_dmx);
    st.czy_measure_out_spot = s_.czy_measure_out_spot != 0;
    st.result_folder = s_.sciezka_do_dokumentow_dmx;
    st.R_dmx = s_.R_dmx;
    st.tryb_pomiaru = s_.tryb_pomiaru;
    st.tryb_kalibracji = s_.tryb_kalibracji;
    st.kalibracja_szybkosci = s_.kalibracja_szybkosci;
    // The CSV rows come from the hooks only when those are set.
    if (hooks_.csv_kal_szybkosci) st.csv_kal_szybkosci = hooks_.csv_kal_szybkosci();
    if (hooks_.csv_kalibracja) st.csv_kalibracja = hooks_.csv_kalibracja();
    return st;
}

// Each line is preceded by a line end, so it starts a new line in the panel's text.
void PanelMeasurementView::text_box(const std::string& line) { panel_.append_text("\n" + q(line)); }

void PanelMeasurementView::add_info_dmx(const std::string& text, int style) { panel_.add_info_dmx(q(text), style); }

void PanelMeasurementView::update_log_label(const std::string& text, const std::string& colour) {
    if (hooks_.status_line) hooks_.status_line(text, colour);
}

void PanelMeasurementView::flux_labels(const std::string& total, const std::string& field, const std::string& beam) {
    // The arguments come as total, field, beam, while the labels stand on screen as total, beam,
    // field, hence the crossed order of the two setText calls below.
    HeadMeasurementOverlay* o = panel_.frame_measure_2();
    o->name_lm_m->setText(q(total));
    o->name_lm_field_m->setText(q(field));
    o->name_lm_beam_m->setText(q(beam));
}

void PanelMeasurementView::clear_plots() { panel_.frame_measure_2()->clear_plots(); }

void PanelMeasurementView::begin_plane_curves(const std::string& colour, const std::string& label) {
    panel_.frame_measure_2()->begin_plane_curves(q(colour), q(label));
}

void PanelMeasurementView::update_plane_curves(const std::vector<double>& gamma, const std::vector<double>& intensity) {
    panel_.frame_measure_2()->update_plane_curves(gamma, intensity);
}

void PanelMeasurementView::unlock_controls() {
    if (hooks_.unlock_controls) hooks_.unlock_controls();
}

void PanelMeasurementView::load_ies_file_path(const std::string& path) {
    if (hooks_.load_ies_file_path) hooks_.load_ies_file_path(path);
}

void PanelMeasurementView::auto_exposure(int time_max_us) {
    if (hooks_.auto_exposure) hooks_.auto_exposure(time_max_us);
}

}  // namespace q58::sequencer::ui
