/*
 * Prepares a spectrum for the colour engine and turns the engine's record into report fields and
 * table texts. spectrum_380_780 cuts the 401 rows from 380 to 780 nm out of paired wavelength and
 * value lists and refuses anything off the 1 nm grid; spd_values takes the values back out.
 * gives_colour decides whether a record has light. Both set_colour_fields and colour_table_values
 * use it to blank the chromaticity values, so the report and the table agree.
 */
#include "visualiser/spectrum_colour.hpp"

#include <cmath>
#include <optional>

#include "foundations/formats/number_text.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

colorimetry::SPDTable spectrum_380_780(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    // The comparison is exact and the first match wins, so 380.0001 does not count as 380.
    const auto find = [&](double nm) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < wavelengths.size(); ++i)
            if (wavelengths[i] == nm) return i;
        return std::nullopt;
    };
    const auto first = find(380), last = find(780);
    if (!first || !last)
        throw SpectrumRefused("The spectrum has no value at " + std::string(first ? "780" : "380") +
                              " nm; 380..780 nm at 1 nm is needed.");
    // Both ends must lie in order exactly 400 positions apart, for example at indices 5 and 405; a
    // 2 nm grid puts them 200 apart and is refused.
    if (*last < *first || *last - *first != 400)
        throw SpectrumRefused("The spectrum is not on the 1 nm grid from 380 to 780 nm (401 values are needed).");
    // One check is enough, because the loop reads values only up to *last.
    if (*last >= values.size())
        throw SpectrumRefused("The spectrum has fewer values than wavelengths; it cannot be shown.");
    colorimetry::SPDTable out;
    out.reserve(401);
    for (std::size_t i = 0; i <= 400; ++i) {
        // Every value must stand at its own wavelength, else the colour would be computed
        // from a shifted spectrum.
        if (wavelengths[*first + i] != 380.0 + double(i))
            throw SpectrumRefused("The spectrum is not on the 1 nm grid from 380 to 780 nm.");
        out.push_back({380.0 + double(i), values[*first + i]});
    }
    return out;
}

std::vector<double> spd_values(const colorimetry::SPDTable& spd) {
    std::vector<double> out;
    out.reserve(spd.size());
    for (const auto& row : spd) out.push_back(row[1]);
    return out;
}

namespace {
bool usable(const std::optional<double>& v) { return v && std::isfinite(*v); }
}  // namespace

bool gives_colour(const colorimetry::Colorimetry& c) {
    return usable(c.Y) && *c.Y > 0 && usable(c.x) && usable(c.y);
}

void set_colour_fields(LidReportInput& r, const colorimetry::Colorimetry& c) {
    const bool colour = gives_colour(c);
    // A field stays empty unless the record gives colour and the value itself is finite.
    const auto rounded = [&](const std::optional<double>& v, int decimals) {
        return colour && usable(v) ? std::optional<double>(fnd::round_half_even(*v, decimals)) : std::nullopt;
    };
    const auto whole = [&](const std::optional<double>& v) {
        return colour && usable(v) ? std::optional<int>(int(fnd::round_to_int(*v))) : std::nullopt;
    };
    r.CCT = whole(c.CCT);
    r.Duv = rounded(c.Duv, 4);
    r.CIE_x = rounded(c.x, 4);
    r.CIE_y = rounded(c.y, 4);
    r.CIE_u = rounded(c.u, 4);
    r.CIE_v = rounded(c.v, 4);
    // Index 8 of Rn is taken as R9. Without colour, whole() empties Ra, and so R9 is empty as
    // well.
    const bool cri = usable(c.Ra) && c.Rn && std::isfinite((*c.Rn)[8]);
    r.CRI_Ra = cri ? whole(c.Ra) : std::nullopt;
    r.CRI_R9 = cri && r.CRI_Ra ? whole((*c.Rn)[8]) : std::nullopt;
    // Ra and R9 stand or fall together, so a finite Ra with a NaN R9 leaves both empty.
    if (!r.CRI_R9) r.CRI_Ra.reset();
    // The TM-30 values are only ever cleared here, never set, so with colour they keep whatever
    // the report already held.
    if (!colour) r.TM30_Rf = r.TM30_Rg = std::nullopt;
    r.colour_data = colour;
}

void clear_colour_fields(LidReportInput& r) {
    r.colour_data = false;
    r.CCT = r.CRI_Ra = r.CRI_R9 = r.TM30_Rf = r.TM30_Rg = std::nullopt;
    r.Duv = r.CIE_x = r.CIE_y = r.CIE_u = r.CIE_v = std::nullopt;
}

std::string value_text(const std::optional<double>& v) { return usable(v) ? fnd::repr(*v) : fnd::kNotAvailable; }

// Only emptiness is checked here, since an int is always finite.
std::string value_text(const std::optional<int>& v) { return v ? fnd::repr(std::int64_t{*v}) : fnd::kNotAvailable; }

std::array<std::string, 9> colour_table_values(const colorimetry::Colorimetry& c, const LidReportInput& r) {
    const auto text = [](const std::optional<double>& v, int decimals) {
        // X, Y and Z are shown whenever they are finite, even without colour, while x, y, u and v
        // also need gives_colour.
        return usable(v) ? fnd::repr(fnd::round_half_even(*v, decimals)) : std::string(fnd::kNotAvailable);
    };
    const bool colour = gives_colour(c);
    const auto colour_text = [&](const std::optional<double>& v, int decimals) {
        return colour ? text(v, decimals) : std::string(fnd::kNotAvailable);
    };
    return {text(c.X, 2),
            text(c.Y, 4),
            text(c.Z, 2),
            colour_text(c.x, 5),
            colour_text(c.y, 5),
            colour_text(c.u, 5),
            colour_text(c.v, 5),
            value_text(r.CCT),
            value_text(r.Duv)};
}

// For example, x 0.3 and y 0.33 give x from 0.23 to 0.37 and y from 0.23 to 0.43.
GamutView gamut_zoom_view(double x, double y) { return {x - 0.07, x + 0.07, y - 0.1, y + 0.1}; }

}  // namespace q58::visualiser
