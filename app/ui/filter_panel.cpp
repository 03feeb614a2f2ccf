/*
 * Builds the filter sub-panel as one column: three action buttons on top, then a read-only
 * information box that starts with the text "Information:", then the export button at the bottom.
 */
#include "app/ui/filter_panel.hpp"

#include <QVBoxLayout>

#include "app/ui/ui_helpers.hpp"

namespace q58::app::ui {

FilterPanel::FilterPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("frame_filter_measurement"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(8);
    button_measure_base = make_button(QStringLiteral("Measure Base"), this);
    button_measure_filter = make_button(QStringLiteral("Measure filter"), this);
    button_calculate_curve = make_button(QStringLiteral("Calculate Curve"), this);
    for (auto* b : {button_measure_base, button_measure_filter, button_calculate_curve}) column->addWidget(b);
    text_box_filter = new QTextEdit(this);
    text_box_filter->setReadOnly(true);
    text_box_filter->setPlainText(QStringLiteral("Information:"));
    // Stretch 1 makes the information box take all spare height, so the buttons keep their size
    // and the export button stays at the bottom.
    column->addWidget(text_box_filter, 1);
    button_export_csv = make_button(QStringLiteral("Export CSV"), this);
    column->addWidget(button_export_csv);
}

}  // namespace q58::app::ui
