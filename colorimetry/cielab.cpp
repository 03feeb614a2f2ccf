/*
 * Turns XYZ into CIELAB against a fixed D65 white (95.047, 100, 108.883), so XYZ must be on the
 * scale where Y = 100 is white. It then derives a/L and b/L, the polar LCh form, and three
 * colour-difference measures. deltaC is the same Euclidean distance, taken between two uv points.
 */
#include "colorimetry/cielab.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace q58::colorimetry {

// Cube root above 0.008856 and a straight line below it. The two pieces meet there:
// (903.3·0.008856 + 16)/116 ≈ 0.2069, and the cube root of 0.008856 is also ≈ 0.2069.
double f_Lab(double t) { return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16) / 116; }

Lab XYZ_to_Lab(double X, double Y, double Z) {
    constexpr double Xn = 95.047, Yn = 100.0, Zn = 108.883;
    const double fy = f_Lab(Y / Yn);
    const double L = 116 * fy - 16;
    // L is zero only when Y is zero, since fy is then 16/116. In that case a and b are forced to
    // 0, whatever X and Z are.
    if (L == 0) return {0.0, 0.0, 0.0};
    return {L, 500 * (f_Lab(X / Xn) - fy), 200 * (fy - f_Lab(Z / Zn))};
}

Lanbn Lab_to_Lanbn(double L, double a, double b) {
    // Divides by lightness, so black returns all zeros instead of dividing by zero.
    if (L == 0) return {0, 0, 0};
    return {L, a / L, b / L};
}

Labanbn XYZ_to_Labanbn(double X, double Y, double Z) {
    const Lab lab = XYZ_to_Lab(X, Y, Z);
    const Lanbn n = Lab_to_Lanbn(lab.L, lab.a, lab.b);
    return {lab.L, lab.a, lab.b, n.an, n.bn};
}

LCHab Lab_to_LCHab(double L, double a, double b) {
    double h = std::atan2(b, a) * 180.0 / std::numbers::pi;
    // atan2 gives degrees in (−180, 180]; adding 360 to negative values moves the hue into [0,
    // 360).
    if (h < 0) h += 360.0;
    return {L, std::hypot(a, b), h};
}

double deltaE_Lab(double L1, double a1, double b1, double L2, double a2, double b2) {
    return std::sqrt((L2 - L1) * (L2 - L1) + (a2 - a1) * (a2 - a1) + (b2 - b1) * (b2 - b1));
}

double deltaE_ab(double a1, double b1, double a2, double b2) {
    return std::sqrt((a2 - a1) * (a2 - a1) + (b2 - b1) * (b2 - b1));
}

double deltaE_Lab_CMC_1994(double L1, double a1, double b1, double L2, double a2, double b2) {
    const double C1 = std::sqrt(a1 * a1 + b1 * b1);
    const double C2 = std::sqrt(a2 * a2 + b2 * b2);
    // dC is C1 − C2 while dL is L2 − L1; the signs vanish once each term is squared.
    const double dL = L2 - L1, dC = C1 - C2, da = a1 - a2, db = b1 - b2;
    // Rounding can leave the hue term slightly below zero for colours of equal hue.
    const double dH = std::sqrt(std::max(0.0, da * da + db * db - dC * dC));
    // The weights use only the first colour's chroma C1, so swapping the two colours can change
    // the result.
    const double SL = 1, SC = 1 + 0.045 * C1, SH = 1 + 0.015 * C1;
    return std::sqrt((dL / SL) * (dL / SL) + (dC / SC) * (dC / SC) + (dH / SH) * (dH / SH));
}

double deltaC(double u_test, double v_test, double u_planck, double v_planck) {
    return std::sqrt((u_test - u_planck) * (u_test - u_planck) + (v_test - v_planck) * (v_test - v_planck));
}

}  // namespace q58::colorimetry
