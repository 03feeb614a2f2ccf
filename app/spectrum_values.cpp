/*
 * Turns a spectrum into what the drawings show. A 288-point pixel spectrum is first resampled by
 * drawable_spectrum. range_rows then cuts out the rows inside the computation range at its step,
 * and colorimetric_values, cri_values and wavelength_row work on those rows, while tm30_rows needs
 * exactly 401 rows from 380 to 780 nm. The results are rounded into ResultColumn cells by
 * results_column, add_cri or no_colour_column, and the chart's y range comes from scale_values,
 * largest and the two channel functions. Uncovered ranges and engine refusals become DrawingError.
 */
#include "app/spectrum_values.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "colorimetry/cct.hpp"
#include "colorimetry/colorimetry_functions.hpp"
#include "colorimetry/cri.hpp"
#include "device/processing.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::app {

namespace col = q58::colorimetry;
using foundations::round_half_even;
using foundations::round_to_int;
using foundations::rounded_text;

Spectrum drawable_spectrum(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    // Both vectors must have the pixel count; a spectrum with 288 values but another number of
    // wavelengths is returned as it is.
    if (wavelengths.size() == kPixelSpectrumSize && values.size() == kPixelSpectrumSize) {
        device::Resampled r = device::cubic_interoplation_350_850(wavelengths, values);
        return {std::move(r.grid), std::move(r.values)};
    }
    return {wavelengths, values};
}

namespace {

bool multiple_of(double w, int step) {
    // A step of zero or less accepts every wavelength, which is how the default step of 0 in
    // scale_values takes every point.
    if (step <= 0) return true;
    // Exact comparison with 0.0: 380.0 at step 5 passes, while 382.5 leaves 2.5 and fails.
    return std::fmod(w, static_cast<double>(step)) == 0.0;
}

}  // namespace

colorimetry::SPDTable range_rows(const Spectrum& s, const ComputationRange& r) {
    col::SPDTable rows;
    const std::size_t n = std::min(s.wavelengths.size(), s.values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double w = s.wavelengths[i];
        // Both bounds are inclusive; the rows keep input order and are not sorted.
        if (w >= r.min_nm && w <= r.max_nm && multiple_of(w, r.step)) rows.push_back({w, s.values[i]});
    }
    return rows;
}

std::vector<double> scale_values(const Spectrum& s, int step) {
    std::vector<double> out;
    const std::size_t n = std::min(s.wavelengths.size(), s.values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double w = s.wavelengths[i];
        // A fixed 380..780 nm window, whatever the computation range is.
        if (w >= 380 && w <= 780 && multiple_of(w, step)) out.push_back(s.values[i]);
    }
    return out;
}

ColorimetricValues colorimetric_values(const colorimetry::SPDTable& rows, const ComputationRange& r) {
    std::optional<col::XYZ> xyz;
    try {
        xyz = col::SPD_to_XYZ_range_step(rows, r.min_nm, r.max_nm, r.step);
    } catch (const std::out_of_range&) {
        throw DrawingError("the spectrum does not cover " + std::to_string(r.min_nm) + "-" + std::to_string(r.max_nm) +
                           " nm");
    }
    if (!xyz) throw DrawingError("the computation range is refused");
    ColorimetricValues v;
    v.X = xyz->X;
    v.Y = xyz->Y;
    v.Z = xyz->Z;
    // The chain runs from XYZ to xy, then from xy to uv; Duv and CCT are derived from those and
    // may be absent.
    std::tie(v.x, v.y) = col::XYZ_to_xy(v.X, v.Y, v.Z);
    std::tie(v.u, v.v) = col::xy_to_uv(v.x, v.y);
    v.Duv = col::uv_to_Duv(v.u, v.v);
    v.CCT = col::xy_to_CCT(v.x, v.y, false);
    const col::Lab lab = col::XYZ_to_Lab(v.X, v.Y, v.Z);
    v.L = lab.L;
    v.a = lab.a;
    v.b = lab.b;
    // The peak is searched only in the range rows, so a larger value outside the computation range
    // is not reported.
    std::vector<double> w, vals;
    for (const auto& row : rows) {
        w.push_back(row[0]);
        vals.push_back(row[1]);
    }
    v.peak_nm = peak_wavelength(w, vals);
    return v;
}

bool gives_colour(const ColorimetricValues& v) {
    // Y must be strictly positive; NaN fails every one of these tests.
    return std::isfinite(v.Y) && v.Y > 0 && std::isfinite(v.x) && std::isfinite(v.y);
}

// A value that cannot be formed (absent, or not finite) is shown as "n/a", never as 0 or "nan".
ResultCell cct_cell(const std::optional<double>& cct) {
    // An absent or non-finite CCT becomes the kNotAvailable text; otherwise the whole number of
    // kelvin given by round_to_int.
    if (!cct || !std::isfinite(*cct)) return std::string(foundations::kNotAvailable);
    return static_cast<std::int64_t>(round_to_int(*cct));
}

namespace {
// A non-finite value gives kNotAvailable; otherwise rounded_text, or, with `fixed`, a text with
// exactly `decimals` places.
std::string value_text(double x, int decimals, bool fixed = false) {
    if (!std::isfinite(x)) return std::string(foundations::kNotAvailable);
    if (!fixed) return rounded_text(x, decimals);
    std::string text = foundations::fixed_text(x, decimals);
    // A value that rounds to 0 has no sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}
}  // namespace

ResultColumn results_column(const ColorimetricValues& v) {
    ResultColumn c;
    c["x"] = round_half_even(v.x, 4);
    c["y"] = round_half_even(v.y, 4);
    c["CCT"] = cct_cell(v.CCT);
    c["Peak Wav."] = static_cast<std::int64_t>(round_to_int(v.peak_nm));
    // Six fixed decimals: a Duv near 0 would otherwise read "6e-06".
    c["Duv"] = value_text(v.Duv ? *v.Duv : std::numeric_limits<double>::quiet_NaN(), 6, true);
    c["X"] = round_half_even(v.X, 3);
    c["Y"] = round_half_even(v.Y, 3);
    c["Z"] = round_half_even(v.Z, 3);
    c["L"] = round_half_even(v.L, 3);
    c["a"] = round_half_even(v.a, 3);
    c["b"] = round_half_even(v.b, 3);
    c["u"] = round_half_even(v.u, 4);
    c["v"] = round_half_even(v.v, 4);
    return c;
}

ResultColumn no_colour_column(const std::optional<ColorimetricValues>& v) {
    ResultColumn c;
    const std::string na = foundations::kNotAvailable;
    // Every row of the results table, the colour rendering rows included, first gets
    // kNotAvailable; only a finite X, Y or Z is then put back as a number.
    for (const char* name : {"x", "y", "X", "Y", "Z", "u", "v", "L", "a", "b", "Duv", "CCT", "Peak Wav.", "Ra"})
        c[name] = na;
    for (int i = 1; i <= 14; ++i) c["R" + std::to_string(i)] = na;
    if (v) {
        if (std::isfinite(v->X)) c["X"] = round_half_even(v->X, 3);
        if (std::isfinite(v->Y)) c["Y"] = round_half_even(v->Y, 3);
        if (std::isfinite(v->Z)) c["Z"] = round_half_even(v->Z, 3);
    }
    return c;
}

CriValues cri_values(const colorimetry::SPDTable& rows, const ComputationRange& r) {
    col::CRIResult result;
    try {
        result = col::SPD_to_CRI(rows, r.min_nm, r.max_nm, r.step);
    } catch (const std::out_of_range&) {
        throw DrawingError("the spectrum does not cover the colour rendering range");
    }
    if (!result.Ra || !result.R) throw DrawingError("the colour rendering grid is refused");
    return {*result.Ra, *result.R};
}

void add_cri(ResultColumn& column, const CriValues& cri) {
    // Ra stays a number, rounded half to even at one decimal, while R1..R14 go in as texts.
    column["Ra"] = std::isfinite(cri.Ra) ? ResultCell(round_half_even(cri.Ra, 1))
                                         : ResultCell(std::string(foundations::kNotAvailable));
    for (int i = 0; i < 14; ++i)
        column["R" + std::to_string(i + 1)] = value_text(cri.R[static_cast<std::size_t>(i)], 1);
}

std::vector<std::pair<std::string, std::string>> cri_rows(const CriValues& cri) {
    std::vector<std::pair<std::string, std::string>> rows{{"  Ra: ", value_text(cri.Ra, 1)}};
    for (int i = 0; i < 14; ++i)
        rows.emplace_back("  R" + std::to_string(i + 1) + ": ", value_text(cri.R[static_cast<std::size_t>(i)], 1));
    return rows;
}

WavelengthRow wavelength_row(const colorimetry::SPDTable& rows) {
    WavelengthRow out;
    out.wavelengths.reserve(rows.size());
    out.texts.reserve(rows.size());
    for (const auto& row : rows) {
        // std::trunc, not rounding: a row at 550.9 nm is headed 550.
        out.wavelengths.push_back(static_cast<int>(std::trunc(row[0])));
        out.texts.push_back(rounded_text(row[1], 3));
    }
    return out;
}

colorimetry::SPDTable tm30_rows(const Spectrum& s) {
    const auto& w = s.wavelengths;
    // Exact equality with 380.0 and 780.0: a grid that runs 380.5, 381.5 and so on has neither and
    // throws.
    const auto first = std::find(w.begin(), w.end(), 380.0);
    const auto last = std::find(w.begin(), w.end(), 780.0);
    if (first == w.end() || last == w.end()) throw DrawingError("the spectrum has no values at 380 and 780 nm");
    const auto i0 = static_cast<std::size_t>(first - w.begin());
    const auto i1 = static_cast<std::size_t>(last - w.begin());
    // The span must be exactly 401 positions, one per nm, and the values must reach index i1; for
    // example, 380 at index 30 needs 780 at index 430.
    if (i1 < i0 || i1 - i0 + 1 != 401 || i1 >= s.values.size())
        throw DrawingError("the spectrum has not 401 values from 380 to 780 nm");
    col::SPDTable rows(401);
    // The wavelengths are rebuilt as 380 + k; only the values are taken from the spectrum.
    for (std::size_t k = 0; k < 401; ++k) rows[k] = {380.0 + static_cast<double>(k), s.values[i0 + k]};
    return rows;
}

double largest(const std::vector<double>& values) {
    if (values.empty()) throw DrawingError("no values between 380 and 780 nm");
    return *std::max_element(values.begin(), values.end());
}

YRange channel_2_y_range(double m, YRange current) {
    // The range is kept while m lies in its top fifth: with high 10 it is kept for m from 8 to 10,
    // and m = 12 gives 0..13.2.
    if (0.8 * current.high <= m && m <= current.high) return current;
    return {0.0, round_half_even(1.1 * m, 1)};
}

// For any m below 0.5 the range is the one m = 0.5 gives.
YRange channel_1_y_range(double m) { return {0.0, round_half_even(1.1 * std::max(m, 0.5), 1)}; }

double peak_wavelength(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    const std::size_t n = std::min(wavelengths.size(), values.size());
    if (n == 0) return 0;
    std::size_t best = 0;
    // The strict > keeps the first of equal maxima.
    for (std::size_t i = 1; i < n; ++i)
        if (values[i] > values[best]) best = i;
    return wavelengths[best];
}

}  // namespace q58::app
