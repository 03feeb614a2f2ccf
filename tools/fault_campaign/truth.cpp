#include "truth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "virtual_instrument.hpp"

namespace q58::fault_campaign {

namespace {
constexpr double kDeg = std::numbers::pi / 180;
}  // namespace

virtual_lab::Luminaire smooth_gaussian_luminaire() {
    virtual_lab::Luminaire l;
    l.intensity = [](double c, double gamma) {
        if (gamma < 0) {
            gamma = -gamma;
            c += 180;
        }
        const double sigma = 60 / (2 * std::sqrt(2 * std::log(2.0)));
        return 1000 * std::exp(-gamma * gamma / (2 * sigma * sigma)) *
               (1 + 0.2 * std::cos(c * kDeg) * std::sin(gamma * kDeg));
    };
    return l;
}

double chain_peak_counts(const LidTruth& truth, double c, double gamma, double time_us) {
    emulator::VirtualInstrument instrument;
    const double lx = truth.intensity(c, gamma) / (truth.distance * truth.distance);
    const double kelvin = truth.cct(c, gamma);
    instrument.set_source([&](double nm) { return virtual_lab::black_body_irradiance(nm, kelvin, lx); });
    const auto lit = instrument.expected_counts(1, time_us);
    instrument.set_source([](double) { return 0.0; });
    const auto dark = instrument.expected_counts(1, time_us);
    double peak = 0;
    for (std::size_t i = 0; i < lit.size() && i < dark.size(); ++i) peak = std::max(peak, lit[i] - dark[i]);
    return peak;
}

LidTruth lid_truth(const DrawnRun& drawn) {
    LidTruth t;
    t.luminaire = drawn.truth == Truth::SmoothGaussian ? smooth_gaussian_luminaire() : virtual_lab::batwing_luminaire();
    t.distance = drawn.lid.distance;
    t.peak = 1000;
    return t;
}

virtual_lab::HeadLabOptions head_lab_options(const DrawnRun& drawn) {
    virtual_lab::HeadLabOptions o;
    o.peak_cd = 1000;
    if (drawn.truth == Truth::SmoothGaussian) {
        // The beam on the head's axis and the detector in the middle of both travels.
        o.head.beam_fwhm_deg = 40;
        o.head.beam_offset_pan_deg = 0;
        o.head.beam_offset_tilt_deg = 0;
        o.detector_pan_deg = 0;
        o.detector_tilt_deg = 0;
        return o;
    }
    // The lab's own head (true travels 536° and 226°, its beam 1.3° PAN and −0.7° TILT off its
    // mechanical zero), with a beam 30° wide across PAN, 44° across TILT and a little narrower
    // toward −TILT: each C plane sees its own profile, and C and C + 180 differ.
    o.head.beam_fwhm_deg = 30;
    o.head.beam_fwhm_pan_plus_deg = 30;
    o.head.beam_fwhm_pan_minus_deg = 30;
    o.head.beam_fwhm_tilt_plus_deg = 44;
    o.head.beam_fwhm_tilt_minus_deg = 38;
    o.detector_pan_deg = drawn.head.detector_pan;
    o.detector_tilt_deg = drawn.head.detector_tilt;
    return o;
}

HeadTruth head_truth(const DrawnRun& drawn) {
    HeadTruth t;
    t.options = head_lab_options(drawn);
    t.peak = t.options.peak_cd;
    const auto& m = t.options.head;
    // Where a calibration finds the spot's centre; the measurement starts there.
    const double pan =
        virtual_lab::HeadLab::axis_value_for(t.options.detector_pan_deg - m.beam_offset_pan_deg, m.pan_travel_deg);
    const double tilt =
        virtual_lab::HeadLab::axis_value_for(t.options.detector_tilt_deg - m.beam_offset_tilt_deg, m.tilt_travel_deg);
    t.start_pan = static_cast<int>(std::lround(pan));
    t.start_tilt = static_cast<int>(std::lround(tilt));
    return t;
}

double HeadTruth::intensity(double c, double gamma) const {
    // The turn a direction asks for (at C 0 and 180 no TILT at all), over the head's true travels.
    const double tilt_turn = (c == 0 || c == 180) ? 0.0 : std::atan(std::sin(c * kDeg) * std::tan(gamma * kDeg)) / kDeg;
    const double pan_turn = std::asin(std::cos(c * kDeg) * std::sin(gamma * kDeg)) / kDeg;
    const auto& m = options.head;
    const double pan_value = start_pan + pan_turn * 65536.0 / m.pan_travel_deg;
    const double tilt_value = start_tilt + tilt_turn * 65536.0 / m.tilt_travel_deg;
    emulator::MovingHeadModel settled = m;
    settled.settle_tau_s = 0;
    emulator::VirtualMovingHead head(settled);
    head.set_axis_values(static_cast<int>(std::lround(pan_value)), static_cast<int>(std::lround(tilt_value)), 0);
    const auto detector = emulator::VirtualMovingHead::direction(options.detector_pan_deg, options.detector_tilt_deg);
    return peak * head.relative_intensity(1.0, detector);
}

double grid_flux(const std::function<double(double, double)>& intensity, const std::vector<double>& planes,
                 const std::vector<double>& gamma) {
    if (planes.empty()) return 0;
    double sum = 0;
    for (double c : planes)
        for (std::size_t k = 0; k + 1 < gamma.size(); ++k) {
            const double a = intensity(c, gamma[k]), b = intensity(c, gamma[k + 1]);
            sum += (a + b) / 2 * 2 * std::numbers::pi * (std::cos(gamma[k] * kDeg) - std::cos(gamma[k + 1] * kDeg));
        }
    return sum / static_cast<double>(planes.size());
}

}  // namespace q58::fault_campaign
