#include "visualiser/ui/table_tab.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <algorithm>

#include "foundations/ui/appearance.hpp"
#include "visualiser/ui/app_raprot.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

TableTab::TableTab(app_raprot& app, QFrame* frame) : QObject(frame), app_(app), frame_(frame) {
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(5, 0, 5, 30);
    grid->setVerticalSpacing(5);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    cheklist_data_table = new QComboBox(frame);
    cheklist_data_table->addItems({"I [cd]", "X [-]", "Y [-]", "Z [-]"});
    cheklist_data_table->setFixedSize(100, 35);
    grid->addWidget(cheklist_data_table, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    connect(cheklist_data_table, &QComboBox::currentIndexChanged, this, [this] { change_table_data(); });

    treview_data = new QTableWidget(91, int(app.headers.size()), frame);
    treview_data->setHorizontalHeaderLabels(app.headers);
    treview_data->verticalHeader()->setVisible(false);
    for (int r = 0; r < treview_data->rowCount(); ++r)
        for (int c = 0; c < treview_data->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(QStringLiteral("0.0"));
            item->setTextAlignment(Qt::AlignCenter);
            if (c == 0) {
                item->setBackground(QColor("lightblue"));
                item->setForeground(Qt::black);
            }
            treview_data->setItem(r, c, item);
        }
    QFont cell_font(fui::ui_font("Arial", 8));
    treview_data->setFont(cell_font);
    treview_data->horizontalHeader()->setFont(fui::ui_font("Arial", 10));
    treview_data->setShowGrid(true);
    treview_data->setStyleSheet(
        QStringLiteral("QTableWidget { background-color: #a0a0a0; color: black; gridline-color: #808080; }"
                       "QTableWidget::item:selected { background-color: lightgreen; color: black; }"
                       "QHeaderView::section { background-color: black; color: white; border: 0px; }"
                       "QScrollBar:vertical:hover { background: black; } QScrollBar { border: 8px; }"));
    treview_data->setSelectionMode(QAbstractItemView::SingleSelection);
    treview_data->setSelectionBehavior(QAbstractItemView::SelectItems);
    treview_data->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treview_data->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < treview_data->columnCount(); ++c) treview_data->setColumnWidth(c, 60);
    grid->addWidget(treview_data, 1, 0);
    connect(treview_data, &QTableWidget::cellClicked, this, [this](int r, int c) { on_row_click(r, c); });
    frame->installEventFilter(this);
}

bool TableTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::Resize) on_frame_resize();
    return QObject::eventFilter(watched, event);
}

void TableTab::on_frame_resize() {
    const int columns = std::max(1, treview_data->columnCount());
    const int width = std::max(std::max(frame_->width() / columns, 20), 60);
    for (int c = 0; c < treview_data->columnCount(); ++c) treview_data->setColumnWidth(c, width);
}

// The table view of the loaded distribution fills these; until then the table keeps its zeros.
void TableTab::update_treview() {}
void TableTab::change_table_data() {}
void TableTab::on_row_click(int, int) {}

}  // namespace q58::visualiser::ui
