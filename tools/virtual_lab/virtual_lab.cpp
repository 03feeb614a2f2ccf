/*
 * Defines analytic luminaires as intensity and colour-temperature functions of C and γ, picks one
 * by name, and turns the goniometer controller's current custom axes into a direction. From that
 * direction it derives an inverse-square illuminance and a black-body spectrum for the
 * spectrometer. Every query asks the controller anew, so the light follows the arm's motion. An
 * exposure reads the light when opened and again when closed, averages the two ends and appends
 * the closed exposure to a mutex-guarded record.
 */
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
    // C is ignored; the intensity is clamped to 0 once cos γ ≤ 0, that is from 90° on.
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

Luminaire batwing_luminaire(double peak_cd) {
    Luminaire l;
    // A negative γ looks into the plane C + 180. Every term is even in γ or grows with sin γ,
    // so the planes meet without a step at γ 0.
    auto folded = [](double& c, double& gamma) {
        if (gamma < 0) {
            gamma = -gamma;
            c += 180.0;
        }
    };
    l.intensity = [peak_cd, folded](double c, double gamma) {
        folded(c, gamma);
        const double g = gamma * kPi / 180.0, cr = c * kPi / 180.0;
        // At γ 0: the cosine gives 0.30, the lobes 0.70·e^(−3.68) ≈ 0.018, the glow ≈ 0.0001, the
        // planes 1 and the ripple 1.04, so I ≈ 0.33·peak_cd.
        const double cosine = 0.30 * std::max(std::cos(g), 0.0);
        const double lobes = 0.70 * std::exp(-(gamma - 38.0) * (gamma - 38.0) / (2.0 * 14.0 * 14.0));
        const double glow = 0.25 * std::exp(-(gamma - 72.0) * (gamma - 72.0) / (2.0 * 18.0 * 18.0));
        const double planes = 1.0 + std::sin(g) * (0.25 * std::cos(cr) + 0.12 * std::sin(cr));
        const double ripple = 1.0 + 0.04 * std::cos(2.0 * kPi * gamma / 7.0);
        return peak_cd * (cosine + (lobes + glow) * planes) * ripple;
    };
    l.cct = [folded](double c, double gamma) {
        folded(c, gamma);
        // γ is capped at 90°, so every direction at or beyond it gets 4200 K.
        const double s = std::sin(std::min(gamma, 90.0) * kPi / 180.0);
        return 3000.0 + 1200.0 * s * s;
    };
    return l;
}

Luminaire luminaire_by_name(const std::string& name, double peak_cd) {
    if (name == "cosine") return cosine_luminaire(peak_cd);
    if (name == "batwing") return batwing_luminaire(peak_cd);
    if (name.starts_with("gauss") && name.size() > 5) {
        std::size_t used = 0;
        double fwhm = 0;
        try {
            // used counts the characters stod read; the whole suffix must be a number. "gauss30"
            // gives 30, while "gauss30x" reads 2 of 3 characters and falls through to the throw.
            fwhm = std::stod(name.substr(5), &used);
        } catch (const std::exception&) {
            // A failed parse leaves used 0, which never equals the suffix length, so the name is
            // rejected.
            used = 0;
        }
        if (used == name.size() - 5 && fwhm > 0 && fwhm < 180) return gaussian_luminaire(fwhm, peak_cd);
    }
    throw std::invalid_argument("unknown luminaire \"" + name +
                                "\" (cosine, gaussN with N the beam's width in degrees, batwing)");
}

VirtualLab::VirtualLab(std::shared_ptr<goniometer_emulator::GoniometerController> controller, Luminaire luminaire,
                       double distance_m)
    : controller_(std::move(controller)), luminaire_(std::move(luminaire)), distance_(distance_m) {}

Direction VirtualLab::direction() {
    const auto p = controller_->positions();
    Direction d;
    // std::fmod keeps the sign, so a negative C is shifted up: −90 becomes 270. γ passes through
    // unchanged.
    d.c = std::fmod(p.c_custom, 360.0);
    if (d.c < 0) d.c += 360.0;
    d.gamma = p.gamma_custom;
    return d;
}

double VirtualLab::illuminance() {
    const Direction d = direction();
    // With 1000 cd at the default 5.66 m: 1000 / 32.04 ≈ 31.2 lx.
    return luminaire_.intensity(d.c, d.gamma) / (distance_ * distance_);
}

double VirtualLab::cct() {
    const Direction d = direction();
    return luminaire_.cct(d.c, d.gamma);
}

emulator::SourceSpectrum VirtualLab::source() {
    // Each sample calls cct() and illuminance() separately, so the controller is read twice per
    // wavelength.
    return [this](double nm) { return black_body_irradiance(nm, cct(), illuminance()); };
}

double VirtualLab::seconds() {
    // Exposure times are taken on the controller's clock, not on steady_clock.
    return std::chrono::duration<double>(controller_->clock().now().time_since_epoch()).count();
}

namespace {

// The light of one moment at the detector: Y (lx), X, Z, and its colour temperature.
struct Light {
    double Y = 0, X = 0, Z = 0, cct = 0;
};

Light light_of(double lx, double kelvin) {
    const Chromaticity xy = black_body_chromaticity(kelvin);
    // From the chromaticity (x, y) and Y: X = x/y·Y and Z = (1 − x − y)/y·Y.
    return {lx, xy.x / xy.y * lx, (1.0 - xy.x - xy.y) / xy.y * lx, kelvin};
}

}  // namespace

Exposure VirtualLab::open_exposure() {
    Exposure e;
    e.from_s = seconds();
    e.first = direction();
    e.gamma_min = e.gamma_max = e.first.gamma;
    // The light at the opening is stored in the same fields that close_exposure() then averages.
    const Light l = light_of(illuminance(), cct());
    e.illuminance = l.Y;
    e.X = l.X;
    e.Z = l.Z;
    e.cct = l.cct;
    return e;
}

void VirtualLab::close_exposure(Exposure& e) {
    e.to_s = seconds();
    e.last = direction();
    // The γ range comes from the two ends only; a swing beyond them between open and close is not
    // seen.
    e.gamma_min = std::min(e.gamma_min, e.last.gamma);
    e.gamma_max = std::max(e.gamma_max, e.last.gamma);
    const Light l = light_of(illuminance(), cct());
    // A mean of the two ends, not a time integral.
    e.illuminance = (e.illuminance + l.Y) / 2;
    e.X = (e.X + l.X) / 2;
    e.Z = (e.Z + l.Z) / 2;
    e.cct = (e.cct + l.cct) / 2;
    std::lock_guard lock(record_mutex_);
    record_.push_back(e);
}

std::vector<Exposure> VirtualLab::exposures() const {
    std::lock_guard lock(record_mutex_);
    return record_;
}

}  // namespace q58::virtual_lab
