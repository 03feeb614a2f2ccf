#pragma once
// raport_generator (on LoadedDistribution), the visualiser's model: the loaded distribution in
// the two forms the views read, and the plane below the luminaire on which the illuminance is shown.
#include <array>
#include <string>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "foundations/numerics/row_table.hpp"
#include "visualiser/illuminance_plane.hpp"

namespace q58::visualiser {

// A loaded distribution. The completed form (the `_unchnge` tables: the file's planes completed
// to the whole circle, over the file's γ angles) feeds the table, the Cartesian and polar
// views, the flux, the divergence, the exports and the report; the re-gridded form (C 0..358°
// in 2° steps, γ in 0.05° steps) feeds the 3-D view and the illuminance plane; its tables are
// shared by every copy of the distribution, as they are never changed once made.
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
    foundations::RowTable tablica_swiatlosci;
    foundations::RowTable tablica_X, tablica_Y, tablica_Z;

    bool loaded() const { return !tablica_swiatlosci_unchnge.empty(); }
    bool has_xyz() const { return !tablica_X_unchnge.empty(); }
    // "C" and the completed angle at `i` as the plane pickers and the table show it.
    std::string c_label(std::size_t i) const;
};

class raport_generator : public LoadedDistribution {
public:
    raport_generator() { reclculate_wsp_siatki(); }

    // The plane below the luminaire: width along x, depth along y and distance Z, in m. They
    // start as whole numbers ("4", "3", "5") and hold what the operator entered since.
    double plane_W = 4;
    double plane_H = 3;
    double plane_distance = 5;
    bool plane_W_entered = false, plane_H_entered = false, plane_distance_entered = false;
    // The grid step, the luminaire's position [W / 2, H / 2, Z] and the cells.
    double krok_siatki = 0.05;
    std::array<double, 3> wsp_oprawy{};
    IlluminanceGrid tablica_wsp_siatki_pomieszczenia;
    // What the Spot tab shows.
    std::string typ_wykresu = "izolinie";
    std::string dane_wykresu = "Y";

    // Puts a newly loaded distribution in place of the held one, whole.
    void replace_distribution(LoadedDistribution distribution) {
        static_cast<LoadedDistribution&>(*this) = std::move(distribution);
    }
    // Puts new tables in place of the held ones, whole; the header rows and the luminaire data
    // of the loaded file stay.
    void replace_tables(LoadedDistribution tables) {
        tables.lamp_info = std::move(lamp_info);
        tables.info_wstepne = std::move(info_wstepne);
        replace_distribution(std::move(tables));
    }
    const LoadedDistribution& distribution() const { return *this; }

    // Derives the step and the luminaire's position from the plane and makes a grid of zeros.
    void reclculate_wsp_siatki();
    // Rebuilds the grid and fills E, x, y and CCT of every cell from the held distribution.
    const IlluminanceGrid& caculate_E_bezposrednie();
    static double punkt_na_kat(std::array<double, 2> cell, std::array<double, 2> luminaire) {
        return visualiser::punkt_na_kat(cell, luminaire);
    }
    // A plane value as its entry shows it: a start value without a decimal part ("5"), an
    // entered one as the decimal number it is ("5.0", "4.1").
    static std::string plane_value_text(double value, bool entered);
    int grid_columns() const { return layout_.columns; }
    int grid_rows() const { return layout_.rows; }

private:
    PlaneLayout layout_;
};

}  // namespace q58::visualiser
