#include "visualiser/half_space_merge.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/curves.hpp"
#include "visualiser/ies_save.hpp"
#include "visualiser/lid_completion.hpp"
#include "visualiser/lid_loading.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

MergeRefusal refusal(const std::string& reason) { return {"It is not possible to do the 360 LID\n" + reason}; }

// How many of the lower file's γ angles the merge keeps: those up to 90° (a repeated last angle
// once), or all when the list ends below 90°.
std::size_t lower_cut(const std::vector<double>& gamma) {
    if (gamma.back() < 90) return gamma.size();
    std::size_t kept = std::find_if(gamma.begin(), gamma.end(), [](double g) { return g > 90; }) - gamma.begin();
    if (kept >= 2 && gamma[kept - 1] == gamma[kept - 2]) --kept;
    return kept;
}

// The upper file's samples that lie above the seam (its γ below 90°), ascending in merged angle.
std::vector<std::size_t> upper_samples(const std::vector<double>& turned_gamma) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < turned_gamma.size(); ++i)
        if (turned_gamma[i] > 90) out.push_back(i);
    std::stable_sort(out.begin(), out.end(),
                     [&](std::size_t a, std::size_t b) { return turned_gamma[a] < turned_gamma[b]; });
    return out;
}

// One upper half-plane over the merged angles above the seam: the sample the upper file measured
// at γ sits at 180° − γ + δ for C < 180° (− δ otherwise) and is read back at the unturned angles,
// extrapolated beyond the outermost samples. Empty when the row lacks a value.
template <typename Value>
std::optional<std::vector<double>> turned_upper(const std::vector<Value>& row, const std::vector<std::size_t>& samples,
                                                const std::vector<double>& turned_gamma,
                                                const std::vector<double>& targets, double offset) {
    std::vector<double> x, y;
    for (std::size_t i : samples) {
        if (i >= row.size()) return std::nullopt;
        double v;
        if constexpr (std::is_same_v<Value, double>) {
            v = row[i];
        } else {
            const auto parsed = fnd::parse_decimal(row[i]);
            if (!parsed) return std::nullopt;
            v = *parsed;
        }
        x.push_back(turned_gamma[i] + offset);
        y.push_back(v);
    }
    return fnd::resample_to_given_x(x, y, targets, "linear");
}

// The seam factor: the lower value at the seam over the upper one nearest to it (1 when that is 0).
double seam_factor(double lower_last, double upper_first) { return upper_first != 0 ? lower_last / upper_first : 1.0; }

// The merged X (Y, Z) rows: the cut lower rows as written, then the turned upper values, scaled
// flat to meet at the seam. Empty when a row lacks a value or holds text that is no number.
std::optional<fnd::IesTextRows> merged_colour(const fnd::IesTextRows& lower, const fnd::IesTextRows& upper,
                                              const LidTableSet& lo, const LidTableSet& up, std::size_t kept,
                                              const std::vector<std::size_t>& samples,
                                              const std::vector<double>& targets, double delta, bool scaling) {
    if (lower.size() != lo.katy_C_unch.size() || upper.size() != lower.size()) return std::nullopt;
    fnd::IesTextRows out;
    for (std::size_t j = 0; j < lower.size(); ++j) {
        if (lower[j].size() < kept) return std::nullopt;
        const double offset = lo.katy_C_unch[j] < 180 ? delta : -delta;
        auto values = turned_upper(upper[j], samples, up.katy_y_unch, targets, offset);
        if (!values) return std::nullopt;
        const auto last = fnd::parse_decimal(lower[j][kept - 1]);
        if (!last) return std::nullopt;
        const double f = scaling ? seam_factor(*last, values->front()) : 1.0;
        auto& row = out.emplace_back(lower[j].begin(), lower[j].begin() + kept);
        for (double v : *values) row.push_back(fnd::repr(v * f));
    }
    return out;
}

}  // namespace

HalfSpaceLoad half_space_tables(fnd::IesReadResult read, bool upper) {
    if (read.c_angles.empty()) throw LidLoadError("the file has no C angles");
    const double max_c = *std::max_element(read.c_angles.begin(), read.c_angles.end());
    apply_candela_multiplier(read);
    CompletedLid done = uzupelnij_polplaszczyzny_C(read.c_angles, std::move(read.candela), std::move(read.x_rows),
                                                   std::move(read.y_rows), std::move(read.z_rows));
    HalfSpaceLoad out;
    LidTableSet& s = out.set;
    s.parametry_oprawy = std::move(read.header_rows);
    s.katy_C_unch = std::move(done.c_angles);
    s.katy_C_calkowite = std::move(done.c_whole_number);
    s.katy_y_unch = std::move(read.gamma_angles);
    if (upper)
        for (double& g : s.katy_y_unch) g = 180 - g;
    s.wart_I_unch = std::move(done.intensities);
    s.wart_X_unch = std::move(done.x);
    s.wart_Y_unch = std::move(done.y);
    s.wart_Z_unch = std::move(done.z);
    out.plane_choices = plane_choices(s.katy_C_unch, s.katy_C_calkowite, max_c);
    out.first_c = s.katy_C_unch.front();
    return out;
}

std::optional<double> rotated_right(double delta) {
    if (!(delta > -2)) return std::nullopt;
    return fnd::round_half_even(delta - 0.5, 1);
}

std::optional<double> rotated_left(double delta) {
    if (!(delta < 2)) return std::nullopt;
    return fnd::round_half_even(delta + 0.5, 1);
}

std::variant<MergedLid, MergeRefusal> merge_half_spaces(const LidTableSet& lower, const LidTableSet& upper,
                                                        double delta, bool scaling) {
    const fnd::IesFields none;
    const fnd::IesFields& lower_format = lower.parametry_oprawy.empty() ? none : lower.parametry_oprawy.front();
    const fnd::IesFields& upper_format = upper.parametry_oprawy.empty() ? none : upper.parametry_oprawy.front();
    if (lower_format != upper_format)
        return MergeRefusal{
            "It is not possible to compile LID 360 \ndue to different IESNA standards in both .ies files."};
    if (lower.katy_C_unch != upper.katy_C_unch || lower.katy_y_unch.empty())
        return refusal(" because of different C planes in both .ies files.");

    const std::size_t kept = lower_cut(lower.katy_y_unch);
    if (kept < 2) return refusal(" because the lower .ies file has fewer than two γ angles up to 90°.");
    const std::vector<std::size_t> samples = upper_samples(upper.katy_y_unch);
    if (samples.empty()) return refusal(" because the upper .ies file has no γ angles below 90°.");
    std::vector<double> targets;
    for (std::size_t i : samples) targets.push_back(upper.katy_y_unch[i]);

    const std::vector<double>& c = lower.katy_C_unch;
    if (lower.wart_I_unch.size() != c.size() || upper.wart_I_unch.size() != c.size())
        return refusal(" because a .ies file has not one candela row per C plane.");
    std::vector<std::vector<double>> rows;
    rows.reserve(c.size());
    for (std::size_t j = 0; j < c.size(); ++j) {
        const auto& low = lower.wart_I_unch[j];
        const double offset = c[j] < 180 ? delta : -delta;
        auto up = turned_upper(upper.wart_I_unch[j], samples, upper.katy_y_unch, targets, offset);
        if (low.size() < kept || !up) return refusal(" because a .ies file has fewer candela values than γ angles.");
        const double f = scaling ? seam_factor(low[kept - 1], up->front()) : 1.0;
        // The correction fades from f at the seam to nothing over the quarter of the samples nearest to it.
        const std::vector<double> scaled = fnd::variable_scale_function(*up, 0.25, f, "start");
        auto& row = rows.emplace_back(low.begin(), low.begin() + kept);
        row.insert(row.end(), scaled.begin(), scaled.end());
        // An extrapolated or scaled value may fall below 0; no intensity is negative.
        for (double& v : row)
            if (!(v > 0)) v = 0.0;
    }

    std::vector<double> gamma(lower.katy_y_unch.begin(), lower.katy_y_unch.begin() + kept);
    gamma.insert(gamma.end(), targets.begin(), targets.end());

    std::optional<fnd::IesXyzText> xyz;
    if (lower.has_xyz() && upper.has_xyz() && !is_iesna91_header(lower.parametry_oprawy)) {
        auto x =
            merged_colour(lower.wart_X_unch, upper.wart_X_unch, lower, upper, kept, samples, targets, delta, scaling);
        auto y =
            merged_colour(lower.wart_Y_unch, upper.wart_Y_unch, lower, upper, kept, samples, targets, delta, scaling);
        auto z =
            merged_colour(lower.wart_Z_unch, upper.wart_Z_unch, lower, upper, kept, samples, targets, delta, scaling);
        if (x && y && z) xyz = fnd::IesXyzText{std::move(*x), std::move(*y), std::move(*z)};
    }

    MergedLid out;
    try {
        out.rows = ies_rows_under_header(lower.parametry_oprawy,
                                         {c, lower.katy_C_calkowite, gamma, rows, xyz ? &*xyz : nullptr});
    } catch (const std::invalid_argument& e) {
        return refusal(std::string(" because the lower .ies file's header cannot be written: ") + e.what() + ".");
    }
    LidTableSet& s = out.set;
    s.katy_C_unch = c;
    s.katy_C_calkowite = lower.katy_C_calkowite;
    s.katy_y_unch = std::move(gamma);
    s.wart_I_unch = std::move(rows);
    if (xyz) {
        s.wart_X_unch = std::move(xyz->x);
        s.wart_Y_unch = std::move(xyz->y);
        s.wart_Z_unch = std::move(xyz->z);
    }
    return out;
}

}  // namespace q58::visualiser
