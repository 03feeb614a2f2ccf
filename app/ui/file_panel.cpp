/*
 * Builds the File mode's panel as a single column: the three file buttons at the top, then a
 * stretch, then the report button pinned to the bottom, which is created only when the report is
 * available. The caller connects the buttons through the public pointers.
 */
#include "app/ui/file_panel.hpp"

#include <QVBoxLayout>

#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

FilePanel::FilePanel(QWidget* parent, bool report_available) : QFrame(parent) {
    setObjectName(QStringLiteral("frame7_left_file"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    button_load = make_button(QStringLiteral("Load"), this);
    button_save = make_button(QStringLiteral("Save"), this);
    button_export_csv = make_button(QStringLiteral("Export CSV"), this);
    for (auto* b : {button_load, button_save, button_export_csv}) column->addWidget(b);
    column->addStretch(1);
    // Without the report, button_generate_report stays null, so any code that connects it has to
    // check for null first.
    if (report_available) {
        button_generate_report = make_button(QStringLiteral("Generate Report"), this);
        button_generate_report->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; }")
                .arg(fui::css_color("grey20"), fui::css_color("grey50")));
        column->addWidget(button_generate_report);
    }
}

}  // namespace q58::app::ui
