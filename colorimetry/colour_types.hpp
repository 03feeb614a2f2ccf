#pragma once
// Value types of the colour engine: tristimulus values, chromaticities, CIELAB coordinates,
// chromaticity points and 3 x 3 matrices.
#include <array>
#include <utility>

namespace q58::colorimetry {

struct XYZ {
    double X;
    double Y;
    double Z;
    bool operator==(const XYZ&) const = default;
};

struct Lab {
    double L;
    double a;
    double b;
};

struct Lanbn {
    double L;
    double an;
    double bn;
};

struct Labanbn {
    double L;
    double a;
    double b;
    double an;
    double bn;
};

struct LCHab {
    double L;
    double C;
    double h;
};

struct xyY {
    double x;
    double y;
    double Y;
};

struct xyYLabanbn {
    double x;
    double y;
    double Y;
    double L;
    double a;
    double b;
    double an;
    double bn;
};

using Point = std::pair<double, double>;
using Matrix3 = std::array<std::array<double, 3>, 3>;

}  // namespace q58::colorimetry
