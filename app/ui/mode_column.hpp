#pragma once
// The left mode column (`FRAME_7` holding `frame7_left`): at most one of the File, Measure and
// Custom panels is placed in it at a time. Every panel is built once and only placed or removed.
#include <QFrame>

#include "app/ui/custom_panel.hpp"
#include "app/ui/file_panel.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/modes.hpp"

namespace q58::app::ui {

class ModeColumn : public QFrame {
    Q_OBJECT
public:
    explicit ModeColumn(QWidget* parent);

    QFrame* frame7_left = nullptr;
    FilePanel* frame7_left_file = nullptr;
    MeasurePanel* frame7_left_measure = nullptr;
    CustomPanel* frame7_left_custom = nullptr;

    // The panels are made by their builders with frame7_left as parent and handed over here.
    void set_panels(FilePanel* file, MeasurePanel* measure, CustomPanel* custom);

    void remove_panels();
    void place(ModePanel panel);
    ModePanel placed() const { return placed_; }

private:
    ModePanel placed_ = ModePanel::None;
};

}  // namespace q58::app::ui
