#include "virtual_lab.hpp"

#include <cmath>

#include "black_body.hpp"

namespace q58::virtual_lab {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

Luminaire cosine_luminaire(double peak_cd) {
    Luminaire l;
    l.intensity = [peak_cd](double, double gamma) {
        const double c = std::cos(gamma * kPi / 180.0);
        return c > 0 ? peak_cd * c : 0.0;
    };
    return l;
}

VirtualLab::VirtualLab(std::shared_ptr<goniometer_emulator::GoniometerController> controller, Luminaire luminaire,
                       double distance_m)
    : controller_(std::move(controller)), luminaire_(std::move(luminaire)), distance_(distance_m) {}

Direction VirtualLab::direction() {
    const auto p = controller_->positions();
    Direction d;
    d.c = std::fmod(p.c_custom, 360.0);
    if (d.c < 0) d.c += 360.0;
    d.gamma = p.gamma_custom;
    return d;
}

double VirtualLab::illuminance() {
    const Direction d = direction();
    return luminaire_.intensity(d.c, d.gamma) / (distance_ * distance_);
}

double VirtualLab::cct() {
    const Direction d = direction();
    return luminaire_.cct(d.c, d.gamma);
}

emulator::SourceSpectrum VirtualLab::source(double units_per_lx) {
    return [this, units_per_lx](double nm) {
        const double t = cct();
        return units_per_lx * illuminance() * planck(nm, t) / planck(560.0, t);
    };
}

}  // namespace q58::virtual_lab
