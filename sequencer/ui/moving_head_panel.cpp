/*
 * Builds the moving-head panel out of a fixture frame (GDTF file, mode, DMX start, connection and
 * speed), a measurement frame (calibration and measurement modes, the source lines for pan and
 * tilt range, step t and averaging, and the distance and step boxes), an information text box and
 * the IES buttons. The constructor wires a HeadRunControl over shared AppState fields, and the
 * Host and CalibrationView adapters let the run control and the calibration reach back into the
 * panel and the optional services. A HeadCalibration and a HeadMeasurement exist only when the
 * services supply a point measurement. The run control drives them through its calibration_step
 * and measurement_step callbacks. Value boxes pass through check_head_entry, and a rejected text
 * is replaced by the field's last accepted value.
 */
#include "sequencer/ui/moving_head_panel.hpp"

#include <spdlog/spdlog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "app/app_state.hpp"
#include "foundations/storage/file_replace.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/ui/calibration_browser.hpp"
#include "sequencer/ui/dmx_channel_editor.hpp"
#include "sequencer/ui/dmx_fixture_controls.hpp"
#include "sequencer/ui/head_help_window.hpp"
#include "sequencer/ui/head_measurement_overlay.hpp"
#include "sequencer/ui/head_measurement_view.hpp"

namespace q58::sequencer::ui {

namespace fui = foundations::ui;

namespace {

// Uses 15 significant digits in 'g' form, so trailing zeros are dropped: 0.1 shows as "0.1" and
// 2.50 as "2.5", while very large or very small values switch to exponent notation.
QString number_text(double v) { return QString::number(v, 'g', 15); }

void show_value(QLineEdit* box, const QString& text) { box->setText(text); }

// The right arrow is the left arrow's pixmap rotated by 180 degrees, so one image file serves both
// directions.
QIcon right_arrow_icon(const QString& images_dir, int size) {
    const QPixmap left = left_arrow_icon(images_dir, size).pixmap(size, size);
    return QIcon(left.transformed(QTransform().rotate(180)));
}

// The flat button is 8 pixels larger than its icon in each dimension. With size 25 the icon is
// 25×25 and the button is fixed at 33×33.
QPushButton* icon_button(const QIcon& icon, int size, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(size, size));
    b->setFixedSize(size + 8, size + 8);
    b->setFlat(true);
    return b;
}

// Combo boxes as narrow as their texts allow: the panel lies in the window's left column.
void narrow(QComboBox* combo) {
    // The width follows a minimum of 8 characters plus the icon instead of the longest item, so
    // long GDTF mode names cannot widen the column.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
}

// Two widgets side by side over the frame's width (left, then right).
QHBoxLayout* pair_row(QWidget* left, QWidget* right) {
    // Both widgets get stretch 1, so each takes half of the row's width.
    auto* row = new QHBoxLayout;
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

QLabel* frame_heading(const QString& text, QWidget* parent) {
    // The heading is centred so it reads across the frame's full span, including when it shares
    // its grid row with buttons placed at the row's ends.
    auto* l = new QLabel(text, parent);
    l->setFont(fui::ui_font("Arial", 13, false, true));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

// The run control's view of the panel, the main window and the devices.
class MovingHeadPanel::Host : public HeadRunHost {
public:
    explicit Host(MovingHeadPanel& p) : p_(p) {}
    // Without a spectrometer_connected service the spectrometer counts as not connected.
    bool spectrometer_connected() const override {
        return p_.services_.spectrometer_connected && p_.services_.spectrometer_connected();
    }
    bool adapter_connected() const override { return p_.glowa_.czy_connected; }
    // Unlike the connection check, a missing may_start service allows every run.
    bool may_start(HeadRun run) override { return !p_.services_.may_start || p_.services_.may_start(run); }
    void reconnect_spectrometer() override {
        if (p_.services_.reconnect_spectrometer) p_.services_.reconnect_spectrometer();
    }
    std::string distance_text() const override { return p_.entry_R_dmx->text().toStdString(); }
    // Returns empty once a calibration is loaded. Otherwise it names the range lines that ask for
    // calibration values that do not yet exist: both on "From Calibration" gives "Pan and Tilt
    // range:", only tilt gives "Tilt range:", and neither gives "".
    std::string travels_without_calibration() const override {
        if (p_.calibration_loaded_) return {};
        const bool pan = p_.pan_range_spinbox->currentText() == "From Calibration";
        const bool tilt = p_.tilt_range_spinbox->currentText() == "From Calibration";
        return pan && tilt ? "Pan and Tilt range:" : pan ? "Pan range:" : tilt ? "Tilt range:" : "";
    }
    void show_info(const std::string& text) override {
        if (p_.services_.show_info) p_.services_.show_info(QString::fromStdString(text));
    }
    void panel_message(const std::string& line) override { p_.append_text(QString::fromStdString(line)); }
    void lock_controls(HeadRun run) override { p_.lock_controls(run); }
    void unlock_controls() override { p_.unlock_controls(); }
    // Shows the overlay first; its plots are cleared only when the run asks for a fresh start.
    void show_measurement_overlay(bool clear_plots) override {
        p_.show_frame_channel_dmx_measure();
        if (clear_plots) p_.overlay_->clear_plots();
    }
    void request_immediate_tick() override {
        if (p_.services_.request_immediate_tick) p_.services_.request_immediate_tick();
    }
    void status_line(const std::string& text, const std::string& colour) override {
        if (p_.services_.status_line) p_.services_.status_line(text, colour);
    }
    void cancel_point_measurement() override {
        if (p_.services_.cancel_point_measurement) p_.services_.cancel_point_measurement();
    }

private:
    MovingHeadPanel& p_;
};

// The calibration's view of the panel, its overlay and the main window.
class MovingHeadPanel::CalibrationView : public HeadCalibrationView {
public:
    explicit CalibrationView(MovingHeadPanel& p) : p_(p) {}
    // append_text adds no line break of its own, so each calibration line starts with one.
    void text_line(const std::string& text) override { p_.append_text("\n" + QString::fromStdString(text)); }
    void status_line(const std::string& text, const std::string& colour) override {
        if (p_.services_.status_line) p_.services_.status_line(text, colour);
    }
    void info(const std::string& text, int style) override { p_.add_info_dmx(QString::fromStdString(text), style); }
    void clear_overlay_plots() override { p_.overlay_->clear_plots(); }
    void flux_labels_in_progress() override {
        p_.overlay_->name_lm_m->setText("ᐅ  Luminous flux [lm]: in progress");
        p_.overlay_->name_lm_field_m->setText("ᐅ  FIELD [lm]:  in progress");
        p_.overlay_->name_lm_beam_m->setText("ᐅ  BEAM [lm]:  in progress");
    }
    void reconnect_spectrometer() override {
        if (p_.services_.reconnect_spectrometer) p_.services_.reconnect_spectrometer();
    }
    // The three offered values are not read here. The boxes refresh from s_.calibrated_PAN,
    // s_.calibrated_TILT and s_.step_t_cal, which are among the fields handed to the calibration.
    void offer_calibration(double, double, double) override {
        p_.calibration_loaded_ = true;
        // Boxes showing "From Calibration" take the new values.
        p_.on_off_custom_PAN();
        p_.on_off_custom_TILT();
        p_.on_off_step_t_dmx();
    }
    void calibration_finished() override { p_.unlock_controls(); }
    // Lets Qt handle pending events, such as repaints and clicks, while the calibration works
    // inside one call.
    void process_events() override { QCoreApplication::processEvents(); }
    void draw_spectrum(const std::vector<double>& values, bool fill, bool all_views) override {
        // An empty spectrum is not passed on, so the chart keeps its last curve.
        if (p_.services_.draw_spectrum && !values.empty()) p_.services_.draw_spectrum(values, fill, all_views);
    }

private:
    MovingHeadPanel& p_;
};

MovingHeadPanel::MovingHeadPanel(ruchoma_glowa& glowa, app::AppState& state, Services services, QWidget* parent)
    : QFrame(parent), glowa_(glowa), s_(state), services_(std::move(services)), positioner_(glowa.frame, glowa.map) {
    setObjectName("frame_measurement_LID_MH");
    // Both run flags are cleared before the run control receives them, so the panel starts with
    // neither calibration nor measurement running.
    s_.kalibracja_dmx = false;
    s_.pomiar_dmx = false;
    // The host must exist before the run control, which keeps a reference to it.
    host_ = std::make_unique<Host>(*this);
    run_control_ = std::make_unique<HeadRunControl>(
        HeadRunFields{s_.co_robimy, s_.zmiana_stanu, s_.kalibracja_dmx, s_.pomiar_dmx, s_.tryb_kalibracji,
                      s_.czy_speed_calibration, s_.czy_centre_spot, s_.tryb_pomiaru, s_.kalibracja_szybkosci, s_.R_dmx,
                      s_.po_obrocie},
        *host_, positioner_);
    // Every write the positioner makes to the DMX frame is mirrored into the channel editor's
    // boxes.
    positioner_.after_write = [this] { aktualizacja_dmx_entries(); };
    run_control_->on_operator_stop = services_.on_operator_stop;
    // With no clock service the steady clock is used, and the calibration and measurement share
    // whichever clock is chosen.
    clock_ = services_.clock ? services_.clock : device::steady_clock();
    // Without a point measurement service no calibration or measurement object is made, and
    // run_control_'s step callbacks are not set here.
    if (services_.point_measurement) {
        calibration_view_ = std::make_unique<CalibrationView>(*this);
        calibration_ = std::make_unique<HeadCalibration>(
            HeadCalibrationFields{s_.zmiana_stanu, s_.kalibracja_dmx, s_.po_obrocie, s_.tryb_kalibracji,
                                  s_.czy_speed_calibration, s_.czy_centre_spot, s_.czy_stability_dmx,
                                  s_.czy_custom_average_dmx, s_.N_do_usredniana_custom, s_.N_do_usredniana,
                                  s_.t_prog_dmx, s_.step_t, s_.step_t_cal, s_.calibrated_PAN, s_.calibrated_TILT},
            *run_control_, *calibration_view_, glowa_, positioner_, *services_.point_measurement, *clock_);
        // The spot-centre points go beside the head's results, else beside the calibrated heads.
        calibration_->spot_file_dir = [this] {
            // Uses the chosen result folder when there is one, for example a folder chosen through
            // choose_dir_LID_dmx_to_save.
            if (!s_.sciezka_do_dokumentow_dmx.empty()) return std::filesystem::path(s_.sciezka_do_dokumentow_dmx);
            // Otherwise uses the folder that holds the calibrated-head database file.
            return glowa_.db.path().parent_path();
        };
        // The run control reaches the calibration only through these two callbacks: one step per
        // call, and a notice when a run stops.
        run_control_->calibration_step = [this] { calibration_->step(); };
        run_control_->on_stop = [this] { calibration_->stopped(); };

        PanelMeasurementView::Hooks hooks;
        hooks.unlock_controls = [this] { unlock_controls(); };
        hooks.status_line = services_.status_line;
        hooks.load_ies_file_path = services_.load_ies_file_path;
        hooks.auto_exposure = services_.auto_exposure;
        // Both CSV hooks read their value at call time, so a path set after construction is still
        // seen.
        hooks.csv_kal_szybkosci = [this] { return calibration_->csv_kal_szybkosci; };
        hooks.csv_kalibracja = [this] { return run_control_->csv_kalibracja; };
        measurement_view_ = std::make_unique<PanelMeasurementView>(*this, s_, std::move(hooks));
        // The measurement ends a run through the run control's do_stop_dmx, so a measurement-side
        // stop goes the same way as a run-control stop.
        measurement_ = std::make_unique<HeadMeasurement>(
            HeadMeasurementShared{s_.zmiana_stanu, s_.pomiar_dmx, s_.N_do_usredniana,
                                  [this] { run_control_->do_stop_dmx(); }},
            HeadMeasurementHead{glowa_.frame, glowa_.map, positioner_}, *measurement_view_,
            *services_.point_measurement, *clock_);
        run_control_->measurement_step = [this] { measurement_->step(); };
    }

    QWidget* content = this;
    auto* column = new QVBoxLayout(content);
    column->addWidget(build_fixture_frame());
    column->addWidget(build_measurements_frame());
    // The text box gets stretch 1, so it takes whatever height the two frames leave.
    text_box = new QTextEdit(content);
    text_box->setReadOnly(true);
    text_box->setPlainText("Information:");
    text_box->setMinimumHeight(120);
    column->addWidget(text_box, 1);
    auto* buttons = new QHBoxLayout;
    button_load_ies_data_dmx = new QPushButton("Load IES", content);
    button_show_ies_dmx = new QPushButton("Show Data", content);
    buttons->addWidget(button_load_ies_data_dmx);
    buttons->addWidget(button_show_ies_dmx);
    column->addLayout(buttons);
    // Both IES buttons do nothing when their service is missing.
    connect(button_load_ies_data_dmx, &QPushButton::clicked, this, fui::gui_handler([this] {
                if (services_.load_ies_file) services_.load_ies_file();
            }));
    connect(button_show_ies_dmx, &QPushButton::clicked, this, fui::gui_handler([this] {
                if (services_.show_solid_results_window_show) services_.show_solid_results_window_show();
            }));

    // The overlay is laid over the chart area when one is given, otherwise inside the panel, and
    // it stays hidden until show_frame_channel_dmx_measure.
    QWidget* overlay_parent = services_.chart_area ? services_.chart_area : this;
    overlay_ = new HeadMeasurementOverlay(services_.images_dir, s_.tryb_zoom, overlay_parent);
    overlay_->hide();
    connect(overlay_->back_button, &QPushButton::clicked, this,
            fui::gui_handler([this] { hide_frame_channel_dmx_measure(); }));

    // These pointers come from build_fixture_frame, which already ran through column->addWidget
    // above. Building the fixture controls earlier would hand them null widgets.
    DmxFixtureWidgets w;
    w.button_load = button_load;
    w.name_head = name_head;
    w.modes_spinbox = modes_spinbox;
    w.entry_dmx_channel = entry_dmx_channel;
    w.frame_head_param = frame_head_param;
    w.button_connect_glowa = button_connect_glowa;
    w.speed_spinbox = speed_spinbox;
    w.chart_area = services_.chart_area;
    DmxFixtureControls::Callbacks cb;
    cb.add_message = [this](const QString& m) { append_text("\n" + m); };
    cb.settings_changed = [this] { s_.czy_zmiana_ustawien = true; };
    // A change of GDTF travels refreshes only the lines whose source is "From GDTF". Lines on
    // "From Calibration" or "From Custom" keep their values.
    cb.gdtf_travels_changed = [this] {
        if (pan_range_spinbox->currentText() == "From GDTF") on_off_custom_PAN();
        if (tilt_range_spinbox->currentText() == "From GDTF") on_off_custom_TILT();
    };
    cb.head_loaded = [this] {
        // A calibration belongs to the head it was made or chosen for: the new head has none yet.
        calibration_loaded_ = false;
    };
    cb.choose_gdtf_file = services_.choose_gdtf_file;
    cb.show_overlay = services_.show_overlay;
    cb.hide_overlay = services_.hide_overlay;
    fixture_ = std::make_unique<DmxFixtureControls>(glowa_, w, services_.images_dir, cb);
    // Connected after fixture_ exists, because the handler goes through it.
    connect(show_channels_button, &QPushButton::clicked, this,
            fui::gui_handler([this] { fixture_->show_frame_channel_dmx(); }));
}

MovingHeadPanel::~MovingHeadPanel() = default;

QWidget* MovingHeadPanel::build_fixture_frame() {
    auto* frame = new QFrame(this);
    frame->setObjectName("frame_dmx_conf");
    frame->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(frame);
    // The heading spans both columns, and the arrow button shares row 0, aligned to the right end
    // of column 1.
    g->addWidget(frame_heading("Fixture Control", frame), 0, 0, 1, 2);
    show_channels_button = icon_button(right_arrow_icon(services_.images_dir, 25), 25, frame);
    g->addWidget(show_channels_button, 0, 1, Qt::AlignRight);
    button_load = new QPushButton("Load GDTF", frame);
    select_calib_fix_buttno = new QPushButton("Select Cal. Fix.", frame);
    g->addWidget(button_load, 1, 0);
    g->addWidget(select_calib_fix_buttno, 1, 1);
    name_head = new QLabel("  Name:             ", frame);
    g->addWidget(name_head, 2, 0, 1, 2);
    g->addWidget(new QLabel("Select Mode: ", frame), 3, 0);
    modes_spinbox = new QComboBox(frame);
    narrow(modes_spinbox);
    // Only placeholder items are set here; the real modes are filled in by the fixture controls
    // after a GDTF file loads.
    modes_spinbox->addItems({"--choose--", "--------"});
    g->addWidget(modes_spinbox, 3, 1);
    g->addWidget(new QLabel("DMX start:", frame), 4, 0);
    entry_dmx_channel = new QLineEdit(frame);
    // Disabled at start. unlock_controls enables it only when the head has a file.
    entry_dmx_channel->setEnabled(false);
    g->addWidget(entry_dmx_channel, 4, 1);
    frame_head_param = new QWidget(frame);
    g->addWidget(frame_head_param, 5, 0, 1, 2);
    button_connect_glowa = new QPushButton("Connect", frame);
    button_connect_glowa->setEnabled(false);
    g->addWidget(button_connect_glowa, 6, 0);
    speed_spinbox = new QComboBox(frame);
    narrow(speed_spinbox);
    // The rates are kept as text items; "--choose--" is the first entry.
    speed_spinbox->addItems({"--choose--", "250000", "241500", "230400", "9600", "115200"});
    g->addWidget(speed_spinbox, 6, 1);
    connect(select_calib_fix_buttno, &QPushButton::clicked, this,
            fui::gui_handler([this] { open_calibration_browser(); }));
    return frame;
}

QWidget* MovingHeadPanel::build_measurements_frame() {
    auto* frame = new QFrame(this);
    frame->setObjectName("frame_measurements");
    frame->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(frame);
    // The heading spans the row below its two buttons: placed after them it would lie over the
    // information button and take its clicks.
    g->addWidget(frame_heading("Measurements", frame), 0, 0, 1, 3);
    info_button = icon_button(QIcon(services_.images_dir + "/info.png"), 30, frame);
    // When the image cannot be loaded, the button shows the letter "i" instead of an empty square.
    if (info_button->icon().isNull()) info_button->setText("i");
    g->addWidget(info_button, 0, 0, Qt::AlignLeft);
    show_overlay_button = icon_button(right_arrow_icon(services_.images_dir, 25), 25, frame);
    g->addWidget(show_overlay_button, 0, 2, Qt::AlignRight);
    connect(info_button, &QPushButton::clicked, this,
            fui::gui_handler([this] { show_info_lid_dmx(services_.main_window ? services_.main_window : window()); }));
    connect(show_overlay_button, &QPushButton::clicked, this,
            fui::gui_handler([this] { show_frame_channel_dmx_measure(); }));

    chose_tryb_kalibracji_box = new QComboBox(frame);
    narrow(chose_tryb_kalibracji_box);
    for (const char* m : kCalibrationModes) chose_tryb_kalibracji_box->addItem(m);
    // setCurrentText changes the selection only if kCalibrationModes holds an item with exactly
    // this text.
    chose_tryb_kalibracji_box->setCurrentText("Only Center");
    button_start_kalibracja = new QPushButton("START Calibration", frame);
    set_start_colour(button_start_kalibracja, false);
    g->addLayout(pair_row(chose_tryb_kalibracji_box, button_start_kalibracja), 1, 0, 1, 3);

    // The row counter is captured by reference in both lambdas below, so each added line moves the
    // next one down a row.
    int row = 2;
    // Each source line puts its label in column 0, its combo in column 1 and a 64-pixel value box
    // in column 2, and returns the combo and box through the reference parameters.
    auto source_line = [&](const char* label, QStringList sources, const QString& current, QComboBox*& combo,
                           QLineEdit*& box) {
        g->addWidget(new QLabel(QString::fromUtf8(label), frame), row, 0);
        combo = new QComboBox(frame);
        narrow(combo);
        combo->addItems(sources);
        combo->setCurrentText(current);
        g->addWidget(combo, row, 1);
        box = new QLineEdit(frame);
        box->setFixedWidth(64);
        g->addWidget(box, row, 2);
        ++row;
    };
    const QStringList ranges{"From GDTF", "From Calibration", "From Custom"};
    source_line("ᐅ  Pan range:", ranges, "From Calibration", pan_range_spinbox, entry_PAN);
    source_line("ᐅ  Tilt range:", ranges, "From Calibration", tilt_range_spinbox, entry_TILT);
    source_line("ᐅ  Step t [s]:", {"Standard", "From Calibration", "From Custom"}, "From Custom", step_t_dmx_spinbox,
                entry_step_t_dmx);
    source_line("ᐅ  Averaging:", {"From Stability", "From Custom"}, "From Custom", average_dmx_spinbox,
                entry_average_dmx);
    auto value_line = [&](const char* label, QLineEdit*& box, const QString& text) {
        g->addWidget(new QLabel(QString::fromUtf8(label), frame), row, 0, 1, 2);
        box = new QLineEdit(frame);
        box->setFixedWidth(64);
        show_value(box, text);
        g->addWidget(box, row, 2);
        ++row;
    };
    // The value lines show the state's values as they are when the frame is built. Later edits
    // reach the state through bind_value_box.
    value_line("ᐅ  Distance: ", entry_R_dmx, number_text(s_.R_dmx));
    value_line("ᐅ  Step C:", entry_krokC_dmx, QString::number(s_.step_C_dmx));
    value_line("ᐅ  Step y:", entry_y_dmx, number_text(s_.step_y_dmx));

    fliker_LID_checkbox_dmx = new QCheckBox("Check stability", frame);
    // Starts disabled because averaging starts on "From Custom". on_off_average_dmx enables it
    // only for "From Stability".
    fliker_LID_checkbox_dmx->setEnabled(false);
    measure_out_spot_LID_checkbox_dmx = new QCheckBox("Meas.out off spot", frame);
    g->addLayout(pair_row(fliker_LID_checkbox_dmx, measure_out_spot_LID_checkbox_dmx), row, 0, 1, 3);
    ++row;
    label_choose_dir_dmx = new QLabel(path_label_text(false), frame);
    label_choose_dir_dmx->setFont(fui::ui_font("Arial", 8, true));
    label_choose_dir_dmx->setWordWrap(true);
    label_choose_dir_dmx->setMaximumWidth(140);
    button_choos_dir_LID_dmx = icon_button(QIcon(services_.images_dir + "/folder_to_save.png"), 30, frame);
    // Falls back to the text "..." when the folder image is missing.
    if (button_choos_dir_LID_dmx->icon().isNull()) button_choos_dir_LID_dmx->setText("...");
    g->addLayout(pair_row(label_choose_dir_dmx, button_choos_dir_LID_dmx), row, 0, 1, 3);
    ++row;
    chose_tryb_pomiaru_box = new QComboBox(frame);
    narrow(chose_tryb_pomiaru_box);
    for (const char* m : kMeasurementModes) chose_tryb_pomiaru_box->addItem(m);
    chose_tryb_pomiaru_box->setCurrentText("Custom");
    button_start_pomiar = new QPushButton("START Measurement", frame);
    set_start_colour(button_start_pomiar, false);
    g->addLayout(pair_row(chose_tryb_pomiaru_box, button_start_pomiar), row, 0, 1, 3);

    // The source lines show what a run would take.
    on_off_custom_PAN();
    on_off_custom_TILT();
    on_off_step_t_dmx();
    on_off_average_dmx();
    connect(pan_range_spinbox, &QComboBox::currentTextChanged, this, [this] { on_off_custom_PAN(); });
    connect(tilt_range_spinbox, &QComboBox::currentTextChanged, this, [this] { on_off_custom_TILT(); });
    connect(step_t_dmx_spinbox, &QComboBox::currentTextChanged, this, [this] { on_off_step_t_dmx(); });
    connect(average_dmx_spinbox, &QComboBox::currentTextChanged, this, [this] { on_off_average_dmx(); });

    // Each binding gives the store for an accepted value and the text to restore after a rejected
    // one.
    bind_value_box(
        entry_PAN, HeadEntry::PanRange, [this](double v) { s_.custom_PAN = v; },
        [this] { return number_text(s_.custom_PAN); });
    bind_value_box(
        entry_TILT, HeadEntry::TiltRange, [this](double v) { s_.custom_TILT = v; },
        [this] { return number_text(s_.custom_TILT); });
    bind_value_box(
        entry_step_t_dmx, HeadEntry::StepT, [this](double v) { s_.step_t_custom = v; },
        [this] { return number_text(s_.step_t_custom); });
    bind_value_box(
        entry_average_dmx, HeadEntry::Averaging, [this](double v) { s_.N_do_usredniana_custom = static_cast<int>(v); },
        [this] { return QString::number(s_.N_do_usredniana_custom); });
    bind_value_box(
        entry_R_dmx, HeadEntry::Distance, [this](double v) { s_.R_dmx = v; }, [this] { return number_text(s_.R_dmx); });
    bind_value_box(
        entry_krokC_dmx, HeadEntry::StepC, [this](double v) { s_.step_C_dmx = static_cast<int>(v); },
        [this] { return QString::number(s_.step_C_dmx); });
    bind_value_box(
        entry_y_dmx, HeadEntry::StepY, [this](double v) { s_.step_y_dmx = v; },
        [this] { return number_text(s_.step_y_dmx); });

    // The state holds these options as 1 or 0, not as bools.
    connect(fliker_LID_checkbox_dmx, &QCheckBox::toggled, this, [this](bool on) { s_.czy_stability_dmx = on ? 1 : 0; });
    connect(measure_out_spot_LID_checkbox_dmx, &QCheckBox::toggled, this,
            [this](bool on) { s_.czy_measure_out_spot = on ? 1 : 0; });
    connect(button_choos_dir_LID_dmx, &QPushButton::clicked, this,
            fui::gui_handler([this] { choose_dir_LID_dmx_to_save(); }));
    // textActivated fires only on the user's choice, not on setCurrentText, so the defaults above
    // do not re-run the calibration settings.
    connect(chose_tryb_kalibracji_box, &QComboBox::textActivated, this,
            [this](const QString& t) { run_control_->ustawienia_kalibracji_dmx(t.toStdString()); });
    // The run control returns the mode it actually took, and the combo shows that text, which can
    // differ from the one just picked.
    connect(chose_tryb_pomiaru_box, &QComboBox::textActivated, this, [this](const QString& t) {
        chose_tryb_pomiaru_box->setCurrentText(
            QString::fromStdString(run_control_->ustawienia_pomiarow_dmx(t.toStdString())));
    });
    // A double click on a START must not stop the run it has just started, nor one on its STOP
    // start a new run.
    auto* calibration_clicks = new DoubleClickGuard(button_start_kalibracja);
    // Each guard is a child of its button and is destroyed with it.
    connect(button_start_kalibracja, &QPushButton::clicked, this, fui::gui_handler([this, calibration_clicks] {
                calibration_clicks->click([this] { run_control_->do_kalibracja_dmx(); });
            }));
    auto* measurement_clicks = new DoubleClickGuard(button_start_pomiar);
    connect(button_start_pomiar, &QPushButton::clicked, this, fui::gui_handler([this, measurement_clicks] {
                measurement_clicks->click([this] { run_control_->do_pomiar_dmx(); });
            }));
    return frame;
}

// textEdited fires only on user typing, never on setText, so restoring a rejected text in
// check_box does not trigger a check of its own. The Binding is copied into both lambdas.
void MovingHeadPanel::bind_value_box(QLineEdit* box, HeadEntry entry, std::function<void(double)> store,
                                     std::function<QString()> accepted_text) {
    const Binding b{box, entry, std::move(store), std::move(accepted_text)};
    connect(box, &QLineEdit::textEdited, this, [this, b] { check_box(b, EntryCheck::KeyRelease); });
    connect(box, &QLineEdit::returnPressed, this, [this, b] { check_box(b, EntryCheck::Return); });
}

void MovingHeadPanel::check_box(const Binding& b, EntryCheck when) {
    // The same entry kind is checked differently on a key release and on Return, as
    // check_head_entry decides from the EntryCheck it receives.
    const EntryVerdict v = check_head_entry(b.entry, when, b.box->text().toStdString());
    if (!v.accepted) {
        // The field's last accepted value comes back.
        b.box->setText(b.accepted_text());
        if (!v.message.empty()) append_text(QString::fromStdString(v.message));
        return;
    }
    // An accepted verdict without a value leaves the stored field unchanged.
    if (v.value) b.store(*v.value);
}

// ---- source lines ----

namespace {

// A travel line: the user's value (box enabled) for "From Custom", the GDTF file's or the
// calibrated one (box disabled) otherwise.
void show_travel_source(QComboBox* combo, QLineEdit* box, bool& custom_flag, double custom, double gdtf,
                        double calibrated) {
    // Writes the custom flag back into the state. For example, "From GDTF" clears the flag and
    // shows the GDTF travel in a disabled box, while any source other than "From Custom" or "From
    // GDTF" shows the calibrated value.
    const QString source = combo->currentText();
    custom_flag = source == "From Custom";
    show_value(box, number_text(custom_flag ? custom : source == "From GDTF" ? gdtf : calibrated));
    box->setEnabled(custom_flag);
}

}  // namespace

void MovingHeadPanel::on_off_custom_PAN() {
    // The GDTF pan travel is read from the head's channel map.
    show_travel_source(pan_range_spinbox, entry_PAN, s_.czy_custom_PAN, s_.custom_PAN, glowa_.map.zakres_Pan,
                       s_.calibrated_PAN);
}

void MovingHeadPanel::on_off_custom_TILT() {
    show_travel_source(tilt_range_spinbox, entry_TILT, s_.czy_custom_TILT, s_.custom_TILT, glowa_.map.zakres_Tilt,
                       s_.calibrated_TILT);
}

// "From Custom" uses step_t_custom and "Standard" uses step_t. Any other text, which here means
// "From Calibration", uses step_t_cal.
void MovingHeadPanel::on_off_step_t_dmx() {
    const QString source = step_t_dmx_spinbox->currentText();
    s_.czy_custom_step_t_dmx = source == "From Custom";
    const double v = s_.czy_custom_step_t_dmx ? s_.step_t_custom : source == "Standard" ? s_.step_t : s_.step_t_cal;
    show_value(entry_step_t_dmx, number_text(v));
    entry_step_t_dmx->setEnabled(s_.czy_custom_step_t_dmx);
}

// The non-custom count comes from the averaging_number service when one is given, else from
// N_do_usredniana. The stability check can be ticked only in that non-custom case.
void MovingHeadPanel::on_off_average_dmx() {
    s_.czy_custom_average_dmx = average_dmx_spinbox->currentText() == "From Custom";
    const int n = s_.czy_custom_average_dmx
                      ? s_.N_do_usredniana_custom
                      : (services_.averaging_number ? services_.averaging_number() : s_.N_do_usredniana);
    show_value(entry_average_dmx, QString::number(n));
    entry_average_dmx->setEnabled(s_.czy_custom_average_dmx);
    fliker_LID_checkbox_dmx->setEnabled(!s_.czy_custom_average_dmx);
}

// ---- result folder ----

QString MovingHeadPanel::path_label_text(bool chosen) const {
    // The label always shows the path currently held in the state. The chosen and unchosen forms
    // differ only in a space before the line break.
    return QString(chosen ? "Path to Save: \n" : "Path to Save:\n") +
           QString::fromStdString(s_.sciezka_do_dokumentow_dmx);
}

void MovingHeadPanel::choose_dir_LID_dmx_to_save() {
    const QString folder = services_.choose_folder ? services_.choose_folder()
                                                   : QFileDialog::getExistingDirectory(
                                                         services_.main_window, QString(),
                                                         QString::fromStdString(s_.sciezka_do_dokumentow_dmx));
    // An empty answer means the dialog was cancelled, and nothing changes.
    if (folder.isEmpty()) return;
    s_.sciezka_do_dokumentow_dmx = folder.toStdString();
    label_choose_dir_dmx->setText(path_label_text(true));
    // The error_code overloads report filesystem failures through ec instead of throwing.
    std::error_code ec;
    // The folder is written to its settings file only when that file's directory exists. A failed
    // write is logged and shown, but the newly chosen folder stays in use.
    if (!s_.path_do_lid_path_dir_dmx.empty() && std::filesystem::is_directory(s_.path_do_lid_path_dir_dmx, ec)) {
        try {
            foundations::replace_file_contents(s_.path_do_lid_path_dmx, s_.sciezka_do_dokumentow_dmx);
        } catch (const std::exception& e) {
            spdlog::error("The moving-head result folder could not be stored: {}", e.what());
            append_text("\nThe result folder could not be stored: " + QString::fromUtf8(e.what()));
        }
    }
    const std::filesystem::path tarvek = std::filesystem::path(s_.sciezka_do_dokumentow_dmx) / "Tarvek";
    // The "Tarvek" subfolder is created inside the chosen folder when missing. If creation fails,
    // the user is warned but the folder remains selected.
    if (!std::filesystem::is_directory(tarvek, ec)) {
        std::filesystem::create_directories(tarvek, ec);
        if (ec) {
            spdlog::error("Folder {} could not be created: {}", tarvek.string(), ec.message());
            append_text("\nThe folder " + QString::fromStdString(tarvek.string()) +
                        " cannot be created: measurements cannot be saved there.");
        }
    }
}

// ---- calibrated heads ----

void MovingHeadPanel::open_calibration_browser() {
    // The browser is made on first use and reused afterwards. show_again brings the same window
    // back.
    if (!browser_) {
        browser_ = new CalibrationBrowser(services_.main_window ? services_.main_window : window(), glowa_.db,
                                          [this](const CalibratedHeadRecord& record) {
                                              // A chosen record sets the calibrated pan, tilt and
                                              // step t, marks a calibration loaded and refreshes
                                              // the three source lines, so those set to "From
                                              // Calibration" show the new values.
                                              const CalibratedValues v =
                                                  on_calibration_selected(record, {pan_range_spinbox, entry_PAN},
                                                                          {tilt_range_spinbox, entry_TILT},
                                                                          {step_t_dmx_spinbox, entry_step_t_dmx});
                                              s_.calibrated_PAN = v.pan_range;
                                              s_.calibrated_TILT = v.tilt_range;
                                              s_.step_t_cal = v.step_t;
                                              calibration_loaded_ = true;
                                              on_off_custom_PAN();
                                              on_off_custom_TILT();
                                              on_off_step_t_dmx();
                                          });
    }
    browser_->show_again();
}

// ---- overlays ----

void MovingHeadPanel::show_frame_channel_dmx_measure() {
    // The flag lets hide_frame_channel_dmx_measure run its hide path only once after each show.
    overlay_shown_ = true;
    if (services_.show_overlay) {
        // A show_overlay service takes over placement. Otherwise the overlay is shown and raised
        // above its siblings.
        services_.show_overlay(overlay_);
    } else {
        overlay_->show();
        overlay_->raise();
    }
}

void MovingHeadPanel::hide_frame_channel_dmx_measure() {
    if (!overlay_shown_) return;
    overlay_shown_ = false;
    if (services_.hide_overlay)
        services_.hide_overlay(overlay_);
    else
        overlay_->hide();
}

void MovingHeadPanel::hide_frame_channel_dmx() { fixture_->hide_frame_channel_dmx(); }

// ---- operations for the runs ----

void MovingHeadPanel::append_text(const QString& line) {
    // The cursor goes to the end first, so text lands at the end even after the user clicked
    // inside the box. Then the view scrolls to the bottom. No line break is added here.
    text_box->moveCursor(QTextCursor::End);
    text_box->insertPlainText(line);
    text_box->verticalScrollBar()->setValue(text_box->verticalScrollBar()->maximum());
}

void MovingHeadPanel::add_info_dmx(const QString& info, int style) { overlay_->add_info_dmx(info, style); }

void MovingHeadPanel::aktualizacja_dmx_entries() {
    // Without an open channel editor there are no boxes to update.
    DmxChannelEditor* editor = fixture_->editor();
    if (!editor) return;
    const auto& entries = editor->channels_entry();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Box i mirrors DMX channel dmx_start + i. With dmx_start 10, the third box (i = 2) shows
        // channel 12's value.
        const QString value = QString::number(glowa_.frame.get(glowa_.map.dmx_start + static_cast<int>(i)));
        // Unchanged boxes are skipped. A changed box is rewritten and disabled while the
        // positioner controls that channel.
        if (entries[i]->text() == value) continue;
        entries[i]->setText(value);
        entries[i]->setEnabled(false);
    }
}

void MovingHeadPanel::set_normal_dmx_entries() {
    if (DmxChannelEditor* editor = fixture_->editor()) editor->set_entries_enabled(true);
}

void MovingHeadPanel::set_start_colour(QPushButton* button, bool running) {
    // Green marks a running START button and grey30 an idle one.
    button->setStyleSheet(
        QString("QPushButton { background-color: %1; }").arg(fui::css_color(running ? "green" : "grey30")));
}

void MovingHeadPanel::lock_controls(HeadRun run) {
    // The button of the running kind turns green and stays enabled, while the other kind's START
    // is disabled for the run.
    const bool calibration = run == HeadRun::Calibration;
    set_start_colour(calibration ? button_start_kalibracja : button_start_pomiar, true);
    (calibration ? button_start_pomiar : button_start_kalibracja)->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{button_connect_glowa, entry_R_dmx, entry_krokC_dmx, entry_y_dmx,
                                                      chose_tryb_kalibracji_box, chose_tryb_pomiaru_box, modes_spinbox,
                                                      entry_dmx_channel})
        w->setEnabled(false);
    // The channel editor's boxes are locked too, so the operator cannot write DMX values during a
    // run.
    if (DmxChannelEditor* editor = fixture_->editor()) editor->set_entries_enabled(false);
}

void MovingHeadPanel::unlock_controls() {
    // Both START buttons return to grey and enabled, whichever run ended.
    for (QPushButton* b : {button_start_kalibracja, button_start_pomiar}) {
        set_start_colour(b, false);
        b->setEnabled(true);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{button_connect_glowa, entry_R_dmx, entry_krokC_dmx, entry_y_dmx,
                                                      chose_tryb_kalibracji_box, chose_tryb_pomiaru_box, modes_spinbox})
        w->setEnabled(true);
    // Without a GDTF file there is no start address to set.
    entry_dmx_channel->setEnabled(glowa_.has_file());
    // Re-enables every channel editor box, including those disabled by aktualizacja_dmx_entries
    // during the run.
    set_normal_dmx_entries();
}

}  // namespace q58::sequencer::ui
