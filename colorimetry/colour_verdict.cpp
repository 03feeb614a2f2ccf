/*
 * Decides whether a measured spectrum gives a colour and carries that verdict through records and
 * info rows. spectrum_verdict first looks for a verdict stored in the info rows; only without one
 * does it judge the values, through luminance_380_780 and values_colour_noise. Both of these first
 * resample the spectrum onto the 401-row, 1 nm grid of 380..780 built by visible_1nm. obeying then
 * empties a record's colour fields, and rows_with_verdict writes the verdict back as rows.
 */
#include "colorimetry/colour_verdict.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "colorimetry/tables.hpp"
#include "colorimetry/tristimulus.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry {

namespace {

// The values at every whole nanometre of 380..780, taken straight-line between the spectrum's
// wavelengths, 0 where they do not reach.
std::optional<SPDTable> visible_1nm(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    // Nothing is built unless there is at least one value and every value has its own wavelength.
    if (values.empty() || wavelengths.size() != values.size()) return std::nullopt;
    SPDTable spd;
    spd.reserve(401);
    // k only moves forward, so the wavelengths must be in ascending order; each is passed once
    // over the whole loop.
    std::size_t k = 0;  // first point at or above the wavelength looked at
    for (int nm = 380; nm <= 780; ++nm) {
        const double w = nm;
        while (k < wavelengths.size() && wavelengths[k] < w) ++k;
        double s = 0;
        // An exact match takes the value itself. Otherwise, with a point on each side, the value
        // is interpolated; before the first point or past the last one it stays 0.
        if (k < wavelengths.size() && wavelengths[k] == w) {
            s = values[k];
        } else if (k > 0 && k < wavelengths.size()) {
            const double w0 = wavelengths[k - 1], w1 = wavelengths[k];
            // Example: points (400 nm, 1) and (410 nm, 3) give 1 + 2·5/10 = 2 at 405 nm.
            s = values[k - 1] + (values[k] - values[k - 1]) * (w - w0) / (w1 - w0);
        }
        spd.push_back({w, s});
    }
    return spd;
}

// The prominence of each local peak (a value above its left neighbour and not below its right):
// its height above the higher of the lowest values that part it from higher ground on either
// side (above the lower end's lowest value for the highest peak).
std::vector<double> peak_prominences(const std::vector<double>& v) {
    std::vector<double> out;
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double h = v[i];
        // This skips values that are not above their left neighbour, or that are below their right
        // one. A plateau therefore counts once, at its left end, and an end value counts when it
        // is not below its only neighbour.
        if ((i > 0 && !(h > v[i - 1])) || (i + 1 < n && !(h >= v[i + 1]))) continue;
        double left = h, right = h;
        bool higher_left = false, higher_right = false;
        for (std::size_t j = i; j-- > 0;) {
            if (v[j] > h) {
                higher_left = true;
                break;
            }
            left = std::min(left, v[j]);
        }
        for (std::size_t j = i + 1; j < n; ++j) {
            if (v[j] > h) {
                higher_right = true;
                break;
            }
            right = std::min(right, v[j]);
        }
        // Example: for {0,3,1,2,0}, the peak 3 sees nothing higher, so its base is min(0,0) = 0
        // and its prominence is 3. The peak 2 meets 3 on its left, so its base is that side's
        // lowest value, 1, and its prominence is 1.
        double base = std::min(left, right);
        if (higher_left && higher_right)
            base = std::max(left, right);
        else if (higher_left)
            base = left;
        else if (higher_right)
            base = right;
        out.push_back(h - base);
    }
    return out;
}

}  // namespace

std::optional<double> luminance_380_780(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    const auto spd = visible_1nm(wavelengths, values);
    if (!spd) return std::nullopt;
    const auto xyz = SPD_to_XYZ_range_step(*spd, 380, 780, 1);
    if (!xyz) return std::nullopt;
    return xyz->Y;
}

std::optional<double> values_colour_noise(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    const auto spd = visible_1nm(wavelengths, values);
    if (!spd) return std::nullopt;
    std::vector<double> v(spd->size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = (*spd)[i][1];
    // These are plain sums with no 0.683 or step factor; only their ratios and signs matter here.
    double X = 0, Y = 0, Z = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        X += v[i] * CMF_2DEG_380_780_1NM(i, 1);
        Y += v[i] * CMF_2DEG_380_780_1NM(i, 2);
        Z += v[i] * CMF_2DEG_380_780_1NM(i, 3);
    }
    const double S = X + Y + Z;
    // The check is written with negations, so a NaN sum also counts as no light.
    if (!(S > 0) || !(Y > 0) || !std::isfinite(S)) return std::numeric_limits<double>::infinity();
    std::vector<double> peaks = peak_prominences(v);
    // With fewer than four peaks there is no small-peak level to take, so no noise is reported.
    if (peaks.size() < static_cast<std::size_t>(kValuesNoisePeaks)) return 0.0;
    // nth_element places the value of rank size/4 at this position without sorting the rest.
    // Example: with 10 peaks it takes the third-lowest prominence.
    const auto quarter = peaks.begin() + static_cast<std::ptrdiff_t>(peaks.size() / 4);
    std::nth_element(peaks.begin(), quarter, peaks.end());
    const double noise = *quarter;
    // x = X / S is linear in no value: each value's share is its derivative, summed in quadrature
    // over independent stretches of kValuesNoiseWidthNm.
    const double x = X / S, y = Y / S;
    // gx and gy are the derivatives of x and y with respect to the value at row i. A noise σ per
    // row then gives a variance of σ² · Σ g².
    double var_x = 0, var_y = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double sum = CMF_2DEG_380_780_1NM(i, 1) + CMF_2DEG_380_780_1NM(i, 2) + CMF_2DEG_380_780_1NM(i, 3);
        const double gx = (CMF_2DEG_380_780_1NM(i, 1) - x * sum) / S;
        const double gy = (CMF_2DEG_380_780_1NM(i, 2) - y * sum) / S;
        var_x += gx * gx;
        var_y += gy * gy;
    }
    // Example: noise 0.01 and a larger variance sum of 1e-4 give 0.01 · √(40 · 1e-4) ≈ 0.00063,
    // which is within the 0.002 limit.
    return noise * std::sqrt(kValuesNoiseWidthNm * std::max(var_x, var_y));
}

ColourVerdict verdict_of_values(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    // A missing, infinite, NaN, zero or negative Y all give the same no-light verdict.
    const auto Y = luminance_380_780(wavelengths, values);
    if (!Y || !std::isfinite(*Y) || !(*Y > 0))
        return ColourVerdict::no_colour("No light: its Y over 380..780 nm is not a positive number");
    // An infinite noise fails the comparison, so it also ends in no colour. Its text then reads
    // "more" instead of a number.
    const auto noise = values_colour_noise(wavelengths, values);
    if (noise && *noise <= kValuesColourNoiseLimit) return ColourVerdict::colour();
    return ColourVerdict::no_colour(
        "No light: the noise its values show could move x or y by " +
        (noise && std::isfinite(*noise) ? foundations::fixed_text(*noise, 4) : std::string("more")) +
        ", more than the " + foundations::fixed_text(kValuesColourNoiseLimit, 3) + " a colour allows");
}

std::optional<ColourVerdict> stored_verdict(const TextInfoRows& info) {
    std::optional<ColourVerdict> verdict;
    bool saturated = false, measured_with_verdict = false;
    std::string doubt;
    for (const auto& [label, value] : info) {
        // Only the first "No colour:" row is used. The "Saturated:" row counts only when its text
        // is exactly "True", and the last "Doubt:" row wins.
        if (label == kNoColourLabel && !verdict) verdict = ColourVerdict::no_colour(value);
        if (label == kSaturatedLabel) saturated = value == "True";
        if (label == kDoubtLabel) doubt = value;
        if (label == kSpectraAveragedLabel) measured_with_verdict = true;
    }
    // If neither a doubt nor the averaged-spectra row is present, the rows carry no verdict at
    // all, even when a "Saturated:" row is there.
    if (!verdict && (!doubt.empty() || measured_with_verdict)) verdict = ColourVerdict::colour();
    if (!verdict) return std::nullopt;
    // A saturated mark is kept only for a verdict of no colour.
    verdict->saturated = saturated && !verdict->gives_colour;
    verdict->doubt = std::move(doubt);
    return verdict;
}

std::optional<ColourVerdict> stored_verdict(const foundations::NotationValue& info_list) {
    if (!info_list.is_list()) return std::nullopt;
    TextInfoRows rows;
    for (const auto& row : info_list.as_list()) {
        // Rows that are not two-element lists, or whose label is not text, are dropped before the
        // text overload judges them.
        if (!row.is_list() || row.as_list().size() != 2) continue;
        const auto& label = row.as_list()[0];
        const auto& value = row.as_list()[1];
        if (!label.is_text()) continue;
        std::string text;
        // Booleans become "True"/"False" so that the saturated check of the text overload matches
        // them. Other values keep their notation text.
        if (value.is_text())
            text = value.as_text();
        else if (value.is_bool())
            text = value.as_bool() ? "True" : "False";
        else
            text = foundations::to_notation(value);
        rows.emplace_back(label.as_text(), std::move(text));
    }
    return stored_verdict(rows);
}

ColourVerdict spectrum_verdict(const TextInfoRows& info, const std::vector<double>& wavelengths,
                               const std::vector<double>& values) {
    // A stored verdict always wins, so the values are not even resampled then.
    if (auto stored = stored_verdict(info)) return *stored;
    return verdict_of_values(wavelengths, values);
}

ColourVerdict spectrum_verdict(const foundations::NotationValue& info_list, const std::vector<double>& wavelengths,
                               const std::vector<double>& values) {
    if (auto stored = stored_verdict(info_list)) return *stored;
    return verdict_of_values(wavelengths, values);
}

Colorimetry obeying(Colorimetry c, const ColourVerdict& verdict) {
    // The record arrives by value, so the caller's own copy is never changed. The description and
    // SPD always survive.
    if (verdict.gives_colour) return c;
    // A saturated spectrum also loses its amounts of light, since cut light gives no valid X, Y or
    // Z.
    if (verdict.saturated) c.X = c.Y = c.Z = std::nullopt;
    c.x = c.y = c.u = c.v = c.Duv = c.CCT = c.Ra = std::nullopt;
    c.Rn = std::nullopt;
    c.L = c.a = c.b = c.an = c.bn = c.S = c.dominant = c.peak = std::nullopt;
    return c;
}

TextInfoRows rows_with_verdict(TextInfoRows rows, const ColourVerdict& verdict) {
    // Old verdict rows are removed first, so applying a verdict again replaces the earlier one and
    // never duplicates it.
    std::erase_if(rows, [](const auto& row) {
        return row.first == kNoColourLabel || row.first == kSaturatedLabel || row.first == kDoubtLabel;
    });
    // Every "Dominant wavelenght:" row is rewritten, not only the first one.
    if (!verdict.gives_colour) {
        for (auto& [label, value] : rows)
            if (label == kDominantLabel) value = foundations::kNotAvailable;
        rows.emplace_back(kNoColourLabel, verdict.why);
        if (verdict.saturated) rows.emplace_back(kSaturatedLabel, "True");
    }
    // The doubt row always goes after any no-colour and saturated rows, and it is written whatever
    // the verdict.
    if (!verdict.doubt.empty()) rows.emplace_back(kDoubtLabel, verdict.doubt);
    return rows;
}

}  // namespace q58::colorimetry
