#include "black_body.hpp"

#include "colorimetry/tables.hpp"

namespace q58::virtual_lab {

double black_body_at_560_per_lx(double kelvin) {
    // K_m = 683 lm/W, the maximum luminous efficacy of photopic vision: 0.683 lm/mW.
    constexpr double kLumensPerMilliwatt = 0.683;
    const colorimetry::ConstTable& cmf = colorimetry::CMF_2DEG_360_830_1NM;
    double sum = 0;
    for (std::size_t r = 0; r < cmf.rows; ++r) sum += planck(cmf(r, 0), kelvin) / planck(560.0, kelvin) * cmf(r, 2);
    return 1.0 / (kLumensPerMilliwatt * sum);
}

double black_body_irradiance(double nm, double kelvin, double lx) {
    // The source is sampled pixel by pixel at one colour temperature: its scale is kept.
    thread_local double last_kelvin = -1, last_scale = 0;
    if (kelvin != last_kelvin) {
        last_scale = black_body_at_560_per_lx(kelvin);
        last_kelvin = kelvin;
    }
    return lx * last_scale * planck(nm, kelvin) / planck(560.0, kelvin);
}

Chromaticity black_body_chromaticity(double kelvin) {
    // The same temperature is asked for again and again (a direction's light, exposure after
    // exposure): the sums are kept for the last one.
    thread_local double last_kelvin = -1;
    thread_local Chromaticity last;
    if (kelvin == last_kelvin) return last;
    const colorimetry::ConstTable& cmf = colorimetry::CMF_2DEG_360_830_1NM;
    double X = 0, Y = 0, Z = 0;
    for (std::size_t r = 0; r < cmf.rows; ++r) {
        const double e = planck(cmf(r, 0), kelvin);
        X += e * cmf(r, 1);
        Y += e * cmf(r, 2);
        Z += e * cmf(r, 3);
    }
    last = {X / (X + Y + Z), Y / (X + Y + Z)};
    last_kelvin = kelvin;
    return last;
}

}  // namespace q58::virtual_lab
