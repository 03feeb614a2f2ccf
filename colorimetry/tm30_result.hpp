#pragma once
// The result of one TM-30-18 colour rendition evaluation and the sizes that shape it.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace q58::colorimetry {

inline constexpr std::size_t TM30_SAMPLE_COUNT = 99;  // colour evaluation samples CES1..CES99
inline constexpr std::size_t TM30_BIN_COUNT = 16;     // hue bins of 22.5 degrees
inline constexpr std::size_t TM30_GRID_SIZE = 401;    // 380..780 nm at 1 nm

using Tm30BinValues = std::array<double, TM30_BIN_COUNT>;
using Tm30SampleValues = std::array<double, TM30_SAMPLE_COUNT>;
using Tm30SampleColors = std::array<std::string, TM30_SAMPLE_COUNT>;
using Tm30Spectrum = std::array<double, TM30_GRID_SIZE>;

// Everything one evaluation yields. Bin arrays run from bin 1 (index 0) to bin 16; an empty
// bin (no sample whose reference hue falls in it) holds NaN in every bin array. Fixed-size
// arrays keep a reused result free of allocations (the colour texts fit the small-string
// buffer).
struct TM30Result {
    // Fidelity and gamut indices, whole numbers; empty when they cannot be computed (a hue
    // bin without samples leaves no gamut polygon, a non-finite value has no index).
    std::optional<int> Rf;
    std::optional<int> Rg;

    double CCT_test = 0.0;              // K: isotherm method, else the cubic approximation
    std::optional<double> Duv_test;     // empty when the point lies outside the Duv gates
    double x_test = 0.0, y_test = 0.0;  // CIE 1931 2 degree
    double u_test = 0.0, v_test = 0.0;  // CIE 1960 UCS
    double LER_test = 0.0;              // lm/W

    Tm30SampleValues fidelity_vals{};  // Rf,i of CES1..CES99, not rounded
    Tm30SampleColors test_colors_hex;  // "#rrggbb" display colour of CES1..CES99

    Tm30BinValues Rcsbin{};                      // local chroma shift, whole percent
    Tm30BinValues Rhsbin{};                      // local hue shift, two decimals
    Tm30BinValues Rfbin{};                       // local fidelity, not rounded
    Tm30BinValues path_x_ref{}, path_y_ref{};    // vector graphic: bin centres on the unit circle
    Tm30BinValues path_x_test{}, path_y_test{};  // the same moved by the relative mean a', b' shift

    Tm30Spectrum SPD_test{};  // test spectrum normalised to sum(S * ybar10) = 100
    Tm30Spectrum SPD_ref{};   // reference spectrum, normalised the same way
    Tm30Spectrum WV_BASE{};   // 380, 381, ..., 780
};

}  // namespace q58::colorimetry
