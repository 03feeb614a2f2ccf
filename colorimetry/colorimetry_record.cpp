/*
 * Fills a Colorimetry record from a spectrum: tristimulus values, CIELAB, xy, uv, Duv, peak and
 * dominant wavelength, CCT and colour rendering. When both x and y are supplied, XYZ is instead
 * rebuilt from them at Y = 100. calculate builds all values in a fresh record and assigns it to
 * *this only at the end, so an exception leaves the earlier results in place. presentation prints
 * the stored fields. calculate_colorimetry is a lighter free function that returns a summary,
 * using xy_to_CCT for the temperature.
 */
#include "colorimetry/colorimetry_record.hpp"

#include <cmath>

#include "colorimetry/cct.hpp"
#include "colorimetry/console.hpp"
#include "colorimetry/cri.hpp"
#include "colorimetry/detail.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry {

Colorimetry::Colorimetry(std::string description) : description(std::move(description)) {}

// Resets every result by rebuilding the record from its description alone; the description is
// moved into the temporary and moved back by the assignment.
void Colorimetry::clear_variables() { *this = Colorimetry(std::move(description)); }

namespace {

// Wavelength of the largest value, the first on ties (a NaN value counts as the largest).
double peak_wavelength(const SPDTable& spd) {
    if (spd.empty()) throw ColorimetryError("calculate: the spectrum has no rows");
    std::size_t best = 0;
    for (std::size_t i = 0; i < spd.size(); ++i) {
        // A NaN is returned at once, because comparisons with NaN are always false and would never
        // select it.
        if (std::isnan(spd[i][1])) return spd[i][0];
        // Strict > keeps the first of equal maxima; for example, values 1, 3, 3 give the second
        // row's wavelength.
        if (spd[i][1] > spd[best][1]) best = i;
    }
    return spd[best][0];
}

std::string grid_text(GridNumber l1, GridNumber l2, GridNumber step) {
    return foundations::repr(l1.value()) + "-" + foundations::repr(l2.value()) + " step " +
           foundations::repr(step.value());
}

}  // namespace

void Colorimetry::calculate(const SPDTable& spd, GridNumber lambda1, GridNumber lambda2, GridNumber step, bool printing,
                            std::optional<double> x_given, std::optional<double> y_given) {
    // Results build up in this copy, so *this is replaced only after every step that can throw has
    // passed.
    Colorimetry fresh(description);
    fresh.SPD = spd;

    if (printing) say("OBLICZAM XYZ");
    XYZ xyz;
    if (x_given && y_given) {
        // The spectrum is used for XYZ only when x and y are not both given. With both given, Y is
        // fixed at 100, and y = 0 throws.
        xyz = xyY_to_XYZ(*x_given, *y_given, 100);
    } else {
        // The tristimulus step always runs with its own console output on, whatever printing is
        // set to here.
        const auto computed = SPD_to_XYZ_range_step(spd, lambda1, lambda2, step, true);
        if (!computed)
            throw ColorimetryError("calculate: no tristimulus values on the grid " + grid_text(lambda1, lambda2, step));
        xyz = *computed;
    }
    fresh.X = xyz.X;
    fresh.Y = xyz.Y;
    fresh.Z = xyz.Z;
    if (printing) say("X = ", xyz.X, ", Y = ", xyz.Y, ", Z = ", xyz.Z);
    fresh.S = xyz.X + xyz.Y + xyz.Z;

    const Labanbn lab = XYZ_to_Labanbn(xyz.X, xyz.Y, xyz.Z);
    fresh.L = lab.L;
    fresh.a = lab.a;
    fresh.b = lab.b;
    fresh.an = lab.an;
    fresh.bn = lab.bn;

    if (printing) say("OBLICZAM xy");
    const auto [cx, cy] = XYZ_to_xy(xyz.X, xyz.Y, xyz.Z);
    fresh.x = cx;
    fresh.y = cy;
    if (printing) say("x = ", cx, ", y = ", cy);
    if (printing) say("OBLICZAM uv");
    const auto [cu, cv] = xy_to_uv(cx, cy);
    fresh.u = cu;
    fresh.v = cv;
    if (printing) say("u = ", cu, ", v = ", cv);

    // Duv stays empty when uv lies outside the gate band.
    fresh.Duv = uv_to_Duv(cu, cv, false);
    // An empty spectrum throws here, before any result reaches *this.
    fresh.peak = peak_wavelength(spd);
    fresh.dominant = find_dominant_wavelength(cx, cy).dominant_wavelength;

    if (printing) say("OBLICZAM CCT");
    // The colour rendering below needs the same CCT of the same spectrum: it is found once and
    // its console lines are written for both uses.
    const detail::CCTOutcome cct = detail::evaluate_CCT(cu, cv);
    // The CCT console lines are written even when printing is false.
    detail::report_CCT(cct, true);
    fresh.CCT = cct.cct;
    if (printing) say("CCT = ", fresh.CCT ? foundations::repr(*fresh.CCT) : std::string("None"));

    if (printing) say("A TERAZ OBLICZAM CRI");
    // Only on the spectrum route does the rendering step reuse the XYZ and CCT found above. With a
    // given chromaticity, SPD_to_CRI works from the spectrum and the grid on its own.
    const bool spectrum_route = !(x_given && y_given);
    const CRIResult cri = spectrum_route ? detail::SPD_to_CRI_known_test(spd, lambda1.as_int(), lambda2.as_int(),
                                                                         step.as_int(), false, xyz, cct)
                                         : SPD_to_CRI(spd, lambda1, lambda2, step);
    fresh.Ra = cri.Ra;
    // Rn takes the per-sample indices, which presentation prints as a 14-value list.
    fresh.Rn = cri.R;
    if (printing) {
        say("OBLICZYŁEM CRI");
        say("Ra = ", fresh.Ra ? foundations::repr(*fresh.Ra) : std::string("None"));
    }
    *this = std::move(fresh);
}

namespace {

// An empty optional prints as None.
std::string field_text(const std::optional<double>& value) { return value ? foundations::repr(*value) : "None"; }

std::string field_text(const std::optional<std::array<double, 14>>& values) {
    if (!values) return "None";
    std::string out = "[";
    for (std::size_t i = 0; i < values->size(); ++i) out += (i ? ", " : "") + foundations::repr((*values)[i]);
    return out + "]";
}

}  // namespace

void Colorimetry::presentation() const {
    say("Colorimetry results");
    // Pointers to the members let one loop print the ten scalar fields; Rn goes through the array
    // overload of field_text.
    const std::pair<const char*, const std::optional<double>*> fields[] = {
        {"X: ", &X}, {"Y: ", &Y}, {"Z: ", &Z},     {"x: ", &x},     {"y: ", &y},
        {"u: ", &u}, {"v: ", &v}, {"Duv: ", &Duv}, {"CCT: ", &CCT}, {"Ra: ", &Ra},
    };
    for (const auto& [label, value] : fields) say(label, ' ', field_text(*value));
    say("Rn: ", ' ', field_text(Rn));
    say("peak: ", ' ', field_text(peak));
    say("dominant: ", ' ', field_text(dominant));
}

ColorimetrySummary calculate_colorimetry(const SPDTable& spd, const ConstTable& /*CMF*/, GridNumber lambda1,
                                         GridNumber lambda2, GridNumber my_step, bool printing) {
    const auto xyz = SPD_to_XYZ_range_step(spd, lambda1, lambda2, my_step, printing);
    if (!xyz)
        throw ColorimetryError("calculate_colorimetry: no tristimulus values on the grid " +
                               grid_text(lambda1, lambda2, my_step));
    const auto [x, y] = XYZ_to_xy(xyz->X, xyz->Y, xyz->Z);
    const auto [u, v] = xy_to_uv(x, y);
    // Unlike calculate, CCT comes from xy_to_CCT with its console lines on, and no Duv, CIELAB or
    // colour rendering is computed.
    const auto cct = xy_to_CCT(x, y, true);
    // The suffixes " double" and " empty" show whether a temperature was found.
    say("CCT here: ", cct ? foundations::repr(*cct) + " double" : std::string("None empty"));
    return {xyz->X, xyz->Y, xyz->Z, x, y, u, v, cct};
}

}  // namespace q58::colorimetry
