/*
 * Builds the results panel: a toolbar of fixed-width buttons above a scroll area holding a
 * two-column tree of names and values. render rebuilds every item from the model's visible rows,
 * storing each row's identifier under kUidRole. selected_uids, select and shown_uids use it to map
 * items back to model rows. RowDelegate paints cells from the brushes render sets. The tree's
 * height is fixed to its row count, so the scroll area, not the tree, scrolls.
 */
#include "colorimetry/ui/results_table_view.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundations/ui/appearance.hpp"

namespace q58::colorimetry::ui {

namespace {

using q58::foundations::ui::css_color;
using q58::foundations::ui::named_color;

// The panel background, also used as the fallback cell colour and behind a selected row.
const char* const kBackground = "#0f0f0f";
constexpr int kUidRole = Qt::UserRole + 1;

// Draws a cell in its row's colours, centred; a selected row shows on the table's background
// in grey15 text.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole cell itself from the brushes render set. Selection swaps in the panel
    // background and grey15 text instead of the row's colours.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QColor bg = selected ? QColor(kBackground) : index.data(Qt::BackgroundRole).value<QBrush>().color();
        const QColor fg = selected ? named_color("grey15") : index.data(Qt::ForegroundRole).value<QBrush>().color();
        p->save();
        p->fillRect(option.rect, bg);
        p->setPen(fg);
        p->setFont(option.font);
        p->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Every row is kRowHeight tall, which the fixed tree height in render relies on.
        s.setHeight(ResultsTableView::kRowHeight);
        return s;
    }
};

QPushButton* tool_button(QWidget* parent, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setFixedWidth(40);
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; border-radius: 3px;"
                                    " padding: 2px; }"
                                    "QPushButton:hover { background-color: %3; }")
                         .arg(css_color("grey15"), css_color("grey30"), css_color("grey25")));
    return b;
}

}  // namespace

ResultsTableView::ResultsTableView(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("results_table"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QFrame#results_table { background-color: %1; }").arg(kBackground));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QWidget(this);
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(3, 5, 3, 2);
    tools->setSpacing(0);
    btn_up = tool_button(toolbar, QStringLiteral("▲"));
    btn_down = tool_button(toolbar, QStringLiteral("▼"));
    btn_hide = tool_button(toolbar, QStringLiteral("Hid"));
    btn_visibility = tool_button(toolbar, QStringLiteral("👁"));
    btn_reset = tool_button(toolbar, QStringLiteral("Reset"));
    btn_save = tool_button(toolbar, QStringLiteral("Save"));
    btn_load = tool_button(toolbar, QStringLiteral("Load"));
    // Save and Load exist so the controller can connect them, but they are hidden and never added
    // to the toolbar layout.
    btn_save->hide();
    btn_load->hide();
    tools->addWidget(btn_up);
    tools->addSpacing(2);
    tools->addWidget(btn_down);
    tools->addSpacing(5);
    tools->addWidget(btn_hide);
    tools->addSpacing(5);
    tools->addWidget(btn_visibility);
    // The stretch pushes Reset to the right edge.
    tools->addStretch(1);
    tools->addWidget(btn_reset);
    layout->addWidget(toolbar);

    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background-color: %1; }").arg(kBackground));
    // Created without a parent; setWidget below hands it to the scroll area.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("results_holder"));
    holder->setStyleSheet(QStringLiteral("QWidget#results_holder { background-color: %1; }").arg(kBackground));
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(2, 2, 2, 2);

    tree = new QTreeWidget(holder);
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The tree's scroll bars are off because render sizes the tree to all shown rows and the outer
    // scroll area scrolls.
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setFont(q58::foundations::ui::ui_font("Roboto", 12));
    tree->setItemDelegate(new RowDelegate(tree));
    tree->setStyleSheet(
        QStringLiteral("QTreeWidget { background-color: %1; color: white; border: none; }").arg(kBackground));
    // The name column is fixed at 100 pixels and the value column takes the rest; the minimum
    // width of 250 leaves the value column at least 150.
    tree->header()->setMinimumSectionSize(100);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    tree->header()->resizeSection(0, 100);
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    tree->setMinimumWidth(100 + 150);
    holder_layout->addWidget(tree);
    // The stretch keeps the tree at the top when the panel is taller than the rows.
    holder_layout->addStretch(1);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);
}

void ResultsTableView::render(ResultsTableModel& model, bool preserve_selection) {
    // Clears the model's changed flag because the view now matches it. The selection is read
    // before clear(), which deletes every item.
    model.changed = false;
    const auto keep = preserve_selection ? selected_uids() : std::vector<std::string>{};
    tree->clear();
    int shown = 0;
    for (const auto& row : model.rows) {
        if (!row.visible) continue;
        auto* item = new QTreeWidgetItem(tree);
        // Only column 1 of the model is shown; a row without it shows an empty value.
        const CellValue* v = row.value(1);
        item->setText(0, QString::fromStdString(row.name));
        item->setText(1, v ? QString::fromStdString(cell_text(*v)) : QString());
        item->setData(0, kUidRole, QString::fromStdString(row.uid));
        const QColor bg = named_color(QString::fromStdString(row.bg_color));
        const QColor fg = named_color(QString::fromStdString(row.text_color));
        for (int c = 0; c < 2; ++c) {
            // Colour names that named_color cannot resolve fall back to the panel background and
            // white text.
            item->setBackground(c, bg.isValid() ? bg : QColor(kBackground));
            item->setForeground(c, fg.isValid() ? fg : QColor(Qt::white));
            item->setTextAlignment(c, Qt::AlignCenter);
        }
        ++shown;
    }
    // With 28 shown rows the height is 28 × kRowHeight plus twice the frame width. max keeps one
    // row's height when every row is hidden.
    tree->setFixedHeight(std::max(1, shown) * kRowHeight + 2 * tree->frameWidth());
    // Kept identifiers whose rows are now hidden find no item and stay unselected.
    if (!keep.empty()) select(keep);
}

std::vector<std::string> ResultsTableView::selected_uids() const {
    std::vector<std::string> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const auto* item = tree->topLevelItem(i);
        if (item->isSelected()) out.push_back(item->data(0, kUidRole).toString().toStdString());
    }
    return out;
}

void ResultsTableView::select(const std::vector<std::string>& uids) {
    // The old selection is cleared first, so only the listed rows end up selected; unknown
    // identifiers are ignored.
    tree->clearSelection();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        auto* item = tree->topLevelItem(i);
        const std::string uid = item->data(0, kUidRole).toString().toStdString();
        if (std::find(uids.begin(), uids.end(), uid) != uids.end()) item->setSelected(true);
    }
}

std::vector<std::string> ResultsTableView::shown_uids() const {
    std::vector<std::string> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out.push_back(tree->topLevelItem(i)->data(0, kUidRole).toString().toStdString());
    return out;
}

}  // namespace q58::colorimetry::ui
