/*
 * Builds the "Results" region: a rounded, bordered frame with a bold title over a read-only table
 * of one row whose columns are wavelengths. `show_values` rebuilds every column from scratch on
 * each call. The constructor calls it once for 350–850 nm with empty texts, so the headers are in
 * place before any values arrive.
 */
#include "app/ui/wavelength_table.hpp"

#include <QHeaderView>
#include <QVBoxLayout>

#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

WavelengthTable::WavelengthTable(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FRAME_4"));
    // Naming the object in the selector keeps the frame's border and radius off the title and the
    // table inside it.
    setStyleSheet(QStringLiteral("QFrame#FRAME_4 { background-color: %1; border-radius: 10px; border: 1px solid %2; }")
                      .arg(fui::dark::frame.name(), fui::css_color("grey20")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    column->addWidget(make_label(QStringLiteral("Results"), this, 12, true));
    distribution_tree = new QTableWidget(this);
    distribution_tree->setObjectName(QStringLiteral("distribution_tree"));
    distribution_tree->setRowCount(1);
    distribution_tree->verticalHeader()->hide();
    distribution_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The row of columns is far wider than the region, so the horizontal bar stays; with a single
    // row a vertical bar has nothing to scroll.
    distribution_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    distribution_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    distribution_tree->setStyleSheet(
        QStringLiteral("QTableWidget { background-color: %1; color: white; }").arg(fui::css_color("grey25")));
    column->addWidget(distribution_tree, 1);
    // One row of values: the region keeps its height whatever the window's.
    setFixedHeight(110);

    std::vector<int> nm;
    // 350 to 850 inclusive gives 501 wavelengths, so 502 columns counting the label column.
    for (int w = 350; w <= 850; ++w) nm.push_back(w);
    show_values(nm, std::vector<std::string>(nm.size()));
}

void WavelengthTable::show_values(const std::vector<int>& wavelengths, const std::vector<std::string>& texts) {
    const int n = static_cast<int>(wavelengths.size());
    // `clear` removes the items and header labels but not the counts, so the column count and
    // headers are set again below.
    distribution_tree->clear();
    distribution_tree->setColumnCount(n + 1);
    QStringList headers{QStringLiteral("  Wavelength [nm]")};
    for (int w : wavelengths) headers << QString::number(w);
    distribution_tree->setHorizontalHeaderLabels(headers);
    distribution_tree->setColumnWidth(0, 140);
    distribution_tree->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Value [ ] :")));
    for (int i = 0; i < n; ++i) {
        distribution_tree->setColumnWidth(i + 1, 80);
        // A wavelength without a matching text gets an empty cell; texts beyond the number of
        // wavelengths are ignored.
        const std::string& t = i < static_cast<int>(texts.size()) ? texts[std::size_t(i)] : std::string();
        distribution_tree->setItem(0, i + 1, new QTableWidgetItem(QString::fromStdString(t)));
    }
}

}  // namespace q58::app::ui
