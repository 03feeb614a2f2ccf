/*
 * Checks wavelength grids and cuts grid rows out of the compiled-in 1 nm tables.
 * grid_type_range_step_valid holds the type, range and step rules and is shared with other
 * validators. l1_l2_step_valid_380_780_1_2_5_10 adds the divisibility rules, and select_rows, used
 * by each generate_ function, runs it before copying rows.
 */
#include "colorimetry/spectral_grid.hpp"

#include <algorithm>

#include "colorimetry/console.hpp"
#include "colorimetry/detail.hpp"
#include "colorimetry/tables.hpp"

namespace q58::colorimetry {

namespace detail {

bool grid_type_range_step_valid(GridNumber lambda1, GridNumber lambda2, GridNumber step, const char* type_prefix,
                                const char* step_prefix) {
    const std::pair<const char*, GridNumber> params[] = {{"lambda1", lambda1}, {"lambda2", lambda2}, {"step", step}};
    // Parameters are checked in the order lambda1, lambda2, step, and only the first non-integer
    // one is reported.
    for (const auto& [name, value] : params) {
        if (!value.is_integer()) {
            say(type_prefix, "type(", name, "): ", value.type_name(), ". int required");
            return false;
        }
    }
    const int l1 = lambda1.as_int(), l2 = lambda2.as_int(), s = step.as_int();
    // Both ends may lie on 380 and 780, but λ1 must be strictly below λ2.
    if (!(380 <= l1 && l1 < l2 && l2 <= 780)) {
        say("Parameters condition: 380 < lambda1 < lambda2 < 780");
        return false;
    }
    if (std::find(LEGAL_SPD_LAMBDA_STEPS.begin(), LEGAL_SPD_LAMBDA_STEPS.end(), s) == LEGAL_SPD_LAMBDA_STEPS.end()) {
        say(step_prefix, "step (", s, ") not in [1, 2, 5, 10]");
        return false;
    }
    return true;
}

}  // namespace detail

bool l1_l2_step_valid_380_780_1_2_5_10(GridNumber lambda1, GridNumber lambda2, GridNumber step) {
    if (!detail::grid_type_range_step_valid(lambda1, lambda2, step, "Invalid parameter type. ", "Invalid step. "))
        return false;
    const int l1 = lambda1.as_int(), l2 = lambda2.as_int(), s = step.as_int();
    // With λ2 − λ1 and λ1 both multiples of step, λ2 is one too. For example, 385..780 step 5
    // passes, while 382..780 step 5 fails here because 398 is not a multiple of 5.
    if ((l2 - l1) % s != 0) {
        say("cannot apply step ", s, " to range ", l1, '-', l2);
        return false;
    }
    if (l1 % s != 0) {
        say("lambda1 (", l1, ") must be divisible by step (", s, ")");
        return false;
    }
    return true;
}

namespace {

std::optional<Table> select_rows(const ConstTable& table, GridNumber lambda1, GridNumber lambda2, GridNumber step,
                                 const char* name) {
    if (!l1_l2_step_valid_380_780_1_2_5_10(lambda1, lambda2, step)) {
        say("invalid parameters in function ", name);
        return std::nullopt;
    }
    const int l1 = lambda1.as_int(), s = step.as_int();
    const std::size_t n = detail::grid_rows(l1, lambda2.as_int(), s);
    Table out(n, table.cols);
    for (std::size_t i = 0; i < n; ++i) {
        // Row r of a 1 nm table is 380 + r nm, so grid row i is row (λ1 − 380) + i·step. For
        // example, 400..700 step 10 gives 31 rows taken from rows 20, 30, ... 320, with all
        // columns.
        const double* src = table.row(static_cast<std::size_t>(l1 - 380) + i * static_cast<std::size_t>(s));
        std::copy(src, src + table.cols, out.row(i));
    }
    return out;
}

}  // namespace

std::optional<Table> generate_CMF_2DEG_range_step(GridNumber lambda1, GridNumber lambda2, GridNumber step) {
    auto out = select_rows(CMF_2DEG_380_780_1NM, lambda1, lambda2, step, "generate_CMF_2DEG_range_step");
    // Only the 2° selection writes its trace line, and only after a successful selection.
    if (out) detail::trace_cmf_selection(lambda1.as_int(), lambda2.as_int(), step.as_int());
    return out;
}

std::optional<Table> generate_CMF_10DEG_range_step(GridNumber lambda1, GridNumber lambda2, GridNumber step) {
    return select_rows(CMF_10DEG_380_780_1NM, lambda1, lambda2, step, "generate_CMF_10DEG_range_step");
}

std::optional<Table> generate_SRF_range_step(GridNumber lambda1, GridNumber lambda2, GridNumber step) {
    return select_rows(SRF_380_780_1NM, lambda1, lambda2, step, "generate_SRF_range_step");
}

std::optional<Table> generate_CES_range_step(GridNumber lambda1, GridNumber lambda2, GridNumber step) {
    return select_rows(TM_30_CES_380_780_1NM, lambda1, lambda2, step, "generate_CES_range_step");
}

std::optional<Table> generate_Daylight_Components_S0_S1_S2_range_step(GridNumber lambda1, GridNumber lambda2,
                                                                      GridNumber step) {
    return select_rows(DAYLIGHT_S0_S1_S2_380_780_1NM, lambda1, lambda2, step, "generate_Daylight_range_step");
}

}  // namespace q58::colorimetry
