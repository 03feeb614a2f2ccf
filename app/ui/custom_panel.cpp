#include "app/ui/custom_panel.hpp"

#include <QVBoxLayout>

#include "app/ui/measure_panel.hpp"
#include "foundations/ui/scrolled_wheel.hpp"

namespace q58::app::ui {

CustomPanel::CustomPanel(QWidget* parent, const std::vector<std::string>& entries) : QFrame(parent) {
    setObjectName(QStringLiteral("frame7_left_custom"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    type_measurement_spinbox_custom = make_combo(this, entries);
    // It chooses the panel below: a wheel turned over it on the way elsewhere changes nothing.
    foundations::ui::wheel_only_with_focus(type_measurement_spinbox_custom);
    // The combo stays at the top; a sub-panel below it takes the rest of the height.
    column->addWidget(type_measurement_spinbox_custom, 0, Qt::AlignTop);
}

void CustomPanel::add_sub_panel(CustomSubPanel which, QWidget* panel) {
    if (!panel) return;
    // Turning the wheel over a scrolled panel scrolls it: no combo box changes on the way.
    foundations::ui::guard_combo_wheel_in_scroll_areas();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(panel);
    scroll->hide();
    switch (which) {
        case CustomSubPanel::Stability:
            frame_measurement_stability = panel;
            scroll_stability_ = scroll;
            break;
        case CustomSubPanel::Lid:
            frame_measurement_LID = panel;
            scroll_lid_ = scroll;
            break;
        case CustomSubPanel::MovingHead:
            frame_measurement_LID_MH = panel;
            scroll_head_ = scroll;
            break;
        case CustomSubPanel::None:
            delete scroll;
            break;
    }
}

QScrollArea* CustomPanel::scroll_for(CustomSubPanel panel) const {
    switch (panel) {
        case CustomSubPanel::Stability:
            return scroll_stability_;
        case CustomSubPanel::Lid:
            return scroll_lid_;
        case CustomSubPanel::MovingHead:
            return scroll_head_;
        case CustomSubPanel::None:
            break;
    }
    return nullptr;
}

void CustomPanel::show_sub_panel(CustomSubPanel panel) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (QScrollArea* old = scroll_for(shown_)) {
        column->removeWidget(old);
        old->hide();
    }
    shown_ = CustomSubPanel::None;
    QScrollArea* next = scroll_for(panel);
    if (!next) return;
    column->insertWidget(1, next, 1);
    next->show();
    shown_ = panel;
}

}  // namespace q58::app::ui
