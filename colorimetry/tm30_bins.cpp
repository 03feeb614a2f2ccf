/*
 * Turns the sample table into the TM-30 scores. tm30_rate_samples computes each sample's colour
 * difference, rates it with tm30_fidelity and adds it into one of 16 hue-bin rows chosen by
 * tm30_hue_bin. It then turns each bin's sums into means and derives from them the local fidelity,
 * the chroma and hue shifts and the vector-graphic points. The bins' mean test and reference a',
 * b' form two polygons whose area ratio is Rg. NaN spreads through empty bins and leaves Rg empty.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include "colorimetry/tm30_functions.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Empty for NaN, infinity or a magnitude above 1e9, so the int conversion stays in range; a
// reference area of 0 gives an infinite or NaN ratio and so an empty Rg.
std::optional<int> whole_index(double v) {
    if (!std::isfinite(v) || std::abs(v) > 1e9) return std::nullopt;
    return static_cast<int>(foundations::round_to_int(v));
}

}  // namespace

int tm30_hue_bin(double h) {
    if (!std::isfinite(h)) return 0;
    // h = 22.5 gives floor(1) + 1 = 2; h = 360 gives 17 and is clamped to 16; a small negative h
    // gives 0 and is clamped to 1.
    const int bin = static_cast<int>(std::floor(h / 22.5)) + 1;
    return bin < 1 ? 1 : bin > 16 ? 16 : bin;
}

double tm30_fidelity(double delta_e) { return 10.0 * std::log(std::exp((100.0 - 6.73 * delta_e) / 10.0) + 1.0); }

void tm30_rate_samples(std::span<const Tm30Sample, TM30_SAMPLE_COUNT> samples, TM30Result& out) {
    constexpr std::size_t NB = TM30_BIN_COUNT;
    std::array<Tm30BinRow, NB> bins{};
    double sum_de = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Tm30Sample& s = samples[i];
        // Euclidean distance in J', a', b' between the reference and test appearance.
        const double de =
            std::sqrt((s.Jr - s.Jt) * (s.Jr - s.Jt) + (s.ar - s.at) * (s.ar - s.at) + (s.br - s.bt) * (s.br - s.bt));
        out.fidelity_vals[i] = tm30_fidelity(de);
        sum_de += de;
        const int bin = tm30_hue_bin(s.h);
        // Only a non-finite hue gives bin 0; such a sample still counts toward Rf but joins no
        // bin.
        if (bin == 0) continue;
        Tm30BinRow& b = bins[bin - 1];
        b[0] += 1.0;
        b[1] += s.at;
        b[2] += s.bt;
        b[3] += s.ar;
        b[4] += s.br;
        b[5] += de;
    }
    // Rf rates the mean delta E and is not the mean of the sample fidelities: a mean dE of 0 gives
    // 10 ln(e^10 + 1) ≈ 100.0005, rounded to 100.
    out.Rf = whole_index(tm30_fidelity(sum_de / static_cast<double>(samples.size())));

    bool empty_bin = false;
    for (std::size_t j = 0; j < NB; ++j) {
        Tm30BinRow& b = bins[j];
        if (b[0] == 0.0) {
            empty_bin = true;
            for (std::size_t c = 1; c < b.size(); ++c) b[c] = NaN;
            out.Rfbin[j] = out.Rcsbin[j] = out.Rhsbin[j] = NaN;
            out.path_x_ref[j] = out.path_y_ref[j] = out.path_x_test[j] = out.path_y_test[j] = NaN;
            continue;
        }
        // Columns 1..5 become means; column 0 keeps the count.
        for (std::size_t c = 1; c <= 5; ++c) b[c] /= b[0];
        out.Rfbin[j] = tm30_fidelity(b[5]);

        // Bin centre (j - 1/2) * 22.5 degrees; shifts relative to the mean reference chroma.
        const double theta = -std::numbers::pi / 16.0 + static_cast<double>(j + 1) * std::numbers::pi / 8.0;
        const double chroma_ref = std::sqrt(b[3] * b[3] + b[4] * b[4]);
        b[6] = theta;
        // Shifts are divided by the mean reference chroma; if that chroma is 0 they become
        // infinite or NaN, which the isfinite check turns into a NaN Rcs.
        b[7] = (b[1] - b[3]) / chroma_ref;
        b[8] = (b[2] - b[4]) / chroma_ref;
        b[9] = std::cos(theta);
        b[10] = std::sin(theta);
        b[11] = b[9] + b[7];
        b[12] = b[10] + b[8];
        out.path_x_ref[j] = b[9];
        out.path_y_ref[j] = b[10];
        out.path_x_test[j] = b[11];
        out.path_y_test[j] = b[12];
        // Rcs is the projection of the relative shift onto the bin's radial direction; Rhs below
        // is its tangential part, rounded half-even to two decimals.
        const double rcs = 100.0 * (b[7] * b[9] + b[8] * b[10]);
        out.Rcsbin[j] = std::isfinite(rcs) ? static_cast<double>(foundations::round_to_int(rcs)) : NaN;
        out.Rhsbin[j] = foundations::round_half_even(b[8] * b[9] - b[7] * b[10], 2);
    }

    // A bin without samples leaves the gamut polygons without a vertex: no Rg then.
    if (empty_bin) {
        out.Rg = std::nullopt;
    } else {
        // At uses the test means (columns 1, 2) and Ar the reference means (columns 3, 4), with
        // bins taken in angle order as the vertices.
        const double At = TM_30_18_PolygonArea(bins, 1, 2, static_cast<int>(NB));
        const double Ar = TM_30_18_PolygonArea(bins, 3, 4, static_cast<int>(NB));
        out.Rg = whole_index(100.0 * At / Ar);
    }
}

}  // namespace q58::colorimetry
