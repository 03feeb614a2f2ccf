/*
 * Models the spectrometer's optics. Source functions give relative power per nm, and each channel
 * maps pixels 1..288 to wavelengths through its polynomial and weights light by a Gaussian
 * sensitivity above a floor. counts_of turns source values at the pixels, gain, sensitivity,
 * exposure and the scaled dark term into ideal counts. frame_of adds noise from the instrument's
 * own seeded generator and packs the counts into offset signed samples. calibration_factor inverts
 * the signal part of that same formula.
 */
#include "virtual_instrument.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace q58::emulator {

double illuminant_a(double nm) {
    // CIE 15 formula of illuminant A, normalised to 100 at 560 nm.
    const double c2 = 1.435e7;
    const double t = 2848.0;
    // r is 560/nm, so at 560 nm both the power term and the exponential ratio are 1, and the value
    // is exactly 100.
    const double r = 560.0 / nm;
    return 100.0 * r * r * r * r * r * (std::exp(c2 / (t * 560.0)) - 1.0) / (std::exp(c2 / (t * nm)) - 1.0);
}

double white_led(double nm) {
    const double blue = std::exp(-0.5 * std::pow((nm - 450.0) / 10.0, 2));
    const double phosphor = 0.55 * std::exp(-0.5 * std::pow((nm - 570.0) / 55.0, 2));
    return 120.0 * (blue + phosphor);
}

namespace {

// The CIE daylight components S0, S1, S2 at 10 nm from 300 to 830 nm (CIE 15).
constexpr double kDaylightComponents[][3] = {
    {0.04, 0.02, 0.00},
    {6.00, 4.50, 2.00},
    {29.60, 22.40, 4.00},
    {55.30, 42.00, 8.50},
    {57.30, 40.60, 7.80},
    {61.80, 41.60, 6.70},
    {61.50, 38.00, 5.30},
    {68.80, 42.40, 6.10},
    {63.40, 38.50, 3.00},
    {65.80, 35.00, 1.20},
    {94.80, 43.40, -1.10},
    {104.80, 46.30, -0.50},
    {105.90, 43.90, -0.70},
    {96.80, 37.10, -1.20},
    {113.90, 36.70, -2.60},
    {125.60, 35.90, -2.90},
    {125.50, 32.60, -2.80},
    {121.30, 27.90, -2.60},
    {121.30, 24.30, -2.60},
    {113.50, 20.10, -1.80},
    {113.10, 16.20, -1.50},
    {110.80, 13.20, -1.30},
    {106.50, 8.60, -1.20},
    {108.80, 6.10, -1.00},
    {105.30, 4.20, -0.50},
    {104.40, 1.90, -0.30},
    {100.00, 0.0, 0.00},
    {96.00, -1.60, 0.20},
    {95.10, -3.50, 0.50},
    {89.10, -3.50, 2.10},
    {90.50, -5.80, 3.20},
    {90.30, -7.20, 4.10},
    {88.40, -8.60, 4.70},
    {84.00, -9.50, 5.10},
    {85.10, -10.90, 6.70},
    {81.90, -10.70, 7.30},
    {82.60, -12.00, 8.60},
    {84.90, -14.00, 9.80},
    {81.30, -13.60, 10.20},
    {71.90, -12.00, 8.30},
    {74.30, -13.30, 9.60},
    {76.40, -12.90, 8.50},
    {63.30, -10.60, 7.00},
    {71.70, -11.60, 7.60},
    {77.00, -12.20, 8.00},
    {65.20, -10.20, 6.70},
    {47.70, -7.80, 5.20},
    {68.60, -11.20, 7.40},
    {65.00, -10.40, 6.80},
    {66.00, -10.60, 7.00},
    {61.00, -9.70, 6.40},
    {53.30, -8.30, 5.50},
    {58.90, -9.30, 6.10},
    {61.90, -9.80, 6.50}};

}  // namespace

double daylight_d65(double nm) {
    // M1 and M2 of the CIE daylight of 6504 K (CIE 15), the components interpolated linearly.
    const double t = 6504.0;
    const double xd = -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063;
    const double yd = -3.0 * xd * xd + 2.870 * xd - 0.275;
    const double m = 0.0241 + 0.2562 * xd - 0.7341 * yd;
    const double m1 = (-1.3515 - 1.7703 * xd + 5.9114 * yd) / m;
    const double m2 = (0.0300 - 31.4424 * xd + 30.0717 * yd) / m;
    constexpr int n = static_cast<int>(std::size(kDaylightComponents));
    // The table has 54 rows covering 300..830 nm. pos is clamped, so wavelengths outside that
    // range take the end rows, and i is capped at n - 2 so that row i + 1 exists. For 555 nm: pos
    // is 25.5, i is 25 and f is 0.5, halfway between the 550 and 560 nm rows.
    const double pos = std::clamp((nm - 300.0) / 10.0, 0.0, n - 1.0);
    const int i = std::min(static_cast<int>(pos), n - 2);
    const double f = pos - i;
    double s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = (1.0 - f) * kDaylightComponents[i][k] + f * kDaylightComponents[i + 1][k];
    return s[0] + m1 * s[1] + m2 * s[2];
}

SourceSpectrum source_by_name(const std::string& name) {
    if (name == "A") return illuminant_a;
    if (name == "led") return white_led;
    if (name == "daylight") return daylight_d65;
    // No light: every wavelength gives 0, so frames hold only the dark term and noise.
    if (name == "dark") return [](double) { return 0.0; };
    throw std::invalid_argument("unknown light source '" + name + "' (A, led, daylight, dark)");
}

double ChannelModel::wavelength(int pixel) const {
    // Pixels count from 1, as pixel_wavelengths passes them. Channel A's pixel 1 lies near 338.12
    // nm (336.25 + 1.875 - 0.000225 + ...).
    const double i = pixel;
    return polynomial[0] + polynomial[1] * i + polynomial[2] * i * i + polynomial[3] * i * i * i +
           polynomial[4] * i * i * i * i + polynomial[5] * i * i * i * i * i;
}

double ChannelModel::sensitivity(double nm) const {
    // At the peak z is 0 and the sensitivity is 1. Far from the peak it falls toward
    // sensitivity_floor. Channel A at 740 nm, one width from its 580 nm peak, gives 0.25 + 0.75 ·
    // e^-0.5 ≈ 0.705.
    const double z = (nm - sensitivity_peak_nm) / sensitivity_width_nm;
    return sensitivity_floor + (1.0 - sensitivity_floor) * std::exp(-0.5 * z * z);
}

InstrumentModel default_instrument() {
    InstrumentModel m;
    auto& a = m.channels[0];
    a.polynomial = {336.25, 1.875, -2.25e-4, 1.5e-8, 0.0, 0.0};
    a.dark_a = 0.0125;
    a.dark_b = 1150.0;
    a.sensitivity_peak_nm = 580.0;
    a.sensitivity_width_nm = 160.0;
    a.sensor_name = "EMU-A-0001";
    auto& b = m.channels[1];
    b.polynomial = {337.5, 1.86, -2.2e-4, 1.0e-8, 0.0, 0.0};
    b.dark_a = 0.015;
    b.dark_b = 1250.0;
    b.sensitivity_peak_nm = 620.0;
    b.sensitivity_width_nm = 150.0;
    b.sensor_name = "EMU-B-0002";
    return m;
}

VirtualInstrument::VirtualInstrument(InstrumentModel model)
    : model_(std::move(model)), source_(illuminant_a), rng_(model_.seed) {}

std::vector<double> VirtualInstrument::pixel_wavelengths(int channel) const {
    const auto& ch = model_.channels.at(static_cast<std::size_t>(channel));
    std::vector<double> nm(kPixels);
    for (int p = 1; p <= kPixels; ++p) nm[static_cast<std::size_t>(p - 1)] = ch.wavelength(p);
    return nm;
}

std::vector<double> VirtualInstrument::source_at_pixels(int channel) const {
    std::vector<double> values = pixel_wavelengths(channel);
    for (double& v : values) v = source_(v);
    return values;
}

namespace {

std::vector<double> counts_of(const InstrumentModel& model, int channel, double time_us, double light,
                              const std::vector<double>& source_px) {
    const auto& ch = model.channels.at(static_cast<std::size_t>(channel));
    std::vector<double> counts(kPixels);
    // The dark term is the same at every pixel. Channel A at 40000 µs gives (0.0125 · 40000 +
    // 1150) · 1.04 = 1716 counts.
    const double dark = (ch.dark_a * time_us + ch.dark_b) * kDarkMultiplier;
    for (int p = 1; p <= kPixels; ++p) {
        const double nm = ch.wavelength(p);
        counts[p - 1] = dark + model.gain * light * source_px[static_cast<std::size_t>(p - 1)] * ch.sensitivity(nm) * time_us;
    }
    return counts;
}

}  // namespace

std::vector<double> VirtualInstrument::expected_counts(int channel, double time_us, double light) const {
    return counts_of(model_, channel, time_us, light, source_at_pixels(channel));
}

std::vector<std::int16_t> VirtualInstrument::frame(int channel, double time_us, bool saturate, double light) {
    return frame_of(channel, time_us, saturate, light, source_at_pixels(channel));
}

std::vector<std::int16_t> VirtualInstrument::frame_of(int channel, double time_us, bool saturate, double light,
                                                      const std::vector<double>& source_px) {
    const auto counts = counts_of(model_, channel, time_us, light, source_px);
    // A normal distribution needs a positive sigma, so 1.0 is passed when noise is off. In that
    // case the distribution is never drawn from.
    std::normal_distribution<double> noise(0.0, model_.noise_sigma > 0 ? model_.noise_sigma : 1.0);
    std::vector<std::int16_t> out(kPixels);
    for (int i = 0; i < kPixels; ++i) {
        double c = counts[i];
        if (model_.noise_sigma > 0) c += noise(rng_);
        // Saturation replaces the whole value, noise included, by the top count.
        if (saturate) c = 65535.0;
        c = std::clamp(std::round(c), 0.0, 65535.0);
        // Counts 0..65535 are shifted by 32768 into int16: 0 becomes -32768 and 65535 becomes
        // 32767.
        out[i] = static_cast<std::int16_t>(static_cast<int>(c) - 32768);
    }
    return out;
}

double VirtualInstrument::calibration_factor(int channel, double nm, double t_ref) const {
    const auto& ch = model_.channels.at(static_cast<std::size_t>(channel));
    // Counts minus dark at t_ref equal gain · source · sensitivity · t_ref, so this factor gives
    // the source value back. Channel A at 580 nm with t_ref 40000 gives 1 / (0.0075 · 1 · 40000) =
    // 1/300.
    return 1.0 / (model_.gain * ch.sensitivity(nm) * t_ref);
}

}  // namespace q58::emulator
