/*
 * Builds the Measure panel: a combo on top whose entries depend on the edition, and four
 * sub-panels created hidden. The calibration sub-panel is created only in the service edition.
 * show_sub_panel swaps which sub-panel sits under the combo. The sub-panels are not in the layout
 * until show_sub_panel inserts one, so at most one ever takes space.
 */
#include "app/ui/measure_panel.hpp"

#include <QVBoxLayout>

#include "foundations/ui/appearance.hpp"
#include "foundations/ui/scrolled_wheel.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

// Every entry is added in order with a Roboto 12 font, and the first entry is selected.
QComboBox* make_combo(QWidget* parent, const std::vector<std::string>& entries) {
    auto* combo = new QComboBox(parent);
    combo->setFont(fui::ui_font("Roboto", 12));
    for (const auto& e : entries) combo->addItem(QString::fromStdString(e));
    combo->setCurrentIndex(0);
    return combo;
}

MeasurePanel::MeasurePanel(QWidget* parent, bool service_edition, bool report_available) : QFrame(parent) {
    setObjectName(QStringLiteral("frame7_left_measure"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    type_measurement_spinbox = make_combo(this, measure_combo_entries(service_edition));
    // It chooses the panel below: a wheel turned over it on the way elsewhere changes nothing.
    foundations::ui::wheel_only_with_focus(type_measurement_spinbox);
    // The combo stays at the top; a sub-panel below it takes the rest of the height.
    column->addWidget(type_measurement_spinbox, 0, Qt::AlignTop);
    frame_measurement_spin = new MeasurementsPanel(this, report_available);
    frame_dark_measurement_spin = new DarkCurrentPanel(this);
    frame_filter_measurement = new FilterPanel(this);
    if (service_edition) frame_calibr_measurement_spin = new CalibrationPanel(this);
    // The calibration pointer is null outside the service edition, and the null check skips it.
    for (QWidget* w : std::initializer_list<QWidget*>{frame_measurement_spin, frame_dark_measurement_spin,
                                                      frame_filter_measurement, frame_calibr_measurement_spin})
        if (w) w->hide();
}

void MeasurePanel::show_sub_panel(MeasureSubPanel panel) {
    // The cast relies on the layout being the QVBoxLayout made in the constructor.
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (shown_) {
        // Taking the old panel out of the layout before showing the next one keeps position 1 for
        // a single sub-panel.
        column->removeWidget(shown_);
        shown_->hide();
        shown_ = nullptr;
    }
    QWidget* next = nullptr;
    switch (panel) {
        case MeasureSubPanel::Measurements:
            next = frame_measurement_spin;
            break;
        case MeasureSubPanel::Dark:
            next = frame_dark_measurement_spin;
            break;
        case MeasureSubPanel::Filter:
            next = frame_filter_measurement;
            break;
        case MeasureSubPanel::Calibration:
            next = frame_calibr_measurement_spin;
            break;
        case MeasureSubPanel::None:
            break;
    }
    // None, or Calibration outside the service edition, leaves only the combo shown.
    if (!next) return;
    // Position 1 is directly below the combo, and stretch 1 gives the panel the rest of the
    // height.
    column->insertWidget(1, next, 1);
    next->show();
    shown_ = next;
}

}  // namespace q58::app::ui
