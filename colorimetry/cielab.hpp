#pragma once
// CIELAB coordinates (white point D65, 2°), their normalised and polar forms, and colour
// differences.
#include "colorimetry/colour_types.hpp"

namespace q58::colorimetry {

double f_Lab(double t);
Lab XYZ_to_Lab(double X, double Y, double Z);
Lanbn Lab_to_Lanbn(double L, double a, double b);
Labanbn XYZ_to_Labanbn(double X, double Y, double Z);
LCHab Lab_to_LCHab(double L, double a, double b);
double deltaE_Lab(double L1, double a1, double b1, double L2, double a2, double b2);
double deltaE_ab(double a1, double b1, double a2, double b2);
double deltaE_Lab_CMC_1994(double L1, double a1, double b1, double L2, double a2, double b2);
double deltaC(double u_test, double v_test, double u_planck, double v_planck);

}  // namespace q58::colorimetry
