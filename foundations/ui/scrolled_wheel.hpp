#pragma once
// Combo boxes inside scrolled panels: the mouse wheel turned over a panel scrolls it and
// changes no combo box it passes over. Such a combo box takes the wheel only once it has the
// focus (clicked or tabbed to), and the wheel does not give it the focus.
class QObject;
class QWidget;

namespace q58::foundations::ui {

// Installs the rule for every combo box of the application that lies in a scroll area, now and
// later; once per application (further calls do nothing).
void guard_combo_wheel_in_scroll_areas();

// The combo box lies inside a scroll area (its own drop-down list excluded).
bool in_scroll_area(const QWidget* widget);

}  // namespace q58::foundations::ui
