#pragma once
// The 360 LID tab: a lower and an upper half-space distribution, each loaded from its own IES
// file, merged into one distribution over the whole sphere.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <thread>

#include "foundations/ui/charts/chart_figure.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "visualiser/half_space_merge.hpp"

namespace q58::visualiser::ui {

class app_raprot;
class InformationWindow;

class Lid360Tab : public QObject {
    Q_OBJECT
public:
    Lid360Tab(app_raprot& app, QFrame* frame);
    ~Lid360Tab() override;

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
    // Asks for the lower (180) or upper (360) half-space file and loads it on a worker behind a
    // progress window; load_half_space_file takes the path. The pane's open icon waits for its load.
    void load_180_ies_file(int half_space = 180);
    void load_half_space_file(int half_space, const QString& path);
    bool loading(int half_space) const { return pane(half_space).loading; }
    foundations::ui::ProgressDialog* load_dialog(int half_space) const { return pane(half_space).dialog; }
    // Merges the two half-spaces when both are loaded; a refusal is shown.
    void do_360_lid_form_two_spaes();
    void scale_lid_360(QPushButton* button);
    void rotate_lid_360_left();
    void rotate_lid_360_right();
    // Asks for a file name and writes the last merge; save_lid_360_to takes the typed name.
    void save_lid_360();
    bool save_lid_360_to(const QString& typed_name);
    InformationWindow* show_lid_360_info(const QString& text);

    // The C angle each chart was last drawn for, and whether it shows its placeholder.
    struct ChartState {
        bool placeholder = true;
        double c = 0;
    };
    const ChartState& chart_state(const foundations::ui::Figure* figure) const {
        return figure == fig_polar_180 ? state_180_ : figure == fig_polar_360 ? state_360_ : state_all_;
    }

signals:
    // A half-space load has ended, with or without success.
    void half_space_loaded(int half_space, bool ok);

private:
    struct Pane {
        QLineEdit* entry = nullptr;
        QPushButton* button = nullptr;
        foundations::ui::Figure* figure = nullptr;
        QPointer<foundations::ui::ProgressDialog> dialog;
        bool loading = false;
        std::jthread worker;
    };
    Pane& pane(int half_space) { return half_space == 360 ? upper_ : lower_; }
    const Pane& pane(int half_space) const { return half_space == 360 ? upper_ : lower_; }
    LidTableSet& half_space_set(int half_space);
    ChartState& state_of(const foundations::ui::Figure* figure) {
        return figure == fig_polar_180 ? state_180_ : figure == fig_polar_360 ? state_360_ : state_all_;
    }
    void load_progress(int half_space, int step, double value);
    void load_failed(int half_space, const QString& message);
    void publish_half_space(int half_space, std::shared_ptr<HalfSpaceLoad> load);
    void draw_chart(foundations::ui::Figure* figure, const LidTableSet& set);
    void draw_placeholder(foundations::ui::Figure* figure, double from_deg, double to_deg);

    QFrame* half_space_panel(QFrame* frame, const QString& text, int half_space, QLineEdit*& entry,
                             QPushButton*& button);
    QFrame* merge_panel(QFrame* frame);

    app_raprot& app_;
    Pane lower_, upper_;
    ChartState state_180_, state_360_, state_all_;
};

}  // namespace q58::visualiser::ui
