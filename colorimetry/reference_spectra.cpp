/*
 * Builds reference spectra on a legal grid. Planck values come from per-wavelength factors
 * computed once over 380..780 nm at 1 nm. CIE daylight comes from the S0, S1, S2 component rows
 * combined with the M1, M2 weights of a temperature. Grid wavelengths map to those 1 nm rows as λ
 * − 380.
 */
#include "colorimetry/reference_spectra.hpp"

#include <array>
#include <cmath>

#include "colorimetry/console.hpp"
#include "colorimetry/detail.hpp"
#include "colorimetry/errors.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry {

namespace detail {

const PlanckFactors& planck_factors() {
    // A function-local static is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe; index i stands for 380 + i nm.
    static const PlanckFactors factors = [] {
        PlanckFactors f{};
        for (std::size_t i = 0; i < 401; ++i) {
            const double lm = (380.0 + static_cast<double>(i)) * 1e-9;
            f.c2_over_l[i] = PLANCK_C2 / lm;
            f.c1_over_l5[i] = PLANCK_C1 / (lm * lm * lm * lm * lm);
        }
        return f;
    }();
    return factors;
}

std::pair<double, double> daylight_M1_M2(double T, bool printing) {
    double xD;
    // The two daylight-locus cubics for xD cover 4000..7000 K and 7000..25000 K. Any other T,
    // including one below 4000 K, falls to the second formula, with the message written only when
    // printing.
    if (4000 <= T && T <= 7000) {
        xD = 0.244063 + 0.09911e3 / T + 2.9678e6 / (T * T) - 4.6070e9 / (T * T * T);
    } else {
        if (!(7000 < T && T <= 25000) && printing)
            say("\n!!! ERROR !!!\nTemperature ", foundations::round_half_even(T, 2),
                " K out of range in illuminant D SPD calculation\nStarting calculation as if  it was less than 25000 "
                "K");
        xD = 0.237040 + 0.24748e3 / T + 1.9018e6 / (T * T) - 2.0064e9 / (T * T * T);
    }
    const double yD = -3.000 * xD * xD + 2.870 * xD - 0.275;
    const double M = 0.0241 + 0.2562 * xD - 0.7341 * yD;
    const double M1 = (-1.3515 - 1.7703 * xD + 5.9114 * yD) / M;
    const double M2 = (0.0300 - 31.4424 * xD + 30.0717 * yD) / M;
    return {M1, M2};
}

}  // namespace detail

std::optional<SPDTable> planck_SPD_from_T(std::optional<double> T, GridNumber lambda1, GridNumber lambda2,
                                          GridNumber step, bool printing) {
    // T = 0 would divide c2/λ by zero in the exponent, so it gives no spectrum, as an absent T
    // does.
    if (!T || *T == 0) return std::nullopt;
    if (!l1_l2_step_valid_380_780_1_2_5_10(lambda1, lambda2, step)) {
        say("invalid parameters in function planck_SPD_from_T");
        return std::nullopt;
    }
    const int l1 = lambda1.as_int(), l2 = lambda2.as_int(), s = step.as_int();
    if (printing) say("Starting Planck SPD calculation in ", l1, " - ", l2, " nm range...");
    const std::size_t n = detail::grid_rows(l1, l2, s);
    // 401 slots hold any legal grid, whose row count is at most 401 (380..780 at 1 nm).
    std::array<double, 401> values;
    detail::planck_grid(*T, l1, s, n, values.data());
    SPDTable spd(n);
    for (std::size_t i = 0; i < n; ++i) spd[i] = {l1 + static_cast<double>(i) * s, values[i]};
    return spd;
}

SPDTable illuminant_D_from_T(double T, GridNumber lambda1, GridNumber lambda2, GridNumber step, bool printing) {
    if (printing) say("Starting Illuminant D SPD calculation for ", T, " K temperature...");
    const auto components = generate_Daylight_Components_S0_S1_S2_range_step(lambda1, lambda2, step);
    if (!components)
        throw ColorimetryError("illuminant_D_from_T: illegal wavelength grid " + foundations::repr(lambda1.value()) +
                               "-" + foundations::repr(lambda2.value()) + " step " + foundations::repr(step.value()));
    const auto [M1, M2] = detail::daylight_M1_M2(T, printing);
    const Table& c = *components;
    SPDTable spd(c.rows());
    // Row i takes its wavelength from column 0 and the value S0 + M1·S1 + M2·S2 from columns 1..3.
    for (std::size_t i = 0; i < c.rows(); ++i) spd[i] = {c(i, 0), c(i, 1) + M1 * c(i, 2) + M2 * c(i, 3)};
    if (printing) {
        say("Illuminant D SPD for reference:");
        for (const auto& row : spd) say(row[0], ' ', row[1]);
    }
    return spd;
}

Point kelvin_to_uv(double T) { return detail::planck_uv_380_780(T); }

double kelvin_to_mired(double T) { return 1e6 / T; }

// Zero mired stands for an infinite temperature and is returned as 1e20 K instead of a division by
// zero.
double mired_to_kelvin(double mired) { return mired == 0 ? 1e20 : 1e6 / mired; }

}  // namespace q58::colorimetry
