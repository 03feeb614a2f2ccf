/*
 * Lays out the measurement controls in a two-column grid: "Single Measure" across row 0, "Multiple
 * Measure" beside its N combo on row 1, STOP across row 2, and "Generate Report" on row 3 only
 * when a report is available. Only the widgets are made here; nothing is connected to them.
 */
#include "app/ui/measurements_panel.hpp"

#include <QGridLayout>

#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

MeasurementsPanel::MeasurementsPanel(QWidget* parent, bool report_available) : QFrame(parent) {
    setObjectName(QStringLiteral("frame_measurement_spin"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 8, 4, 8);
    grid->setSpacing(8);
    button_single = make_button(QStringLiteral("Single Measure"), this);
    grid->addWidget(button_single, 0, 0, 1, 2);
    button_multiple = make_button(QStringLiteral("Multiple Measure"), this);
    grid->addWidget(button_multiple, 1, 0);
    combo_n_multi = new QComboBox(this);
    // The first item is a heading rather than a count; the counts follow in rising order.
    combo_n_multi->addItems({"--N---", "2", "5", "10", "20", "50", "100", "150", "200"});
    grid->addWidget(combo_n_multi, 1, 1);
    button_stop = make_button(QStringLiteral("STOP"), this);
    button_stop->setFont(fui::ui_font("Roboto", 12, false, true));
    set_button_color(button_stop, "orange");
    grid->addWidget(button_stop, 2, 0, 1, 2);
    if (report_available) {
        button_generate_report = make_button(QStringLiteral("Generate Report"), this);
        grid->addWidget(button_generate_report, 3, 0, 1, 2);
    }
    // Row 4 takes all spare height, so the buttons stay packed at the top even without the report
    // row.
    grid->setRowStretch(4, 1);
}

}  // namespace q58::app::ui
