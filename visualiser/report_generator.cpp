/*
 * Labels completed C planes and builds the illuminance plane of raport_generator.
 * reclculate_wsp_siatki derives a PlaneLayout from the plane's width, depth and distance, then
 * copies its step, luminaire position and zeroed cells into the public fields.
 * caculate_E_bezposrednie rebuilds the layout before every fill, so a changed plane is always
 * picked up.
 */
#include "visualiser/report_generator.hpp"

#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "visualiser/lid_completion.hpp"

namespace q58::visualiser {

std::string LoadedDistribution::c_label(std::size_t i) const {
    // A flag list shorter than the angles counts as not whole, while an index past the angles
    // throws from at().
    const bool whole = i < katy_C_calkowite.size() && katy_C_calkowite[i];
    return c_plane_label(tablica_katow_C_unchnge.at(i), whole);
}

void raport_generator::reclculate_wsp_siatki() {
    layout_ = plane_layout(plane_W, plane_H, plane_distance);
    krok_siatki = layout_.step;
    wsp_oprawy = layout_.luminaire;
    tablica_wsp_siatki_pomieszczenia = plane_cells(layout_);
}

const IlluminanceGrid& raport_generator::caculate_E_bezposrednie() {
    reclculate_wsp_siatki();
    fill_illuminance(tablica_wsp_siatki_pomieszczenia, layout_, distribution());
    return tablica_wsp_siatki_pomieszczenia;
}

std::string raport_generator::plane_value_text(double value, bool entered) {
    // A start value such as 5.0 prints as "5", and the 1e15 bound keeps the cast to int64 exact
    // and in range.
    if (!entered && std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return foundations::repr(static_cast<std::int64_t>(value));
    return foundations::repr(value);
}

}  // namespace q58::visualiser
