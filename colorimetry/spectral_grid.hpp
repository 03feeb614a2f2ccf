#pragma once
// The legal wavelength grids (380..780 nm in steps of 1, 2, 5 or 10 nm) and the rows of the
// compiled-in 1 nm tables on such a grid.
#include <concepts>
#include <optional>

#include "colorimetry/table.hpp"

namespace q58::colorimetry {

// A grid parameter (λ1, λ2 or step) as the caller gave it. The grid must be given in whole
// numbers of integer type: a floating-point value is refused even when it is whole (380.0),
// so that a computed wavelength is never truncated silently.
class GridNumber {
public:
    template <std::integral T>
    requires(!std::same_as<T, bool>) constexpr GridNumber(T v) : value_(static_cast<double>(v)), integer_(true) {}
    constexpr GridNumber(double v) : value_(v), integer_(false) {}
    constexpr GridNumber(float v) : value_(v), integer_(false) {}

    constexpr bool is_integer() const { return integer_; }
    constexpr double value() const { return value_; }
    constexpr int as_int() const { return static_cast<int>(value_); }
    // Description of the value's type in the type messages.
    const char* type_name() const { return integer_ ? "int" : "double"; }

private:
    double value_;
    bool integer_;
};

// True for 380 <= λ1 < λ2 <= 780, step in 1, 2, 5, 10 and λ1, λ2 multiples of step; else one
// console line naming the first failed rule and false.
bool l1_l2_step_valid_380_780_1_2_5_10(GridNumber lambda1, GridNumber lambda2, GridNumber step);

// Rows λ1, λ1 + step, ... λ2 of the 1 nm tables, as new tables; empty for an illegal grid.
std::optional<Table> generate_CMF_2DEG_range_step(GridNumber lambda1, GridNumber lambda2, GridNumber step);
std::optional<Table> generate_CMF_10DEG_range_step(GridNumber lambda1, GridNumber lambda2, GridNumber step);
std::optional<Table> generate_SRF_range_step(GridNumber lambda1, GridNumber lambda2, GridNumber step);
std::optional<Table> generate_CES_range_step(GridNumber lambda1, GridNumber lambda2, GridNumber step);
std::optional<Table> generate_Daylight_Components_S0_S1_S2_range_step(GridNumber lambda1, GridNumber lambda2,
                                                                      GridNumber step);

}  // namespace q58::colorimetry
