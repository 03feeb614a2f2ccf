#include "colorimetry/colour_verdict.hpp"

#include <algorithm>
#include <cmath>

#include "colorimetry/tristimulus.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry {

std::optional<double> luminance_380_780(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    if (values.empty() || wavelengths.size() != values.size()) return std::nullopt;
    SPDTable spd;
    spd.reserve(401);
    std::size_t k = 0;  // first point at or above the wavelength looked at
    for (int nm = 380; nm <= 780; ++nm) {
        const double w = nm;
        while (k < wavelengths.size() && wavelengths[k] < w) ++k;
        double s = 0;
        if (k < wavelengths.size() && wavelengths[k] == w) {
            s = values[k];
        } else if (k > 0 && k < wavelengths.size()) {
            const double w0 = wavelengths[k - 1], w1 = wavelengths[k];
            s = values[k - 1] + (values[k] - values[k - 1]) * (w - w0) / (w1 - w0);
        }
        spd.push_back({w, s});
    }
    const auto xyz = SPD_to_XYZ_range_step(spd, 380, 780, 1);
    if (!xyz) return std::nullopt;
    return xyz->Y;
}

ColourVerdict verdict_of_values(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    const auto Y = luminance_380_780(wavelengths, values);
    if (Y && std::isfinite(*Y) && *Y > 0) return ColourVerdict::colour();
    return ColourVerdict::no_colour("No light: its Y over 380..780 nm is not a positive number");
}

std::optional<ColourVerdict> stored_verdict(const TextInfoRows& info) {
    for (const auto& [label, value] : info)
        if (label == kNoColourLabel) return ColourVerdict::no_colour(value);
    return std::nullopt;
}

std::optional<ColourVerdict> stored_verdict(const foundations::NotationValue& info_list) {
    if (!info_list.is_list()) return std::nullopt;
    for (const auto& row : info_list.as_list()) {
        if (!row.is_list() || row.as_list().size() != 2) continue;
        const auto& label = row.as_list()[0];
        const auto& value = row.as_list()[1];
        if (!label.is_text() || label.as_text() != kNoColourLabel) continue;
        return ColourVerdict::no_colour(value.is_text() ? value.as_text() : foundations::to_notation(value));
    }
    return std::nullopt;
}

ColourVerdict spectrum_verdict(const TextInfoRows& info, const std::vector<double>& wavelengths,
                               const std::vector<double>& values) {
    if (auto stored = stored_verdict(info)) return *stored;
    return verdict_of_values(wavelengths, values);
}

ColourVerdict spectrum_verdict(const foundations::NotationValue& info_list, const std::vector<double>& wavelengths,
                               const std::vector<double>& values) {
    if (auto stored = stored_verdict(info_list)) return *stored;
    return verdict_of_values(wavelengths, values);
}

Colorimetry obeying(Colorimetry c, const ColourVerdict& verdict) {
    if (verdict.gives_colour) return c;
    c.x = c.y = c.u = c.v = c.Duv = c.CCT = c.Ra = std::nullopt;
    c.Rn = std::nullopt;
    c.L = c.a = c.b = c.an = c.bn = c.S = c.dominant = c.peak = std::nullopt;
    return c;
}

TextInfoRows rows_with_verdict(TextInfoRows rows, const ColourVerdict& verdict) {
    std::erase_if(rows, [](const auto& row) { return row.first == kNoColourLabel; });
    if (verdict.gives_colour) return rows;
    for (auto& [label, value] : rows)
        if (label == kDominantLabel) value = foundations::kNotAvailable;
    rows.emplace_back(kNoColourLabel, verdict.why);
    return rows;
}

}  // namespace q58::colorimetry
