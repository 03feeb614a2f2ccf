#pragma once
// The 360 LID tab: a lower and an upper half-space distribution, each loaded from its own IES
// file, merged into one distribution over the whole sphere.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::visualiser::ui {

class app_raprot;

class Lid360Tab : public QObject {
    Q_OBJECT
public:
    Lid360Tab(app_raprot& app, QFrame* frame);

    QComboBox* cheklist_C_all = nullptr;
    QPushButton* button_load_180 = nullptr;
    QLineEdit* entry_file_180 = nullptr;
    QPushButton* button_load_360 = nullptr;
    QLineEdit* entry_file_360 = nullptr;
    QPushButton* button_merge = nullptr;
    QPushButton* button_scale_lid_all = nullptr;
    QPushButton* button_rotate_left = nullptr;
    QLineEdit* entry_krok = nullptr;
    QPushButton* button_rotate_right = nullptr;
    QPushButton* button_save_lid_360 = nullptr;
    foundations::ui::Figure* fig_polar_180 = nullptr;
    foundations::ui::Figure* fig_polar_360 = nullptr;
    foundations::ui::Figure* fig_polar_all = nullptr;

    // Handlers of the tab's controls.
    void change_C_all_to_draw();
    void load_180_ies_file(int half_space);
    void do_360_lid_form_two_spaes();
    void scale_lid_360(QPushButton* button);
    void rotate_lid_360_left();
    void rotate_lid_360_right();
    void save_lid_360();

private:
    QFrame* half_space_panel(QFrame* frame, const QString& text, int half_space, QLineEdit*& entry,
                             QPushButton*& button);
    QFrame* merge_panel(QFrame* frame);

    app_raprot& app_;
};

}  // namespace q58::visualiser::ui
