#pragma once
// Charts of the illuminance plane: the Spot tab draws with these, and so do the image export and
// the report when they save the plane's pictures. Each call builds a new figure that the caller
// owns; none shows or saves it.
#include <QString>
#include <string>

#include "foundations/ui/charts/illuminance_charts.hpp"
#include "visualiser/report_generator.hpp"

namespace q58::visualiser::ui {

// The plane's `dane_wykresu` drawn as its `typ_wykresu` (a spot image falls back to the 3-D
// contour chart here). Throws foundations::TriangulationError when the plane has fewer than
// 2 × 2 cells.
foundations::ui::IlluminanceChart rysuj_wykres(const raport_generator& plane, const QString& colour = "black");

// The given quantity ("Y", "x", "y", "CCT") of the plane drawn as the given kind ("izolinie",
// "izolinie_wypelnione", "3D Surface", "Spot"), a spot image in the colour map `cmap`.
foundations::ui::IlluminanceChart rysuj_wykres_typ_wykresu(const raport_generator& plane, const std::string& kind,
                                                           const std::string& quantity,
                                                           const QString& colour = "black",
                                                           const std::string& cmap = "jet");

// Whether the plane's cells can be drawn at all (two columns and two rows at least).
bool plane_drawable(const raport_generator& plane);

}  // namespace q58::visualiser::ui
