#include "virtual_instrument.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace q58::emulator {

double illuminant_a(double nm) {
    // CIE 15 formula of illuminant A, normalised to 100 at 560 nm.
    const double c2 = 1.435e7;
    const double t = 2848.0;
    const double r = 560.0 / nm;
    return 100.0 * r * r * r * r * r * (std::exp(c2 / (t * 560.0)) - 1.0) / (std::exp(c2 / (t * nm)) - 1.0);
}

double white_led(double nm) {
    const double blue = std::exp(-0.5 * std::pow((nm - 450.0) / 10.0, 2));
    const double phosphor = 0.55 * std::exp(-0.5 * std::pow((nm - 570.0) / 55.0, 2));
    return 120.0 * (blue + phosphor);
}

SourceSpectrum source_by_name(const std::string& name) {
    if (name == "A") return illuminant_a;
    if (name == "led") return white_led;
    if (name == "dark") return [](double) { return 0.0; };
    throw std::invalid_argument("unknown light source '" + name + "' (A, led, dark)");
}

double ChannelModel::wavelength(int pixel) const {
    const double i = pixel;
    return polynomial[0] + polynomial[1] * i + polynomial[2] * i * i + polynomial[3] * i * i * i +
           polynomial[4] * i * i * i * i + polynomial[5] * i * i * i * i * i;
}

double ChannelModel::sensitivity(double nm) const {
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
    std::normal_distribution<double> noise(0.0, model_.noise_sigma > 0 ? model_.noise_sigma : 1.0);
    std::vector<std::int16_t> out(kPixels);
    for (int i = 0; i < kPixels; ++i) {
        double c = counts[i];
        if (model_.noise_sigma > 0) c += noise(rng_);
        if (saturate) c = 65535.0;
        c = std::clamp(std::round(c), 0.0, 65535.0);
        out[i] = static_cast<std::int16_t>(static_cast<int>(c) - 32768);
    }
    return out;
}

double VirtualInstrument::calibration_factor(int channel, double nm, double t_ref) const {
    const auto& ch = model_.channels.at(static_cast<std::size_t>(channel));
    return 1.0 / (model_.gain * ch.sensitivity(nm) * t_ref);
}

}  // namespace q58::emulator
