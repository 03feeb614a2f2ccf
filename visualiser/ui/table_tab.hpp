#pragma once
// The Table tab: the intensity table of the loaded distribution and its data selector.
#include <QAbstractTableModel>
#include <QComboBox>
#include <QFrame>
#include <QStringList>
#include <QTableView>
#include <vector>

#include "visualiser/view_geometry.hpp"

namespace q58::visualiser::ui {

class app_raprot;

// The numbers of the Table tab: a γ column, then one column per C plane, each value in its
// shortest decimal form.
class IntensityTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    IntensityTableModel(IntensityTable table, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const IntensityTable& table() const { return table_; }

private:
    IntensityTable table_;
    QStringList headers_;
};

class TableTab : public QObject {
    Q_OBJECT
public:
    TableTab(app_raprot& app, QFrame* frame);

    QComboBox* cheklist_data_table = nullptr;  // "I [cd]", "X [-]", "Y [-]", "Z [-]"
    QTableView* treview_data = nullptr;

    // Rebuilds the table of the loaded distribution's intensities.
    void update_treview();
    // Rebuilds the table of `table` (rows per C angle) for the planes not above `max_C`. The new
    // table takes the old one's place only once it is built: rows that do not fit the γ angles
    // leave the old table.
    void update_treview(double max_C, const std::vector<double>& c_angles, const std::vector<double>& gamma,
                        const Rows& table);
    // Shows the quantity chosen in the combo box: intensities, or the X, Y or Z rows.
    void change_table_data();
    // A click in a cell selects its whole row.
    void on_row_click(int row, int column);
    // Columns share the frame's width, each at least 60 px.
    void on_frame_resize();
    const QStringList& headers() const { return headers_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* make_table(IntensityTable table);

    app_raprot& app_;
    QFrame* frame_;
    QStringList headers_;
};

}  // namespace q58::visualiser::ui
