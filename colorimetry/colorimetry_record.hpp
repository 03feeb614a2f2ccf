#pragma once
// The record of the complete colorimetric evaluation of one spectrum.
#include <array>
#include <optional>
#include <string>

#include "colorimetry/colorimetry_functions.hpp"

namespace q58::colorimetry {

class Colorimetry {
public:
    explicit Colorimetry(std::string description = "Temporary measurement");

    // Every field but the description back to empty.
    void clear_variables();

    // Fills the record from the spectrum over (λ1, λ2, step): X..Z, S, L..bn, x, y, u, v, Duv,
    // peak, dominant, CCT, Ra and Rn. With both `x` and `y` given, the tristimulus values come
    // from them (Y = 100); the colour rendering indices still come from the spectrum.
    // The evaluation is made into a fresh record that replaces this one only when it succeeds:
    // on an error (refused grid, short spectrum, y = 0) the record keeps its previous values.
    void calculate(const SPDTable& SPD, GridNumber lambda1 = 380, GridNumber lambda2 = 780, GridNumber step = 1,
                   bool printing = false, std::optional<double> x = std::nullopt,
                   std::optional<double> y = std::nullopt);

    // The record on the console: "Colorimetry results" and one line per shown field.
    void presentation() const;

    std::string description;
    std::optional<SPDTable> SPD;
    std::optional<double> X, Y, Z;
    std::optional<double> x, y;
    std::optional<double> u, v;
    std::optional<double> Duv;
    std::optional<double> CCT;
    std::optional<double> Ra;
    std::optional<std::array<double, 14>> Rn;
    std::optional<double> L, a, b;
    std::optional<double> an, bn;
    std::optional<double> S;
    std::optional<double> dominant;
    std::optional<double> peak;
};

struct ColorimetrySummary {
    double X, Y, Z, x, y, u, v;
    std::optional<double> CCT;
};

// X, Y, Z, x, y, u, v and CCT of a spectrum without a record. The colour-matching table argument
// takes no part (the CIE 1931 2° functions are always used). Throws ColorimetryError for a refused
// grid.
ColorimetrySummary calculate_colorimetry(const SPDTable& SPD, const ConstTable& CMF, GridNumber lambda1 = 380,
                                         GridNumber lambda2 = 780, GridNumber my_step = 1, bool printing = false);

}  // namespace q58::colorimetry
