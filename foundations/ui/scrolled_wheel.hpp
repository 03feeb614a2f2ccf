#pragma once
// Combo boxes inside scrolled panels: the mouse wheel turned over a panel scrolls it and
// changes no combo box it passes over. Such a combo box takes the wheel only once it has the
// focus (clicked or tabbed to), and the wheel does not give it the focus. A combo box that
// chooses what a whole region shows keeps the same rule wherever it stands.
class QComboBox;
class QObject;
class QWidget;

namespace q58::foundations::ui {

// Installs the rule for every combo box of the application that lies in a scroll area, now and
// later; once per application (further calls do nothing).
void guard_combo_wheel_in_scroll_areas();

// The combo box lies inside a scroll area (its own drop-down list excluded).
bool in_scroll_area(const QWidget* widget);

// The same rule for `combo`, wherever it stands (the rule is installed when missing).
void wheel_only_with_focus(QComboBox* combo);

}  // namespace q58::foundations::ui
