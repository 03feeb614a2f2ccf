#include "visualiser/spectrum_colour.hpp"

#include <cmath>
#include <optional>

#include "foundations/formats/number_text.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

colorimetry::SPDTable spectrum_380_780(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    const auto find = [&](double nm) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < wavelengths.size(); ++i)
            if (wavelengths[i] == nm) return i;
        return std::nullopt;
    };
    const auto first = find(380), last = find(780);
    if (!first || !last)
        throw SpectrumRefused("The spectrum has no value at " + std::string(first ? "780" : "380") +
                              " nm; 380..780 nm at 1 nm is needed.");
    if (*last < *first || *last - *first != 400)
        throw SpectrumRefused("The spectrum is not on the 1 nm grid from 380 to 780 nm (401 values are needed).");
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

void set_colour_fields(LidReportInput& r, const colorimetry::Colorimetry& c) {
    r.CCT = usable(c.CCT) ? int(fnd::round_to_int(*c.CCT)) : 0;
    r.Duv = usable(c.Duv) ? fnd::round_half_even(*c.Duv, 4) : 0.0;
    r.CIE_x = fnd::round_half_even(c.x.value_or(0.0), 4);
    r.CIE_y = fnd::round_half_even(c.y.value_or(0.0), 4);
    r.CIE_u = fnd::round_half_even(c.u.value_or(0.0), 4);
    r.CIE_v = fnd::round_half_even(c.v.value_or(0.0), 4);
    const bool cri = usable(c.Ra) && c.Rn && std::isfinite((*c.Rn)[8]);
    r.CRI_Ra = cri ? int(fnd::round_to_int(*c.Ra)) : 0;
    r.CRI_R9 = cri ? int(fnd::round_to_int((*c.Rn)[8])) : 0;
    r.colour_data = c.x.has_value() && c.y.has_value();
}

void clear_colour_fields(LidReportInput& r) {
    r.colour_data = false;
    r.CCT = r.CRI_Ra = r.TM30_Rf = r.TM30_Rg = 0;
}

std::array<std::string, 9> colour_table_values(const colorimetry::Colorimetry& c, const LidReportInput& r) {
    const auto text = [](const std::optional<double>& v, int decimals) {
        return fnd::repr(fnd::round_half_even(v.value_or(0.0), decimals));
    };
    return {text(c.X, 2),
            text(c.Y, 4),
            text(c.Z, 2),
            text(c.x, 5),
            text(c.y, 5),
            text(c.u, 5),
            text(c.v, 5),
            usable(c.CCT) ? fnd::repr(std::int64_t{r.CCT}) : std::string("0.0"),
            fnd::repr(r.Duv)};
}

GamutView gamut_zoom_view(double x, double y) { return {x - 0.07, x + 0.07, y - 0.1, y + 0.1}; }

}  // namespace q58::visualiser
