/*
 * Builds the C-plane picker and the intensity/XYZ radio pair in row 0 of a grid, refills the
 * picker when the planes change, and reads the chosen plane back as a number. make_plane_controls
 * must run first, since the other two work through the pointers it stores in PlaneControls.
 */
#include "visualiser/ui/plane_controls.hpp"

#include <QRadioButton>
#include <QSignalBlocker>

#include "foundations/formats/number_parse.hpp"

namespace q58::visualiser::ui {

PlaneControls make_plane_controls(QWidget* frame, QGridLayout* grid) {
    PlaneControls c;
    c.picker = new QComboBox(frame);
    c.picker->addItem(QStringLiteral("Select C plane"));
    // The picker starts with only the placeholder entry, so until set_plane_choices runs,
    // chosen_plane sees that text.
    c.picker->setFixedSize(150, 35);
    grid->addWidget(c.picker, 0, 0);
    c.quantity = new QButtonGroup(frame);
    auto* intensity = new QRadioButton(QStringLiteral("I [cd]"), frame);
    auto* xyz = new QRadioButton(QStringLiteral("XYZ [-]"), frame);
    intensity->setChecked(true);
    intensity->setContentsMargins(20, 10, 0, 10);
    c.quantity->addButton(intensity, 1);
    c.quantity->addButton(xyz, 2);
    grid->addWidget(intensity, 0, 1);
    grid->addWidget(xyz, 0, 2);
    return c;
}

void set_plane_choices(PlaneControls& controls, const QStringList& choices) {
    // Both blockers last to the end of the function, so clearing, refilling, reselecting and
    // rechecking emit none of the picker's or the group's signals.
    const QSignalBlocker block_picker(controls.picker);
    const QSignalBlocker block_quantity(controls.quantity);
    controls.picker->clear();
    controls.picker->addItems(choices);
    // Index 1 is the first real plane when the list begins with the placeholder, for example
    // {"Select C plane", "C0", "C90"} selects "C0"; with one entry or none, index 0 stays.
    controls.picker->setCurrentIndex(choices.size() > 1 ? 1 : 0);
    controls.quantity->button(1)->setChecked(true);
}

std::optional<double> chosen_plane(const PlaneControls& controls) {
    const QString text = controls.picker->currentText();
    if (text.isEmpty()) return std::nullopt;
    // mid(1) drops the leading letter, so "C22.5" is parsed as "22.5"; an empty picker returns
    // none before any parsing.
    return foundations::parse_decimal(text.mid(1).toStdString());
}

}  // namespace q58::visualiser::ui
