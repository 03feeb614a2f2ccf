#pragma once
// The visualiser's model: the loaded distribution in the two forms the views read, and the
// plane below the luminaire on which the illuminance is shown.
#include <string>
#include <vector>

#include "foundations/formats/ies_file.hpp"

namespace q58::visualiser {

// A loaded distribution. The completed form (the `_unchnge` tables: the file's planes completed
// to the whole circle, over the file's γ angles) feeds the table, the Cartesian and polar
// views, the flux, the divergence, the exports and the report; the re-gridded form (C 0..358°
// in 2° steps, γ in 0.05° steps) feeds the 3-D view and the illuminance plane.
struct LoadedDistribution {
    foundations::LampInfoList lamp_info;
    foundations::IesHeaderRows info_wstepne;

    std::vector<double> tablica_katow_C_unchnge;
    // Angles that the two-plane completion added, written without a decimal part ("C45").
    std::vector<bool> katy_C_calkowite;
    std::vector<double> tablica_katow_y_unchnge;
    std::vector<std::vector<double>> tablica_swiatlosci_unchnge;
    // The file's X, Y and Z rows as written, one per completed C angle; empty without them.
    foundations::IesTextRows tablica_X_unchnge, tablica_Y_unchnge, tablica_Z_unchnge;

    std::vector<double> tablica_katow_C;
    std::vector<double> tablica_katow_y;
    std::vector<std::vector<double>> tablica_swiatlosci;
    std::vector<std::vector<double>> tablica_X, tablica_Y, tablica_Z;

    bool loaded() const { return !tablica_swiatlosci_unchnge.empty(); }
    bool has_xyz() const { return !tablica_X_unchnge.empty(); }
    // "C" and the completed angle at `i` as the plane pickers and the table show it.
    std::string c_label(std::size_t i) const;
};

class raport_generator : public LoadedDistribution {
public:
    // The plane below the luminaire: width along x, depth along y and distance Z, in m.
    double plane_W = 4;
    double plane_H = 3;
    double plane_distance = 5;
    // What the Spot tab shows.
    std::string typ_wykresu = "izolinie";
    std::string dane_wykresu = "Y";

    // Puts a newly loaded distribution in place of the held one, whole.
    void replace_distribution(LoadedDistribution distribution) {
        static_cast<LoadedDistribution&>(*this) = std::move(distribution);
    }
    const LoadedDistribution& distribution() const { return *this; }
};

}  // namespace q58::visualiser
