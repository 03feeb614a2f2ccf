/*
 * Holds the left mode column: a transparent outer frame wrapping `frame7_left`, whose vertical
 * layout holds whichever mode panel is placed. set_panels must run before remove_panels or place,
 * since both use the stored panel pointers. place first removes every panel, then adds and shows
 * the chosen one and records it in `placed_`.
 */
#include "app/ui/mode_column.hpp"

#include <QVBoxLayout>

#include "app/ui/ui_helpers.hpp"

namespace q58::app::ui {

ModeColumn::ModeColumn(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FRAME_7"));
    setStyleSheet(QStringLiteral("QFrame#FRAME_7 { background-color: transparent; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frame7_left = region_frame(this, QStringLiteral("frame7_left"), QStringLiteral("grey10"), true);
    auto* column = new QVBoxLayout(frame7_left);
    column->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(frame7_left);
}

void ModeColumn::set_panels(FilePanel* file, MeasurePanel* measure, CustomPanel* custom) {
    frame7_left_file = file;
    frame7_left_measure = measure;
    frame7_left_custom = custom;
    // Each panel starts hidden and outside the layout until place adds it.
    for (QWidget* w : std::initializer_list<QWidget*>{file, measure, custom}) w->hide();
}

void ModeColumn::remove_panels() {
    for (QWidget* w : std::initializer_list<QWidget*>{frame7_left_file, frame7_left_measure, frame7_left_custom}) {
        frame7_left->layout()->removeWidget(w);
        w->hide();
    }
    placed_ = ModePanel::None;
}

void ModeColumn::place(ModePanel panel) {
    remove_panels();
    // Any value other than the three panels, such as ModePanel::None, gives null, which leaves the
    // column empty with `placed_` at None.
    QWidget* w = panel == ModePanel::File      ? static_cast<QWidget*>(frame7_left_file)
                 : panel == ModePanel::Measure ? static_cast<QWidget*>(frame7_left_measure)
                 : panel == ModePanel::Custom  ? static_cast<QWidget*>(frame7_left_custom)
                                               : nullptr;
    if (!w) return;
    frame7_left->layout()->addWidget(w);
    w->show();
    placed_ = panel;
}

}  // namespace q58::app::ui
