#include "colorimetry/tm30.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "colorimetry/cct.hpp"
#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/console.hpp"
#include "colorimetry/tables.hpp"
#include "colorimetry/tm30_functions.hpp"
#include "colorimetry/vector_targets.hpp"

namespace q58::colorimetry {

namespace {

constexpr std::size_t N = TM30_GRID_SIZE;
constexpr std::size_t NS = TM30_SAMPLE_COUNT;

using Grid = std::array<double, N>;

// Samples are summed in blocks; each block's reflectances are stored wavelength-major and
// contiguous, so one pass over the grid keeps the block's sums in registers while every sample
// still adds its products in wavelength order.
constexpr std::size_t BLOCK = 4;
constexpr std::size_t NBLOCKS = (NS + BLOCK - 1) / BLOCK;
constexpr std::size_t NS_PAD = NBLOCKS * BLOCK;

// What every evaluation reads: the observers on the grid, the sample reflectances and the
// display colours.
struct Tm30Tables {
    Grid x2, y2, z2, x10, y10, z10;
    std::array<std::array<std::array<double, BLOCK>, N>, NBLOCKS> ces{};
    Tm30SampleColors colors;
};

const Tm30Tables& tm30_tables() {
    static const std::unique_ptr<const Tm30Tables> tables = [] {
        auto t = std::make_unique<Tm30Tables>();
        for (std::size_t l = 0; l < N; ++l) {
            t->x2[l] = CMF_2DEG_380_780_1NM(l, 1);
            t->y2[l] = CMF_2DEG_380_780_1NM(l, 2);
            t->z2[l] = CMF_2DEG_380_780_1NM(l, 3);
            t->x10[l] = CMF_10DEG_380_780_1NM(l, 1);
            t->y10[l] = CMF_10DEG_380_780_1NM(l, 2);
            t->z10[l] = CMF_10DEG_380_780_1NM(l, 3);
            for (std::size_t i = 0; i < NS; ++i) t->ces[i / BLOCK][l][i % BLOCK] = TM_30_CES_380_780_1NM(l, i + 1);
        }
        for (std::size_t i = 0; i < NS; ++i)
            t->colors[i] = rgb_to_hex(CES_REF_RGB[i].R, CES_REF_RGB[i].G, CES_REF_RGB[i].B);
        return std::unique_ptr<const Tm30Tables>(std::move(t));
    }();
    return *tables;
}

double dot(const Grid& a, const Grid& b) { return TM_30_18_sumproduct(a, b).value(); }

// Three sums of products with one spectrum in one pass; each sum still runs in grid order,
// so the results equal three single sums.
std::array<double, 3> dot3(const Grid& s, const Grid& a, const Grid& b, const Grid& c) {
    double sa = 0.0, sb = 0.0, sc = 0.0;
    for (std::size_t l = 0; l < N; ++l) {
        sa += s[l] * a[l];
        sb += s[l] * b[l];
        sc += s[l] * c[l];
    }
    return {sa, sb, sc};
}

// Per wavelength the six weightings S * xbar10, S * ybar10, S * zbar10 of the test source and
// of the reference.
using Weights = std::array<std::array<double, 6>, N>;
// Sums over the grid of weight * reflectance, per weighting and sample.
using SampleSums = std::array<std::array<double, NS_PAD>, 6>;

#if defined(__GNUC__)
// Four samples side by side: GCC and Clang map it onto the machine's vector registers.
typedef double Lanes __attribute__((vector_size(BLOCK * sizeof(double))));

Q58_VECTOR_TARGETS
void sample_sums(const Tm30Tables& t, const Weights& w, SampleSums& out) {
    for (std::size_t blk = 0; blk < NBLOCKS; ++blk) {
        // Six named sums stay in registers; an array of them would go through memory.
        Lanes a0{}, a1{}, a2{}, a3{}, a4{}, a5{};
        const auto& r = t.ces[blk];
        for (std::size_t l = 0; l < N; ++l) {
            Lanes rl;
            std::memcpy(&rl, r[l].data(), sizeof rl);
            const auto& wl = w[l];
            a0 += wl[0] * rl;
            a1 += wl[1] * rl;
            a2 += wl[2] * rl;
            a3 += wl[3] * rl;
            a4 += wl[4] * rl;
            a5 += wl[5] * rl;
        }
        const Lanes* acc[6] = {&a0, &a1, &a2, &a3, &a4, &a5};
        for (std::size_t k = 0; k < 6; ++k) std::memcpy(&out[k][blk * BLOCK], acc[k], sizeof(Lanes));
    }
}
#else
void sample_sums(const Tm30Tables& t, const Weights& w, SampleSums& out) {
    for (std::size_t blk = 0; blk < NBLOCKS; ++blk) {
        double acc[6][BLOCK] = {};
        const auto& r = t.ces[blk];
        for (std::size_t l = 0; l < N; ++l)
            for (std::size_t k = 0; k < 6; ++k)
                for (std::size_t b = 0; b < BLOCK; ++b) acc[k][b] += w[l][k] * r[l][b];
        for (std::size_t k = 0; k < 6; ++k)
            for (std::size_t b = 0; b < BLOCK; ++b) out[k][blk * BLOCK + b] = acc[k][b];
    }
}
#endif

void copy_values(const SPDTable& table, Grid& out) {
    for (std::size_t l = 0; l < N; ++l) out[l] = table.at(l)[1];
}

// The reference illuminant of a CCT, on the grid, not yet normalised.
Tm30Status reference_spectrum(double CCT, const Tm30Tables& t, Grid& out) {
    if (!std::isfinite(CCT)) {
        copy_values(illuminant_D_from_T(6500.0), out);
    } else if (CCT <= 4000.0) {
        const std::optional<SPDTable> planck = planck_SPD_from_T(CCT);
        if (!planck) return Tm30Status::no_cct;
        copy_values(*planck, out);
    } else if (CCT >= 5000.0) {
        copy_values(illuminant_D_from_T(CCT), out);
    } else {
        tm30_mixed_reference(CCT, t.y10, out);
    }
    return Tm30Status::ok;
}

}  // namespace

Tm30Status evaluate_TM30(const SPDTable& SPD, TM30Result& out, int lambda1, int lambda2, int step) {
    static constexpr std::string_view RULE =
        "####################################################################################################";
    say(RULE);
    if (step == 0 || (lambda2 - lambda1) % step != 0) {
        say("steps wrong");
        return Tm30Status::steps_wrong;
    }
    if (lambda1 != 380 || lambda2 != 780 || step != 1) {
        say("TM-30-18 evaluation needs the grid 380-780 nm at 1 nm, not ", lambda1, "-", lambda2, " nm at ", step,
            " nm");
        return Tm30Status::unsupported_grid;
    }
    const Tm30Tables& t = tm30_tables();
    out.test_colors_hex = t.colors;

    // The test values: rows on the grid, in table order.
    Grid S;
    std::size_t kept = 0;
    for (const auto& row : SPD) {
        const double wl = row[0];
        // On the grid: a whole number of steps from lambda1 (the quotient of whole numbers is
        // exact when it is whole).
        const double steps = (wl - lambda1) / step;
        if (wl >= lambda1 && wl <= lambda2 && steps == std::floor(steps)) {
            if (kept < N) S[kept] = row[1];
            ++kept;
        }
    }
    if (kept != N) {
        say("Error in sumproduct: dimensions are not the same!");
        throw ColorimetryError("TM-30-18 evaluation: the spectrum gives " + std::to_string(kept) +
                               " values on 380-780 nm at 1 nm, 401 are needed");
    }

    // Normalise the test spectrum to sum(S * ybar10) = 100.
    const double sum_y10 = dot(S, t.y10);
    if (sum_y10 == 0.0) {
        say("zerodivision");
        return Tm30Status::zero_division;
    }
    const double scale = 100.0 / sum_y10;
    Grid& St = out.SPD_test;
    for (std::size_t l = 0; l < N; ++l) St[l] = S[l] * scale;

    // Chromaticity, CCT, Duv and LER of the test source (2 degree observer).
    const auto [X, Y, Z] = dot3(St, t.x2, t.y2, t.z2);
    out.x_test = X / (X + Y + Z);
    out.y_test = Y / (X + Y + Z);
    const Point uv = xy_to_uv(out.x_test, out.y_test);
    out.u_test = uv.first;
    out.v_test = uv.second;
    const std::optional<double> cct = uv_to_CCT(out.u_test, out.v_test);
    if (cct) {
        out.CCT_test = *cct;
    } else {
        say("CCT from the isotherms not available; using the cubic approximation from x, y");
        out.CCT_test = xy_to_CCT_approx(out.x_test, out.y_test, 1);
        if (out.CCT_test == 0.0) {
            // Only a spectrum with negative values gets here; a Planck radiator of 0 K does not exist.
            say("No CCT for x = ", out.x_test, ", y = ", out.y_test, ": no reference illuminant, evaluation stopped");
            return Tm30Status::no_cct;
        }
    }
    const double CCT = out.CCT_test;
    out.Duv_test = uv_to_Duv(out.u_test, out.v_test);
    out.LER_test = 683.0 * Y / TM_30_18_sumarray(St);

    if (!out.Duv_test) {
        say("Duv not available for u = ", out.u_test, ", v = ", out.v_test);
    } else {
        const double duv = *out.Duv_test;
        if (duv > 0.04 || duv < -0.04) say("Error: The chromaticity of the SPD is too far off blackbody locus.");
        if (duv > 0.0091 || duv < -0.018 || CCT < 2136.0 || CCT > 7042.0)
            say("The chromaticity is outside the range specified in ANSI C78.377-2017. Interpret results with "
                "caution.");
    }

    // Reference illuminant, normalised the same way.
    Grid& Sr = out.SPD_ref;
    if (reference_spectrum(CCT, t, Sr) != Tm30Status::ok) {
        say("No reference illuminant for CCT = ", CCT, ", evaluation stopped");
        return Tm30Status::no_cct;
    }
    const double ref_scale = 100.0 / dot(Sr, t.y10);
    for (double& v : Sr) v *= ref_scale;
    for (std::size_t l = 0; l < N; ++l) out.WV_BASE[l] = 380.0 + static_cast<double>(l);

    // 10 degree white points; the second normalisation factor is 1 up to rounding.
    const auto [Xt, Yt, Zt] = dot3(St, t.x10, t.y10, t.z10);
    const auto [Xr, Yr, Zr] = dot3(Sr, t.x10, t.y10, t.z10);
    const double kt = 100.0 / Yt;
    const double kr = 100.0 / Yr;
    const Cam02Surround white_t = tm30_cam02_surround(kt * Xt, 100.0, kt * Zt);
    const Cam02Surround white_r = tm30_cam02_surround(kr * Xr, 100.0, kr * Zr);

    // Sample tristimulus values under both sources.
    Weights w;
    for (std::size_t l = 0; l < N; ++l)
        w[l] = {St[l] * t.x10[l], St[l] * t.y10[l], St[l] * t.z10[l],
                Sr[l] * t.x10[l], Sr[l] * t.y10[l], Sr[l] * t.z10[l]};
    SampleSums sums;
    sample_sums(t, w, sums);

    // Appearance of each sample under both sources, then the indices.
    std::array<Cam02Ucs, NS> cam_t, cam_r;
    tm30_cam02_ucs_batch(white_t, kt, sums[0].data(), sums[1].data(), sums[2].data(), NS, cam_t.data());
    tm30_cam02_ucs_batch(white_r, kr, sums[3].data(), sums[4].data(), sums[5].data(), NS, cam_r.data());
    std::array<Tm30Sample, NS> samples;
    for (std::size_t i = 0; i < NS; ++i) {
        const Cam02Ucs& ct = cam_t[i];
        const Cam02Ucs& cr = cam_r[i];
        samples[i] = {ct.Jp, ct.ap, ct.bp, cr.Jp, cr.ap, cr.bp, cr.h};
    }
    tm30_rate_samples(samples, out);
    if (!out.Rg) say("A hue bin holds no sample or the gamut areas give no ratio: Rg not computed");
    say("Rf = ", tm30_index_text(out.Rf), ", Rg = ", tm30_index_text(out.Rg), ", CCT = ", CCT);
    return Tm30Status::ok;
}

void calculate_TM(Tm30Host& host, const SPDTable& SPD, int lambda1, int lambda2, int step) {
    TM30Result result;
    Tm30Status status;
    try {
        status = evaluate_TM30(SPD, result, lambda1, lambda2, step);
    } catch (...) {
        host.clear_results();
        throw;
    }
    if (status != Tm30Status::ok) {
        host.clear_results();
        return;
    }
    host.update_spd_plot(result.SPD_ref, result.SPD_test, result.WV_BASE);
    host.update_sample_fidelity_plot(result.fidelity_vals, result.test_colors_hex);
    host.update_local_chroma_shift_plot(result.Rcsbin);
    host.update_local_hue_shift_plot(result.Rhsbin);
    host.update_local_fidelity_plot(result.Rfbin);
    host.update_hue_plot(result.Rf, result.Rg, result.CCT_test, result.Duv_test, result.path_x_test, result.path_y_test,
                         result.path_x_ref, result.path_y_ref);
    host.set_report_fields(result);
}

}  // namespace q58::colorimetry
