#pragma once
// "Head Calibration Base": the window in which the operator picks a stored calibrated head
// (or deletes one). Built once, hidden on Select and Close, shown again (reloaded, modal) on
// the next request.
#include <QDialog>
#include <functional>

#include "sequencer/calibrated_heads.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace q58::sequencer::ui {

class CalibrationBrowser : public QDialog {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const CalibratedHeadRecord&)>;
    CalibrationBrowser(QWidget* master, CalibrationDB& store, OnSelect on_select);

    // Reloads the table from the store and shows the window, modal.
    void show_again();
    void reload();

    QTreeWidget* table() const { return table_; }
    QPushButton* select_button() const { return select_; }
    QPushButton* delete_button() const { return delete_; }
    QPushButton* close_button() const { return close_; }

    // Select: hands the chosen record to the callback and hides the window. A record that
    // cannot be used is refused with a message and the window stays open.
    void select_current();
    // Delete: removes the chosen record from the store at once and reloads the table.
    void delete_current();

    // How a refusal is shown; a message box unless replaced (tests).
    std::function<void(const QString& title, const QString& text)> show_message;

private:
    CalibrationDB& store_;
    OnSelect on_select_;
    QTreeWidget* table_ = nullptr;
    QLabel* warning_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* close_ = nullptr;
};

// The text of a record's cell: a text as it is, a number in its shortest form ("540.0", "1"),
// empty for a missing key.
QString record_cell_text(const CalibratedHeadRecord& record, const char* key);

// One source line of the moving-head panel: its source box and its read-only value box.
struct CalibratedSourceLine {
    QComboBox* source = nullptr;
    QLineEdit* entry = nullptr;
};

// The browser's choice reaches the panel: returns the record's PAN and TILT travel and settle
// time (for calibrated_PAN, calibrated_TILT and step_t_cal), and each of the three lines whose
// source box shows "From Calibration" shows its new value. Throws CalibrationRecordError for a
// record without its numbers, changing nothing.
CalibratedValues on_calibration_selected(const CalibratedHeadRecord& record, CalibratedSourceLine pan,
                                         CalibratedSourceLine tilt, CalibratedSourceLine step_t);

}  // namespace q58::sequencer::ui
