/*
 * Shows the loaded distribution's numbers in a QTableView backed by IntensityTableModel, a
 * read-only model over one IntensityTable. TableTab builds a zero-filled table first. Each later
 * change, a new distribution or a new quantity in the combo box, builds a complete new view and
 * model. That view takes the old one's place in the frame's grid only after intensity_table has
 * succeeded. An event filter on the frame spreads the columns over its width after each resize,
 * and headers_ follows the current model's headers.
 */
#include "visualiser/ui/table_tab.hpp"

#include <spdlog/spdlog.h>

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <algorithm>

#include "foundations/formats/number_text.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;

IntensityTableModel::IntensityTableModel(IntensityTable table, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)) {
    for (const auto& h : table_.headers) headers_ << QString::fromStdString(h);
}

int IntensityTableModel::rowCount(const QModelIndex& parent) const {
    // The model is flat, so child indices have no rows; there is one row per γ angle.
    return parent.isValid() ? 0 : int(table_.gamma.size());
}

int IntensityTableModel::columnCount(const QModelIndex& parent) const {
    // The extra column is column 0, which holds the γ angles.
    return parent.isValid() ? 0 : int(table_.columns.size()) + 1;
}

QVariant IntensityTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto row = std::size_t(index.row());
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole: {
            // Column 0 reads γ, and column c reads columns[c-1] at the same row; for example,
            // column 3, row 10 reads columns[2][10]. Each column is indexed by the γ row, so each
            // must be as long as the γ list.
            const double v = column == 0 ? table_.gamma[row] : table_.columns[std::size_t(column - 1)][row];
            return QString::fromStdString(fnd::repr(v));
        }
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole:
            // Only the γ column is tinted.
            if (column == 0) return QColor("lightblue");
            return {};
        case Qt::ForegroundRole:
            return QColor(Qt::black);
        default:
            return {};
    }
}

QVariant IntensityTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers are given; a section past the stored headers gets none.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return {};
    return headers_[section];
}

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

    // Until a distribution is loaded: five columns of zeros.
    IntensityTable zeros;
    // The placeholder table has one column per header after the first, each with 91 zeros, plus
    // the γ column; with five headers that makes the five columns shown.
    for (const QString& h : app.headers) zeros.headers.push_back(h.toStdString());
    zeros.gamma.assign(91, 0.0);
    zeros.columns.assign(std::size_t(app.headers.size() - 1), std::vector<double>(91, 0.0));
    treview_data = make_table(std::move(zeros));
    grid->addWidget(treview_data, 1, 0);
    // The filter watches the frame itself, so every frame resize reaches on_frame_resize.
    frame->installEventFilter(this);
}

QTableView* TableTab::make_table(IntensityTable table) {
    auto* view = new QTableView(frame_);
    // The model is parented to its view, so deleting the view deletes the model.
    auto* model = new IntensityTableModel(std::move(table), view);
    // headers_ is rebuilt from each new model, so it always matches the table on screen.
    headers_.clear();
    for (const auto& h : model->table().headers) headers_ << QString::fromStdString(h);
    view->setModel(model);
    view->verticalHeader()->setVisible(false);
    view->setFont(fui::ui_font("Arial", 8));
    view->horizontalHeader()->setFont(fui::ui_font("Arial", 10));
    view->horizontalHeader()->setHighlightSections(false);
    view->setShowGrid(true);
    view->setAlternatingRowColors(false);
    view->setStyleSheet(QStringLiteral(
        "QTableView { background-color: #a0a0a0; color: black; gridline-color: #808080; }"
        "QTableView::item:selected { background-color: lightgreen; color: black; }"
        "QHeaderView::section { background-color: black; color: white; border: 0px; }"
        "QScrollBar:vertical { border: 8px solid #a0a0a0; } QScrollBar:horizontal { border: 15px solid #a0a0a0; }"
        "QScrollBar::handle:pressed { background: black; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // With Fixed sections, column widths change only through on_frame_resize.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(view, &QTableView::clicked, this,
            fui::gui_handler([this](const QModelIndex& i) { on_row_click(i.row(), i.column()); }));
    return view;
}

bool TableTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::Resize) on_frame_resize();
    // The event is never consumed, so the frame still handles its own resize.
    return QObject::eventFilter(watched, event);
}

void TableTab::on_frame_resize() {
    if (!treview_data || !treview_data->model()) return;
    const int columns = std::max(1, treview_data->model()->columnCount());
    // For example, a 520 px frame with 5 columns gives (520 − 20) / 5 = 100 px each, while a 300
    // px frame gives 56, which is raised to 60. Using max(1, …) keeps the division away from zero.
    const int width = std::max((frame_->width() - 20) / columns, 60);
    for (int c = 0; c < columns; ++c) treview_data->setColumnWidth(c, width);
}

void TableTab::update_treview() {
    const raport_generator& d = app_.plane_calculation;
    update_treview(app_.max_C, d.tablica_katow_C_unchnge, d.tablica_katow_y_unchnge, d.tablica_swiatlosci_unchnge);
}

void TableTab::update_treview(double max_C, const std::vector<double>& c_angles, const std::vector<double>& gamma,
                              const Rows& table) {
    LoadedDistribution shape;
    const LoadedDistribution& d = app_.plane_calculation;
    shape.tablica_katow_C_unchnge = c_angles;
    shape.tablica_katow_y_unchnge = gamma;
    // The whole-number C marks are reused only when the angles equal the held ones; otherwise they
    // are left empty, so marks are never paired with other angles.
    shape.katy_C_calkowite = c_angles == d.tablica_katow_C_unchnge ? d.katy_C_calkowite : std::vector<bool>{};
    IntensityTable content;
    try {
        content = intensity_table(max_C, shape, table);
    } catch (const std::exception& e) {
        spdlog::error("the intensity table cannot be shown: {}", e.what());
        return;
    }
    QTableView* fresh = make_table(std::move(content));
    // replaceWidget returns the layout item that held the old view; deleting it frees that item,
    // while the old view itself is hidden and deleted later together with its model.
    if (auto* grid = qobject_cast<QGridLayout*>(frame_->layout())) delete grid->replaceWidget(treview_data, fresh);
    treview_data->hide();
    treview_data->deleteLater();
    treview_data = fresh;
    fresh->show();
    // The new view has no column widths yet, so they are set at once.
    on_frame_resize();

    const QString shown = cheklist_data_table->currentText();
    // The blocker stops the clearing and refilling from running change_table_data, which would
    // rebuild the table again.
    const QSignalBlocker block(cheklist_data_table);
    cheklist_data_table->clear();
    if (d.has_xyz())
        cheklist_data_table->addItems({"I [cd]", "X [-]", "Y [-]", "Z [-]"});
    else
        cheklist_data_table->addItem(QStringLiteral("I [cd]"));
    // The earlier choice is restored by its text; if it is gone, for example X when there is no
    // xyz, findText gives −1 and the box falls back to "I [cd]".
    cheklist_data_table->setCurrentIndex(std::max(0, cheklist_data_table->findText(shown)));
}

void TableTab::change_table_data() {
    const raport_generator& d = app_.plane_calculation;
    const QString text = cheklist_data_table->currentText();
    Rows rows;
    // Any other text, including "I [cd]", shows the intensities; a throw from numeric_rows is only
    // logged and leaves the table as it was.
    try {
        if (text == QStringLiteral("X [-]"))
            rows = numeric_rows(d.tablica_X_unchnge, "X");
        else if (text == QStringLiteral("Y [-]"))
            rows = numeric_rows(d.tablica_Y_unchnge, "Y");
        else if (text == QStringLiteral("Z [-]"))
            rows = numeric_rows(d.tablica_Z_unchnge, "Z");
        else
            rows = d.tablica_swiatlosci_unchnge;
    } catch (const std::exception& e) {
        spdlog::error("the {} table cannot be shown: {}", text.toStdString(), e.what());
        return;
    }
    update_treview(app_.max_C, d.tablica_katow_C_unchnge, d.tablica_katow_y_unchnge, rows);
}

void TableTab::on_row_click(int row, int) {
    // The column is ignored: the old selection is cleared and the clicked row is selected whole.
    treview_data->clearSelection();
    treview_data->selectRow(row);
}

}  // namespace q58::visualiser::ui
