#pragma once
// The emulated spectrometer's optics and sensor: a light source given as a spectrum, seen by
// each channel's 288 pixels through the channel's wavelength polynomial, weighted by the
// channel's sensitivity, integrated over the exposure, plus the dark current a·t + b (times
// the dark multiplier), noise, and saturation at 65535 counts. A light that changes during the
// exposure is given as its mean over the exposure, pixel by pixel (source_at_pixels, averaged).
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace q58::emulator {

inline constexpr int kPixels = 288;
inline constexpr double kDarkMultiplier = 1.04;

// A spectral power distribution, relative units per nm.
using SourceSpectrum = std::function<double(double nm)>;

// CIE illuminant A (Planck at 2856 K), 100 at 560 nm.
double illuminant_a(double nm);
// A phosphor-converted white LED: a blue peak at 450 nm and a broad phosphor band.
double white_led(double nm);
// CIE daylight of 6504 K (D65) from the daylight components, 100 near 560 nm: light at every
// wavelength with the dips of the sun's spectrum.
double daylight_d65(double nm);
// A source by name: "A", "led", "daylight", "dark" (no light); throws std::invalid_argument otherwise.
SourceSpectrum source_by_name(const std::string& name);

struct ChannelModel {
    std::array<double, 6> polynomial{};  // wavelength of pixel i: A + B·i + ... + F·i^5
    double dark_a = 0.0;                 // dark counts per µs
    double dark_b = 0.0;                 // dark counts
    double sensitivity_peak_nm = 600.0;
    double sensitivity_width_nm = 150.0;
    double sensitivity_floor = 0.25;
    std::string sensor_name;

    double wavelength(int pixel) const;
    double sensitivity(double nm) const;
};

struct InstrumentModel {
    std::array<ChannelModel, 2> channels;  // channel A (1), channel B (2)
    double gain = 0.0075;                  // counts per source unit per µs at sensitivity 1
    double noise_sigma = 0.0;              // counts
    std::uint64_t seed = 58;
};

// The emulator's own instrument, the one its sample calibration files describe.
InstrumentModel default_instrument();

class VirtualInstrument {
public:
    explicit VirtualInstrument(InstrumentModel model = default_instrument());

    void set_source(SourceSpectrum source) { source_ = std::move(source); }
    const SourceSpectrum& source() const { return source_; }
    void set_noise(double sigma) { model_.noise_sigma = sigma; }
    const InstrumentModel& model() const { return model_; }

    // Counts (0..65535) of one channel (0 = A, 1 = B) for an integration time in µs, the source
    // shining at `light` times its level.
    std::vector<double> expected_counts(int channel, double time_us, double light = 1.0) const;
    // The signed 16-bit samples the device sends: counts with noise, saturated, minus 32768.
    std::vector<std::int16_t> frame(int channel, double time_us, bool saturate = false, double light = 1.0);
    // The same for a light given pixel by pixel (the source's values at the channel's pixels).
    std::vector<std::int16_t> frame_of(int channel, double time_us, bool saturate, double light,
                                       const std::vector<double>& source_px);
    // The source's values at a channel's pixel wavelengths now.
    std::vector<double> source_at_pixels(int channel) const;
    // The pixel wavelengths of a channel, nm.
    std::vector<double> pixel_wavelengths(int channel) const;

    // Calibration factor at a 1 nm grid point for reference time t_ref: the factor that turns
    // dark-removed counts at t_ref back into the source's value.
    double calibration_factor(int channel, double nm, double t_ref) const;

private:
    InstrumentModel model_;
    SourceSpectrum source_;
    std::mt19937_64 rng_;
};

}  // namespace q58::emulator
