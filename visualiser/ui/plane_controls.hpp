#pragma once
// The row of controls above the Polar and Cartesian charts: the C-plane picker and the choice
// between intensity ("I [cd]", 1) and tristimulus values ("XYZ [-]", 2).
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QStringList>
#include <optional>

namespace q58::visualiser::ui {

struct PlaneControls {
    QComboBox* picker = nullptr;
    QButtonGroup* quantity = nullptr;  // ids 1 and 2
};

// Places the picker (150 × 35 px, "Select C plane") and the two radio buttons (intensity
// checked) in row 0 of a tab's content grid.
PlaneControls make_plane_controls(QWidget* frame, QGridLayout* grid);

// Replaces the picker's entries, selects the first plane (or "Select C plane" when there is
// none) and sets the quantity back to intensity, without calling the handlers.
void set_plane_choices(PlaneControls& controls, const QStringList& choices);

// The plane of the picker's entry: the number after its first character ("C22.5" → 22.5); none
// for "Select C plane".
std::optional<double> chosen_plane(const PlaneControls& controls);

}  // namespace q58::visualiser::ui
