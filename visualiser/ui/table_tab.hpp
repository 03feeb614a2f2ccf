#pragma once
// The Table tab: the intensity table of the loaded distribution and its data selector.
#include <QComboBox>
#include <QFrame>
#include <QTableWidget>

namespace q58::visualiser::ui {

class app_raprot;

class TableTab : public QObject {
    Q_OBJECT
public:
    TableTab(app_raprot& app, QFrame* frame);

    QComboBox* cheklist_data_table = nullptr;  // "I [cd]", "X [-]", "Y [-]", "Z [-]"
    QTableWidget* treview_data = nullptr;

    // Rebuilds the table from the loaded distribution.
    void update_treview();
    void change_table_data();
    void on_row_click(int row, int column);
    // Column widths: max(frame width // columns, 20) px, at least 60 px.
    void on_frame_resize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    app_raprot& app_;
    QFrame* frame_;
};

}  // namespace q58::visualiser::ui
