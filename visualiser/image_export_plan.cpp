/*
 * Works out the image export's numbers without drawing: the TM-30 stitch order, the peak intensity
 * with the mean beam and field angles, the C0/C180 (and C90/C270) curves for print, the polar
 * framing and the lux scale. photometric_pass and print_curves each read the same C, γ and row
 * lists on their own. polar_framing needs the γ of the peak from photometric_pass, and lux_scale
 * needs the curves from print_curves, so each runs after its source. Failures come out as
 * ImageExportError or as an absent result.
 */
#include "visualiser/image_export_plan.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "visualiser/spread_angles.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

std::vector<std::string> stitch_order() {
    return {export_image::spectrum_chart, export_image::chroma_shift, export_image::tm,
            export_image::hue_shift,      export_image::color_sample, export_image::rf};
}

PhotometricPass photometric_pass(const std::vector<double>& c, const std::vector<double>& gamma,
                                 const std::vector<std::vector<double>>& rows) {
    PhotometricPass out;
    bool found = false;
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size() && i < gamma.size(); ++i)
            if (!found || row[i] > out.i_max) {
                out.i_max = row[i];
                out.gamma_max = gamma[i];
                found = true;
            }
    if (!found) throw ImageExportError("the distribution has no intensities");
    const SpreadAngle beam = spread_angle(c, gamma, rows, kBeamFraction);
    const SpreadAngle field = spread_angle(c, gamma, rows, kFieldFraction);
    out.mean_beam = beam.mean;
    out.mean_field = field.mean;
    // A missing mean that gives no reason is reported as having no edge.
    if (!beam.mean) out.no_beam = no_angle_text(beam.missing.value_or(NoSpread::no_edge), "beam");
    if (!field.mean) out.no_field = no_angle_text(field.missing.value_or(NoSpread::no_edge), "field");
    return out;
}

std::optional<PrintCurves> print_curves(const std::vector<double>& c, const std::vector<double>& gamma,
                                        const std::vector<std::vector<double>>& rows) {
    // Matches a C value by exact equality, so 180.0 matches but 179.9999 does not, and the first
    // matching position wins. A row longer than the γ list is cut to it; a shorter one throws.
    const auto plane = [&](double angle) -> std::optional<std::vector<double>> {
        for (std::size_t k = 0; k < c.size() && k < rows.size(); ++k)
            if (c[k] == angle) {
                std::vector<double> row = rows[k];
                if (row.size() < gamma.size()) throw ImageExportError("a plane is shorter than the γ list");
                row.resize(gamma.size());
                return row;
            }
        return std::nullopt;
    };
    auto c0 = plane(0), c180 = plane(180);
    if (!c0 || !c180) return std::nullopt;
    PrintCurves out;
    out.gamma = gamma;
    out.c0 = std::move(*c0);
    out.c180 = std::move(*c180);
    // C90 and C270 are kept only as a pair; either one alone is dropped.
    auto c90 = plane(90), c270 = plane(270);
    if (c90 && c270) {
        out.c90 = std::move(c90);
        out.c270 = std::move(c270);
    }
    // Starting at 1 keeps the peak at least 1, even for a distribution that is all zeros.
    double peak = 1.0;
    for (const auto* row : {&out.c0, &out.c180, out.c90 ? &*out.c90 : nullptr, out.c270 ? &*out.c270 : nullptr})
        if (row)
            for (double v : *row) peak = std::max(peak, v);
    out.peak = peak;
    return out;
}

PolarFraming polar_framing(double gamma_max, const std::vector<double>& gamma) {
    const double largest = gamma.empty() ? 0.0 : *std::max_element(gamma.begin(), gamma.end());
    // For example, a peak at γ 60, or a γ list ending at 180, gives the wider range of 2.2 with
    // the centre at mid-height.
    if (gamma_max > 45.0 || largest >= 180.0) return {2.2, 0.5};
    return {1.5, 0.75};
}

std::optional<LuxScale> lux_scale(const PrintCurves& curves) {
    // The negated test also turns away a NaN or a negative I0. Example: I0 = 2000 cd gives k =
    // 0.25 and a distance of √4 = 2.00 m, where I0 / d² is again 500 lx.
    if (curves.c0.empty() || !(curves.c0.front() > 0)) return std::nullopt;
    const double i0 = curves.c0.front();
    return LuxScale{500.0 / i0, fnd::round_half_even(std::sqrt(i0 / 500.0), 2)};
}

std::string left_out_text(const std::vector<LeftOutPictures>& left_out) {
    std::string out;
    for (const auto& l : left_out) {
        // Entries are separated by newlines with none trailing; an empty list gives an empty
        // string.
        if (!out.empty()) out += "\n";
        for (std::size_t i = 0; i < l.names.size(); ++i) out += (i ? ", " : "") + l.names[i];
        out += ": " + l.reason;
    }
    return out;
}

}  // namespace q58::visualiser
