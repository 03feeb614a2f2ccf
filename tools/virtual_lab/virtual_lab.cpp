#include "virtual_lab.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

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

Luminaire gaussian_luminaire(double fwhm_deg, double peak_cd) {
    // exp(−γ² / 2σ²) falls to one half at γ = FWHM / 2.
    const double sigma = fwhm_deg / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    Luminaire l;
    l.intensity = [peak_cd, sigma](double, double gamma) {
        return std::fabs(gamma) >= 90.0 ? 0.0 : peak_cd * std::exp(-gamma * gamma / (2.0 * sigma * sigma));
    };
    return l;
}

Luminaire luminaire_by_name(const std::string& name, double peak_cd) {
    if (name == "cosine") return cosine_luminaire(peak_cd);
    if (name.starts_with("gauss") && name.size() > 5) {
        std::size_t used = 0;
        double fwhm = 0;
        try {
            fwhm = std::stod(name.substr(5), &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == name.size() - 5 && fwhm > 0 && fwhm < 180) return gaussian_luminaire(fwhm, peak_cd);
    }
    throw std::invalid_argument("unknown luminaire \"" + name + "\" (cosine, gaussN with N the beam's width in degrees)");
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

emulator::SourceSpectrum VirtualLab::source() {
    return [this](double nm) { return black_body_irradiance(nm, cct(), illuminance()); };
}

double VirtualLab::seconds() {
    return std::chrono::duration<double>(controller_->clock().now().time_since_epoch()).count();
}

Exposure VirtualLab::open_exposure() {
    Exposure e;
    e.from_s = seconds();
    e.first = direction();
    e.gamma_min = e.gamma_max = e.first.gamma;
    e.illuminance = illuminance();
    return e;
}

void VirtualLab::close_exposure(Exposure& e) {
    e.to_s = seconds();
    e.last = direction();
    e.gamma_min = std::min(e.gamma_min, e.last.gamma);
    e.gamma_max = std::max(e.gamma_max, e.last.gamma);
    e.illuminance = (e.illuminance + illuminance()) / 2;
    std::lock_guard lock(record_mutex_);
    record_.push_back(e);
}

std::vector<Exposure> VirtualLab::exposures() const {
    std::lock_guard lock(record_mutex_);
    return record_;
}

}  // namespace q58::virtual_lab
