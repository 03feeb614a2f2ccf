#pragma once
// The Custom mode's panel (`frame7_left_custom`): the combo `type_measurement_spinbox_custom`
// on top and below it one scrollable sub-panel: stability in time, the LID panel or the
// moving-head panel (the last two from the measurement sequencer, when the program has it).
#include <QComboBox>
#include <QFrame>
#include <QScrollArea>
#include <string>
#include <vector>

#include "app/modes.hpp"

namespace q58::app::ui {

class CustomPanel : public QFrame {
    Q_OBJECT
public:
    CustomPanel(QWidget* parent, const std::vector<std::string>& entries);

    QComboBox* type_measurement_spinbox_custom = nullptr;
    QWidget* frame_measurement_stability = nullptr;
    QWidget* frame_measurement_LID = nullptr;     // null without the sequencer
    QWidget* frame_measurement_LID_MH = nullptr;  // null without the sequencer

    // Puts a sub-panel into its own scroll area (hidden until chosen).
    void add_sub_panel(CustomSubPanel which, QWidget* panel);
    // The place where sub-panels are built (their parent until they are added).
    QWidget* sub_panel_parent() { return this; }

    void show_sub_panel(CustomSubPanel panel);
    CustomSubPanel shown_sub_panel() const { return shown_; }

private:
    QScrollArea* scroll_for(CustomSubPanel panel) const;

    QScrollArea* scroll_stability_ = nullptr;
    QScrollArea* scroll_lid_ = nullptr;
    QScrollArea* scroll_head_ = nullptr;
    CustomSubPanel shown_ = CustomSubPanel::None;
};

}  // namespace q58::app::ui
