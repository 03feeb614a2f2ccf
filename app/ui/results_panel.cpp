/*
 * Builds the results region: a centred bold heading over the results table view, which takes the
 * remaining height, with a controller joining the panel's own model to that view. The heading
 * starts at 380–780 nm; show_range rewrites it, and start_with_layout hands the layout file to the
 * controller.
 */
#include "app/ui/results_panel.hpp"

#include <QVBoxLayout>

#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

ResultsPanel::ResultsPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FRAME_5"));
    setStyleSheet(QStringLiteral("QFrame#FRAME_5 { background-color: %1; border-radius: 10px; border: 1px solid %2; }")
                      .arg(fui::dark::frame.name(), fui::css_color("grey20")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 6);
    column->setSpacing(2);
    lable_main_5 = make_label(QString(), this, 13, true);
    lable_main_5->setAlignment(Qt::AlignCenter);
    column->addWidget(lable_main_5, 0);
    // Shows the default 380–780 nm range until a caller sets another.
    show_range(380, 780);
    results_view = new colorimetry::ui::ResultsTableView(this);
    column->addWidget(results_view, 1);
    results_controller = new colorimetry::ui::ResultsTableController(results_model, results_view, this);
}

void ResultsPanel::start_with_layout(const std::filesystem::path& layout_file) {
    results_controller->start_with_layout(layout_file);
}

void ResultsPanel::show_range(int min_nm, int max_nm) {
    lable_main_5->setText(QStringLiteral("Parameters in range\n%1nm - %2nm").arg(min_nm).arg(max_nm));
}

}  // namespace q58::app::ui
