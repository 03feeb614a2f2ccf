#include "visualiser/symmetrisation.hpp"

#include <algorithm>
#include <numeric>

#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/curves.hpp"
#include "visualiser/lid_loading.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

using Table = std::vector<std::vector<double>>;

// One plane through the nadir: the partner's values at −γ (outermost first), then the own
// values at +γ. A γ list that begins at 0 holds the nadir twice.
struct Joined {
    std::vector<double> x, y;
};

Joined joined(const std::vector<double>& gamma, const std::vector<double>& own, const std::vector<double>& partner) {
    Joined j;
    const std::size_t n = gamma.size();
    j.x.reserve(2 * n);
    j.y.reserve(2 * n);
    for (std::size_t i = n; i-- > 0;) {
        j.x.push_back(-gamma[i]);
        j.y.push_back(partner[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        j.x.push_back(gamma[i]);
        j.y.push_back(own[i]);
    }
    return j;
}

// Shift range 30°, step 1°, compared within −90° to 90°.
double shift_of(const Joined& j) { return fnd::symetrize_x(j.x, j.y, 30.0, 1.0, {-90.0, 90.0}).shift; }

// The joined curve moved by s, resampled at the unmoved positions (both nadir positions
// included) and split at the nadir into the new own and partner rows, each read outward from
// γ = 0. Of two samples at one position the first in joined order (the partner's) stays, as in
// the search for s.
std::pair<std::vector<double>, std::vector<double>> shifted_halves(const Joined& j, double s) {
    std::vector<double> mx, my;
    mx.reserve(j.x.size());
    my.reserve(j.x.size());
    for (std::size_t i = 0; i < j.x.size(); ++i)
        if (mx.empty() || j.x[i] - s != mx.back()) {
            mx.push_back(j.x[i] - s);
            my.push_back(j.y[i]);
        }
    const std::vector<double> values = fnd::resample_to_given_x(mx, my, j.x, "linear");
    auto [left, right] = fnd::split_at_zero(j.x, values);
    const std::size_t n = j.x.size() / 2;
    if (left.y.size() != n || right.y.size() != n + 1)
        throw SymmetrisationError("the γ angles do not begin at 0°, so the planes cannot be joined at the nadir");
    std::vector<double> partner(left.y.rbegin(), left.y.rend());
    std::vector<double> own(right.y.begin() + 1, right.y.end());
    return {std::move(own), std::move(partner)};
}

void check_tables(const SymmetrisationInput& in) {
    const std::size_t n = in.gamma.size();
    if (n == 0) throw SymmetrisationError("the distribution has no γ angles");
    if (!std::is_sorted(in.gamma.begin(), in.gamma.end()))
        throw SymmetrisationError("the γ angles are not in ascending order");
    auto check = [&](const Table& t, const char* what) {
        if (t.size() != in.c.size())
            throw SymmetrisationError(std::string("the distribution has ") + std::to_string(t.size()) + " " + what +
                                      " rows for " + std::to_string(in.c.size()) + " C angles");
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].size() != n)
                throw SymmetrisationError(std::string(what) + " row C" + fnd::repr(in.c[i]) + " has " +
                                          std::to_string(t[i].size()) + " values for " + std::to_string(n) +
                                          " γ angles");
    };
    check(in.candela, "candela");
    if (!in.x.empty()) {
        check(in.x, "X");
        check(in.y, "Y");
        check(in.z, "Z");
    }
}

// Each row scaled so that its first value becomes the mean of the first values; a row whose
// first value is 0 stays (it still counts in the mean).
double mean_first(const Table& t) {
    double sum = 0;
    for (const auto& row : t) sum += row.front();
    return sum / static_cast<double>(t.size());
}

void scale_row(std::vector<double>& row, double mean) {
    if (row.front() == 0) return;
    const double f = mean / row.front();
    for (double& v : row) v *= f;
}

void round_table(Table& t, bool clamp_negative) {
    for (auto& row : t)
        for (double& v : row) {
            v = fnd::round_half_even(v, 2);
            // An extrapolated tail may fall below 0, and no intensity is negative; a value that
            // rounds to zero is written "0.0", never "-0.0".
            if (v == 0 || (clamp_negative && v < 0)) v = 0.0;
        }
}

}  // namespace

SymmetrisationInput symmetrisation_input(const LoadedDistribution& d) {
    SymmetrisationInput in;
    in.c = d.tablica_katow_C_unchnge;
    in.c_whole = d.katy_C_calkowite;
    in.gamma = d.tablica_katow_y_unchnge;
    in.candela = d.tablica_swiatlosci_unchnge;
    if (d.has_xyz()) {
        in.x = numeric_rows(d.tablica_X_unchnge, "X");
        in.y = numeric_rows(d.tablica_Y_unchnge, "Y");
        in.z = numeric_rows(d.tablica_Z_unchnge, "Z");
    }
    return in;
}

std::string symmetrisation_step_text(int step, int total) {
    return (step == 0 ? "Step " : "Krok ") + std::to_string(step) + "/" + std::to_string(total);
}

double plane_pair_shift(const std::vector<double>& gamma, const std::vector<double>& own,
                        const std::vector<double>& partner) {
    return shift_of(joined(gamma, own, partner));
}

std::optional<SymmetrisationResult> symmetrise_lid(const SymmetrisationInput& in, const SymmetrisationHooks& hooks) {
    check_tables(in);
    auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
    auto step = [&](int k) {
        if (hooks.step) hooks.step(k);
    };
    const std::size_t n_c = in.c.size();
    const bool colour = !in.x.empty();

    SymmetrisationResult out;
    out.c = in.c;
    out.c_whole = in.c_whole;
    out.gamma = in.gamma;
    // A plane that has no partner keeps its own rows.
    out.candela = in.candela;
    out.x = in.x;
    out.y = in.y;
    out.z = in.z;
    out.shifts.assign(n_c, std::nullopt);

    int k = 0;
    for (std::size_t i = 0; i < n_c; ++i) {
        if (cancelled()) return std::nullopt;
        const double c = in.c[i];
        if (c < 180) {
            const auto p = std::find(in.c.begin(), in.c.end(), c + 180) - in.c.begin();
            if (static_cast<std::size_t>(p) < n_c) {
                const Joined curve = joined(in.gamma, in.candela[i], in.candela[p]);
                const double s = shift_of(curve);
                out.shifts[i] = s;
                std::tie(out.candela[i], out.candela[p]) = shifted_halves(curve, s);
                if (colour)
                    for (auto [src, dst] : {std::pair{&in.x, &out.x}, std::pair{&in.y, &out.y}, {&in.z, &out.z}})
                        std::tie((*dst)[i], (*dst)[p]) = shifted_halves(joined(in.gamma, (*src)[i], (*src)[p]), s);
            }
        }
        step(++k);
    }
    // The closing plane C = 360 is the first plane again.
    for (std::size_t i = 0; i < n_c; ++i)
        if (in.c[i] == 360) {
            out.candela[i] = out.candela.front();
            if (colour) {
                out.x[i] = out.x.front();
                out.y[i] = out.y.front();
                out.z[i] = out.z.front();
            }
        }

    const double mean_i = mean_first(out.candela);
    const double mean_x = colour ? mean_first(out.x) : 0;
    const double mean_y = colour ? mean_first(out.y) : 0;
    const double mean_z = colour ? mean_first(out.z) : 0;
    for (std::size_t i = 0; i < n_c; ++i) {
        if (cancelled()) return std::nullopt;
        scale_row(out.candela[i], mean_i);
        if (colour) {
            scale_row(out.x[i], mean_x);
            scale_row(out.y[i], mean_y);
            scale_row(out.z[i], mean_z);
        }
        step(++k);
    }

    round_table(out.candela, true);
    for (Table* t : {&out.x, &out.y, &out.z}) round_table(*t, false);
    return out;
}

}  // namespace q58::visualiser
