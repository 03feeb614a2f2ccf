// The Settings tab: run hours, "Copy Logs", speeds by entry or slider, and axis homing.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "goniometer/ui/goniometer_keypad.hpp"
#include "goniometer/ui/goniometer_window.hpp"
#include "goniometer/window_rules.hpp"

namespace q58::goniometer::ui {

namespace fui = foundations::ui;

namespace {

// Sliders move in steps of a thousandth, fine enough to be continuous on the panel.
constexpr double kSliderScale = 1000.0;
// Speed limits per slider row, in that row's unit: index 0 is C, 1 is γ and 2 is Z, as the labels
// show. Each is scaled by kSliderScale into the slider's integer range, so C runs from 100 to
// 50000 steps.
constexpr double kSliderMin[3] = {0.1, 0.05, 0.1};
constexpr double kSliderMax[3] = {50.0, 20.0, 50.0};
const char* const kSpeedLabels[3] = {" C motor [°/s]", " γ motor [°/s]", " Z motor [mm/s]"};

}  // namespace

// Builds the tab from top to bottom: run-hour bars, Copy Logs, the speed rows and the three homing
// buttons, then adds the tab to tabs. The widget pointers stored here are what
// update_progress_limits, update_speeds and the speed handlers dereference later, so this must run
// before any of them.
void App_goniometr::build_settings_tab() {
    settings_tab = new QWidget(tabs);
    auto* column = new QVBoxLayout(settings_tab);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(6);

    auto* hours = new QGridLayout;
    hours->setHorizontalSpacing(10);
    const char* hour_labels[3] = {"C [h]: ", "γ [h]: ", "Z [h]: "};
    // Pointers to the member pointers let one loop create each row and store it in its named
    // field.
    QLabel** labels[3] = {&progress_c_label, &progress_y_label, &progress_z_label};
    QProgressBar** bars[3] = {&progress_c, &progress_y, &progress_z};
    // Each bar's 0..1000 range matches update_progress_limits, which sets the fraction times 1000.
    // Each label's text is later replaced by the prefix plus whole hours.
    for (int i = 0; i < 3; ++i) {
        *labels[i] = new QLabel(QString::fromUtf8(hour_labels[i]), settings_tab);
        (*labels[i])->setFont(fui::ui_font("Roboto", 16));
        (*labels[i])->setStyleSheet(QStringLiteral("color: %1;").arg(fui::css_color("grey")));
        (*labels[i])->setFixedWidth(140);
        *bars[i] = new QProgressBar(settings_tab);
        (*bars[i])->setRange(0, 1000);
        (*bars[i])->setValue(0);
        (*bars[i])->setTextVisible(false);
        (*bars[i])->setFixedHeight(16);
        hours->addWidget(*labels[i], i, 0);
        hours->addWidget(*bars[i], i, 1);
    }
    column->addLayout(hours);

    button_copy_logs = make_button(QStringLiteral("Copy Logs"), settings_tab, 16);
    button_copy_logs->setFixedHeight(36);
    connect(button_copy_logs, &QPushButton::clicked, this, fui::gui_handler([this] { copy_logs_to_usb_settings(); }));
    column->addWidget(button_copy_logs);

    auto* speed_header = new QLabel(QStringLiteral("Speed Control"), settings_tab);
    speed_header->setFont(fui::ui_font("Roboto", 18, false, true));
    speed_header->setFixedHeight(32);
    speed_header->setAlignment(Qt::AlignCenter);
    speed_header->setStyleSheet(
        QStringLiteral("background-color: %1; color: white; border-radius: 4px;").arg(fui::css_color("grey20")));
    column->addWidget(speed_header);

    auto* speeds = new QGridLayout;
    speeds->setHorizontalSpacing(10);
    for (int axis = 0; axis < 3; ++axis) {
        auto* label = new QLabel(QString::fromUtf8(kSpeedLabels[axis]), settings_tab);
        label->setFont(fui::ui_font("Roboto", 16));
        label->setFixedWidth(170);
        speeds->addWidget(label, axis, 0);
        // A typed speed is taken only on Return. update_speeds overwrites this text on each poll
        // unless entry_held reports the entry as held.
        spedd_etnry[axis] = new QLineEdit(settings_tab);
        spedd_etnry[axis]->setFont(fui::ui_font("Roboto", 16));
        spedd_etnry[axis]->setFixedSize(100, 36);
        spedd_etnry[axis]->setAlignment(Qt::AlignCenter);
        watch_entry(spedd_etnry[axis]);
        connect(spedd_etnry[axis], &QLineEdit::returnPressed, this, [this, axis] { update_speed_entry(axis); });
        speeds->addWidget(spedd_etnry[axis], axis, 1);
        auto* slider = new QSlider(Qt::Horizontal, settings_tab);
        // Limits are rounded to whole steps: 0.05 × 1000 gives 50, so γ spans 50 to 20000.
        slider->setRange(static_cast<int>(std::lround(kSliderMin[axis] * kSliderScale)),
                         static_cast<int>(std::lround(kSliderMax[axis] * kSliderScale)));
        slider->setFixedHeight(36);
        motor_speeds[axis] = slider;
        // valueChanged fires on every step of a drag, so each step sends a speed at once. It also
        // fires on setValue, which is why update_speeds blocks it.
        connect(slider, &QSlider::valueChanged, this, [this, axis] { change_speed(axis); });
        // Pressing marks a slider held, so update_speeds stops moving the sliders under the finger
        // until release clears slider_press.
        connect(slider, &QSlider::sliderPressed, this, [this] { update_czas_oswiezenia_pozycji_slider(); });
        connect(slider, &QSlider::sliderReleased, this, [this, axis] { change_speed_release(axis); });
        speeds->addWidget(slider, axis, 2);
    }
    speeds->setColumnStretch(2, 1);
    column->addLayout(speeds);

    auto* homing = new QHBoxLayout;
    button_calibr_C = make_button(QStringLiteral("C Axis Calibration"), settings_tab, 16);
    button_calibr_y = make_button(QStringLiteral("γ Axis Calibration"), settings_tab, 16);
    button_calibr_Z = make_button(QStringLiteral("Z Axis Calibration"), settings_tab, 16);
    // All three buttons get stretch 1, so they split the row evenly.
    for (QPushButton* b : {button_calibr_C, button_calibr_y, button_calibr_Z}) {
        b->setFixedHeight(44);
        homing->addWidget(b, 1);
    }
    // Homing follows the driver's numbering, as the speeds do: C uses the _3 command, γ _1 and Z
    // _2, matching speed_3, speed_1 and speed_2.
    connect(button_calibr_C, &QPushButton::clicked, this, fui::gui_handler([this] { do_bazowanie_3_goniometr(); }));
    connect(button_calibr_y, &QPushButton::clicked, this, fui::gui_handler([this] { do_bazowanie_1_goniometr(); }));
    connect(button_calibr_Z, &QPushButton::clicked, this, fui::gui_handler([this] { do_bazowanie_2_goniometr(); }));
    column->addLayout(homing);
    column->addStretch(1);
    tabs->addWidget(settings_tab);
}

// Turns the slider's integer back into a speed: 2500 steps give 2.5.
double App_goniometr::slider_value(int axis) const { return motor_speeds[axis]->value() / kSliderScale; }

namespace {

// C goes to set_speed_3 and γ to set_speed_1; any other axis goes to set_speed_2, which is Z.
void send_speed(new_goniometr& d, int axis, CommandNumber v) {
    if (axis == kAxisC) {
        d.set_speed_3(v);
    } else if (axis == kAxisGamma) {
        d.set_speed_1(v);
    } else {
        d.set_speed_2(v);
    }
}

// The controller's last reported speed for the axis, using the same mapping as send_speed.
double reported_speed(const GoniometerStatus& s, int axis) {
    return axis == kAxisC ? s.speed_3 : axis == kAxisGamma ? s.speed_1 : s.speed_2;
}

// The setting command of an axis' speed: "speed3" for C, "speed1" for γ, "speed2" for Z.
std::size_t speed_command_index(int axis) { return axis == kAxisC ? 2 : axis == kAxisGamma ? 0 : 1; }

// How long a speed taken with "Set value" is shown without the controller's word on it.
constexpr auto kSpeedSetShown = std::chrono::seconds(5);

}  // namespace

// Takes a typed speed on Return. decide_speed falls back to the speed in force for anything it
// refuses. The send lambda records the value and its queue time only when the driver would pass it
// on, so update_speeds keeps showing it until the controller answers.
void App_goniometr::update_speed_entry(int axis) {
    QLineEdit* entry = spedd_etnry[axis];
    const double in_force = value_in_force(entry, reported_speed(goniometr->status, axis));
    const auto queued = clock_->now();
    take_entry_value(entry, decide_speed(entry->text().toStdString(), in_force), in_force, [&](double v) {
        send_speed(*goniometr, axis, v);
        // Sent unless the driver refuses it (not connected, a γ speed out of its range).
        const bool sent = goniometr->czy_connected() &&
                          (axis != kAxisGamma || (v >= new_goniometr::kMinSpeed1 && v <= new_goniometr::kMaxSpeed1));
        if (sent) speed_set_[static_cast<std::size_t>(axis)] = SpeedSet{v, queued};
        return true;
    });
}

// A live slider move sends the speed and shows it rounded to two places; on release the entry is
// rewritten in full with value_text.
void App_goniometr::change_speed(int axis) {
    const double v = slider_value(axis);
    send_speed(*goniometr, axis, v);
    spedd_etnry[axis]->setText(QString::fromStdString(foundations::rounded_text(v, 2)));
}

// On release the final speed is sent again and slider_press is cleared, which lets update_speeds
// take over the rows again.
void App_goniometr::change_speed_release(int axis) {
    const double v = slider_value(axis);
    send_speed(*goniometr, axis, v);
    spedd_etnry[axis]->setText(QString::fromStdString(value_text(v)));
    slider_press = false;
}

// Called on sliderPressed for any axis; the press time goes to t_fokus_entry.
void App_goniometr::update_czas_oswiezenia_pozycji_slider() {
    t_fokus_entry = clock_->now();
    slider_press = true;
}

// Poll refresh of the three speed rows, skipped entirely while any slider is held. A speed taken
// from an entry stays shown until the controller's reading is newer, so a poll that predates the
// write does not flick the old value back.
void App_goniometr::update_speeds() {
    if (slider_press) return;
    const auto& s = goniometr->status;
    const auto now = clock_->now();
    // Ordered C, γ, Z to match the rows.
    const Reported* values[3] = {&s.speed_3, &s.speed_1, &s.speed_2};
    for (int axis = 0; axis < 3; ++axis) {
        if (entry_held(spedd_etnry[axis], now)) continue;
        double value = values[axis]->load();
        std::string text = values[axis]->text();
        auto& set = speed_set_[static_cast<std::size_t>(axis)];
        if (set) {
            // The pending value is dropped once read_after reports the reading newer than the
            // command's write relative to the queue time, or once kSpeedSetShown has passed. For
            // example, a speed sent at t with no reply stays shown until t+5 s.
            if (read_after(*values[axis], s.speed_written[speed_command_index(axis)], set->queued) ||
                now - set->queued > kSpeedSetShown) {
                set.reset();  // the controller's word, from now on
            } else {
                value = set->value;
                text = value_text(set->value);
            }
        }
        spedd_etnry[axis]->setText(QString::fromStdString(text));
        // valueChanged is blocked during the write; otherwise change_speed would send the polled
        // speed back to the driver and reformat the entry. QSlider clamps, so a reported 80 °/s on
        // the C row puts the handle at 50000.
        const QSignalBlocker quiet(motor_speeds[axis]);
        motor_speeds[axis]->setValue(static_cast<int>(std::lround(value * kSliderScale)));
    }
}

// Fills the run-hour rows in C, γ, Z order from time_ax_3, _1 and _2. Half of kFullRunHours shows
// as 500 of 1000, and the label keeps only whole hours.
void App_goniometr::update_progress_limits() {
    const auto& s = goniometr->status;
    const std::pair<QProgressBar*, QLabel*> rows[3] = {
        {progress_c, progress_c_label}, {progress_y, progress_y_label}, {progress_z, progress_z_label}};
    const double hours[3] = {s.time_ax_3, s.time_ax_1, s.time_ax_2};
    const char* prefixes[3] = {"C [h]: ", "γ [h]: ", "Z [h]: "};
    for (int i = 0; i < 3; ++i) {
        rows[i].first->setValue(static_cast<int>(std::lround(run_hours_fraction(hours[i]) * 1000)));
        rows[i].second->setText(QString::fromStdString(run_hours_label(prefixes[i], hours[i])));
    }
}

}  // namespace q58::goniometer::ui
