#pragma once
// The constant data of the colour engine: CIE observers, illuminants, daylight components, test
// colour samples, TM-30 colour evaluation samples, the isotherm table and the spectral locus.
// Built into the program from the CSV files in colorimetry/data; never modified at run time.
#include <array>
#include <cstdint>
#include <string_view>

#include "colorimetry/table.hpp"

namespace q58::colorimetry {

inline constexpr std::array<int, 4> LEGAL_SPD_LAMBDA_STEPS{1, 2, 5, 10};

namespace detail {
template <std::size_t N>
constexpr std::array<std::uint16_t, N> wavelength_range(std::uint16_t first, std::uint16_t step) {
    std::array<std::uint16_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint16_t>(first + i * step);
    return out;
}
}  // namespace detail

inline constexpr std::array<std::uint16_t, 401> WAVELENGTHS_380_780_STEP_1 = detail::wavelength_range<401>(380, 1);
inline constexpr std::array<std::uint16_t, 81> WAVELENGTHS_380_780_STEP_5 = detail::wavelength_range<81>(380, 5);

// 401 x 4 [nm, x̄, ȳ, z̄], CIE 1931 2° observer; 471 x 4 over 360–830 nm.
extern const ConstTable CMF_2DEG_380_780_1NM;
extern const ConstTable CMF_2DEG_360_830_1NM;
// CIE 1964 10° observer, same layouts.
extern const ConstTable CMF_10DEG_380_780_1NM;
extern const ConstTable CMF_10DEG_360_830_1NM;
// 401 x 2 [nm, S]: illuminant A (100 at 560 nm), D65 (CIE 1 nm table), F1 relative to 435 nm.
extern const ConstTable STANDARD_ILLUMINANT_A_380_780_1NM;
extern const ConstTable STANDARD_ILLUMINANT_D65_380_780_1NM;
extern const ConstTable STANDARD_ILLUMINANT_F1_380_780_1NM;
// 401 x 4 [nm, S0, S1, S2].
extern const ConstTable DAYLIGHT_S0_S1_S2_380_780_1NM;
// CIE 13.3 test colour samples: 401 x 15 at 1 nm, 95 x 15 as published at 5 nm (360–830 nm).
extern const ConstTable SRF_380_780_1NM;
extern const ConstTable SRF_360_830_5NM;
// 401 x 100 [nm, CES1 .. CES99].
extern const ConstTable TM_30_CES_380_780_1NM;
// 122 x 5 [mired, u, v, a, b], rising mired (129728 K down to 1000 K).
extern const ConstTable QUORVANE_EQUIDISTANT_ISOTERMS;
// 43 x 3 [nm, x, y] of the spectral locus, four decimals.
extern const ConstTable cie_spectral;
// 43 x 2 [x, y]: the closed spectral-locus polygon that point_in_gamut tests against.
extern const ConstTable SPECTRAL_LOCUS_POLYGON;

// Components of published 5 nm and computed tables kept for the tests of the build step.
extern const ConstTable FL1_FL12_380_780_5NM;  // 81 x 13 [nm, FL1 .. FL12], relative
extern const ConstTable D65_300_780_5NM;       // 97 x 2

struct CesRefRgb {
    std::string_view name;
    int R;
    int G;
    int B;
};
extern const std::array<CesRefRgb, 99> CES_REF_RGB;
extern const std::array<std::string_view, 16> TM_30_18_BIN_COLORS;

}  // namespace q58::colorimetry
