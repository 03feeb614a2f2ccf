/*
 * Runs the "Head Calibration Base" window: a six-column table filled from the calibration store, a
 * warning label and Select, Delete and Close buttons. It also holds the helpers that turn a
 * record's values into cell text and put a chosen record into the moving-head panel. reload
 * rebuilds the rows from store_.get_all() in store order, and both select_current and
 * delete_current take the table row as the store index. That is why the window reloads before it
 * is shown again and after every delete. Select checks the record with calibrated_values before
 * handing it on.
 */
#include "sequencer/ui/calibration_browser.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundations/formats/number_text.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::sequencer::ui {

namespace {

// One table column: the record key its cells are read from, its heading, its starting width in
// pixels and the alignment used for both heading and cells.
struct Column {
    const char* key;
    const char* heading;
    int width;
    Qt::Alignment align;
};

// The order here is the table's column order; the header setup and reload both index this array by
// position.
constexpr Column kColumns[] = {
    {"filename", "GDTF File Name", 150, Qt::AlignLeft | Qt::AlignVCenter},
    {"fixture_name", "Fixture Name", 150, Qt::AlignLeft | Qt::AlignVCenter},
    {"datetime", "Date", 140, Qt::AlignCenter},
    {"pan_range", "PAN Range", 100, Qt::AlignCenter},
    {"tilt_range", "TILT Range", 100, Qt::AlignCenter},
    {"step_t", "Step t [s]", 80, Qt::AlignCenter},
};

}  // namespace

// A record that is not an object, or lacks the key, gives an empty cell. Booleans and null become
// "True", "False" and "None".
QString record_cell_text(const CalibratedHeadRecord& record, const char* key) {
    if (!record.is_object() || !record.contains(key)) return {};
    const auto& v = record.at(key);
    switch (v.type()) {
        case CalibratedHeadRecord::value_t::string:
            return QString::fromStdString(v.get<std::string>());
        case CalibratedHeadRecord::value_t::number_integer:
            return QString::number(v.get<std::int64_t>());
        case CalibratedHeadRecord::value_t::number_unsigned:
            return QString::number(v.get<std::uint64_t>());
        case CalibratedHeadRecord::value_t::number_float:
            // foundations::repr gives the float form, so a travel stored as the float 540 shows
            // "540.0", while the integer 1 shows "1".
            return QString::fromStdString(foundations::repr(v.get<double>()));
        case CalibratedHeadRecord::value_t::boolean:
            return v.get<bool>() ? "True" : "False";
        case CalibratedHeadRecord::value_t::null:
            return "None";
        // Arrays and nested objects land here and show as their serialized text.
        default:
            return QString::fromStdString(v.dump());
    }
}

CalibratedValues on_calibration_selected(const CalibratedHeadRecord& record, CalibratedSourceLine pan,
                                         CalibratedSourceLine tilt, CalibratedSourceLine step_t) {
    // This runs before any box is touched, so a record without its numbers throws here and leaves
    // every box as it was.
    const CalibratedValues values = calibrated_values(record);
    const std::pair<CalibratedSourceLine, const char*> lines[] = {
        {pan, "pan_range"}, {tilt, "tilt_range"}, {step_t, "step_t"}};
    for (const auto& [line, key] : lines) {
        // A line missing either widget, or whose source box shows any other text, keeps its
        // current value.
        if (!line.source || !line.entry || line.source->currentText() != "From Calibration") continue;
        // A read-only box is written by the program only: enabled for the change, then not again.
        line.entry->setEnabled(true);
        // The box shows the record's own cell text for the key, not the number returned in values.
        line.entry->setText(record_cell_text(record, key));
        line.entry->setEnabled(false);
    }
    return values;
}

CalibrationBrowser::CalibrationBrowser(QWidget* master, CalibrationDB& store, OnSelect on_select)
    : QDialog(master), store_(store), on_select_(std::move(on_select)) {
    setWindowTitle("Head Calibration Base");
    resize(900, 530);
    setWindowModality(Qt::ApplicationModal);
    // A public member, so a caller can swap the message box for another way of showing refusals.
    show_message = [this](const QString& title, const QString& text) { QMessageBox::warning(this, title, text); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    table_ = new QTreeWidget(this);
    table_->setColumnCount(static_cast<int>(std::size(kColumns)));
    table_->setRootIsDecorated(false);
    table_->setItemsExpandable(false);
    table_->setUniformRowHeights(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->header()->setStretchLastSection(false);
    QStringList headings;
    for (const Column& c : kColumns) headings << c.heading;
    table_->setHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        table_->setColumnWidth(i, kColumns[i].width);
        table_->headerItem()->setTextAlignment(i, kColumns[i].align);
    }
    // A double-click on a row takes the same path as the Select button.
    connect(table_, &QTreeWidget::itemDoubleClicked, this, foundations::ui::gui_handler([this] { select_current(); }));
    layout->addWidget(table_, 1);

    warning_ = new QLabel(this);
    warning_->setWordWrap(true);
    // The label stays hidden until reload finds a non-empty load warning in the store.
    warning_->setStyleSheet(QString("color: %1;").arg(foundations::ui::css_color("orange")));
    warning_->setVisible(false);
    layout->addWidget(warning_);

    auto* buttons = new QHBoxLayout();
    select_ = new QPushButton("Select", this);
    delete_ = new QPushButton("Delete", this);
    delete_->setStyleSheet(QString("QPushButton { background-color: %1; } QPushButton:hover { background-color: %2; }")
                               .arg(foundations::ui::css_color("red"), foundations::ui::css_color("darkred")));
    close_ = new QPushButton("Close", this);
    for (QPushButton* b : {select_, delete_, close_}) {
        // With auto-default off, no button becomes the dialog's default, so Return cannot press
        // Delete or Select.
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
    }
    buttons->addWidget(select_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(select_, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { select_current(); }));
    connect(delete_, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { delete_current(); }));
    // Close only hides the window; the dialog and its table live on for show_again.
    connect(close_, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { hide(); }));
    reload();
}

void CalibrationBrowser::reload() {
    // clear() removes every row, so after the loop row i always matches records[i].
    table_->clear();
    for (const auto& record : store_.get_all()) {
        auto* item = new QTreeWidgetItem(table_);
        for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
            item->setText(i, record_cell_text(record, kColumns[i].key));
            item->setTextAlignment(i, kColumns[i].align);
        }
    }
    const QString warning = QString::fromStdString(store_.load_warning());
    warning_->setText(warning);
    warning_->setVisible(!warning.isEmpty());
}

void CalibrationBrowser::show_again() {
    // Reloading before show picks up records added or deleted while the window was hidden.
    reload();
    show();
    raise();
    activateWindow();
}

void CalibrationBrowser::select_current() {
    // indexOfTopLevelItem gives -1 when there is no current item, and the || stops before
    // dereferencing it.
    const int row = table_->indexOfTopLevelItem(table_->currentItem());
    // A current row that is not selected is ignored, so a cleared selection cannot act on it.
    if (row < 0 || !table_->currentItem()->isSelected()) return;
    const auto& records = store_.get_all();
    // This guards against a store that has shrunk since the last reload.
    if (row >= static_cast<int>(records.size())) return;
    // The record is copied by value, so the callback gets it even if the store changes afterwards.
    const CalibratedHeadRecord record = records[static_cast<std::size_t>(row)];
    try {
        // The result is discarded: the call only checks that the record has its numbers.
        calibrated_values(record);
    } catch (const CalibrationRecordError& e) {
        show_message(windowTitle(), e.what());
        return;
    }
    // The window hides only after the callback returns and only when the check passed.
    if (on_select_) on_select_(record);
    hide();
}

void CalibrationBrowser::delete_current() {
    const int row = table_->indexOfTopLevelItem(table_->currentItem());
    if (row < 0 || !table_->currentItem()->isSelected()) return;
    try {
        store_.delete_record_by_index(row);
    } catch (const std::exception& e) {
        show_message(windowTitle(), QString("The record could not be deleted: ") + e.what());
    }
    // The reload runs after a failed delete too, so the table always matches the store.
    reload();
}

}  // namespace q58::sequencer::ui
