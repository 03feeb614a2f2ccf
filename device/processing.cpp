#include "device/processing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <string>

#include "foundations/formats/number_text.hpp"

namespace q58::device {

namespace {

// Median as the mean of the two middle values for an even count; reorders `values`.
double median_in_place(std::vector<double>& values) {
    const std::size_t n = values.size();
    const std::size_t mid = n / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    const double upper = values[mid];
    if (n % 2 == 1) return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) / 2.0;
}

struct MedianSigma {
    double med;
    double sigma;
};

// Median and robust sigma (1.4826 * MAD + 1e-12) of `values`; `scratch` is reused storage.
MedianSigma median_sigma(std::vector<double>& values, std::vector<double>& scratch) {
    const double med = median_in_place(values);
    scratch.resize(values.size());
    std::transform(values.begin(), values.end(), scratch.begin(), [med](double v) { return std::abs(v - med); });
    const double mad = median_in_place(scratch);
    return {med, 1.4826 * mad + 1e-12};
}

// Ends the denoising when the change of the root-mean-square update between two passes falls
// below eps times the first pass's.
class ConvergenceRule {
public:
    explicit ConvergenceRule(double eps) : eps_(eps) {}
    bool after_pass(int pass, double e) {
        if (pass == 0) {
            reference_ = e;
            previous_ = e;
            return false;
        }
        if (std::abs(previous_ - e) < eps_ * reference_) return true;
        previous_ = e;
        return false;
    }

private:
    double eps_;
    double reference_ = 0.0;
    double previous_ = 0.0;
};

std::string nm_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

std::vector<double> grid_350_849() {
    std::vector<double> grid(kGridPoints);
    for (int i = 0; i < kGridPoints; ++i) grid[static_cast<std::size_t>(i)] = kGridFirstNm + i;
    return grid;
}

void subtract_dark(std::vector<double>& values, double time_us, double a, double b, double multiplier) {
    subtract_level(values, (time_us * a + b) * multiplier);
}

void subtract_level(std::vector<double>& values, double level) {
    for (double& v : values) {
        v -= level;
        if (v < 0.0) v = 0.0;
    }
}

NoiseFloor estimate_noise_floor(std::span<const double> y, double k_threshold, double clip_k, int max_iter,
                                double min_noise_fraction) {
    const std::size_t n = y.size();
    if (n == 0) throw ProcessingError("noise floor: the signal holds no samples");

    std::vector<char> current(n, 1);
    std::vector<char> candidate(n);
    std::vector<double> values;
    std::vector<double> scratch;
    values.reserve(n);
    auto collect = [&](const std::vector<char>& set) {
        values.clear();
        for (std::size_t i = 0; i < n; ++i)
            if (set[i]) values.push_back(y[i]);
    };

    for (int it = 0; it < max_iter; ++it) {
        collect(current);
        if (values.empty()) break;
        const MedianSigma ms = median_sigma(values, scratch);
        const double limit = ms.med + clip_k * ms.sigma;
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            candidate[i] = y[i] < limit ? 1 : 0;
            count += static_cast<std::size_t>(candidate[i]);
        }
        if (static_cast<double>(count) < min_noise_fraction * static_cast<double>(n)) break;
        if (candidate == current) break;
        current.swap(candidate);
    }

    collect(current);
    if (values.empty()) values.assign(y.begin(), y.end());
    const MedianSigma ms = median_sigma(values, scratch);

    NoiseFloor result;
    result.noise_level = ms.med;
    result.sigma = ms.sigma;
    result.threshold = ms.med + k_threshold * ms.sigma;
    result.mask.assign(current.begin(), current.end());
    return result;
}

void zero_isolated_pixels(std::vector<double>& values) {
    const std::size_t n = values.size();
    if (n < 2) return;
    // Decide on the input: remember whether each pixel's left neighbour was 0 before changing it.
    bool left_was_zero = false;
    for (std::size_t k = 0; k < n; ++k) {
        const bool self_zero = values[k] == 0.0;
        const bool right_zero = k + 1 < n && values[k + 1] == 0.0;
        const bool has_left = k > 0;
        const bool zero_it = !self_zero && ((has_left && left_was_zero) || right_zero);
        left_was_zero = self_zero;
        if (zero_it) values[k] = 0.0;
    }
}

Resampled cubic_interoplation_350_850(std::span<const double> x, std::span<const double> pomiar) {
    if (x.size() != pomiar.size())
        throw ProcessingError("resampling: " + std::to_string(pomiar.size()) + " values for a pixel axis of " +
                              std::to_string(x.size()) + " wavelengths");
    if (x.empty()) throw NoWavelengthCalibration("no wavelength calibration: the pixel axis is empty");
    for (double w : x)
        if (!std::isfinite(w)) throw NoWavelengthCalibration("no wavelength calibration: the pixel axis is not finite");

    // Pixel order is normally wavelength order already; sort only when it is not.
    std::vector<double> xs;
    std::vector<double> ys;
    std::span<const double> sx = x;
    std::span<const double> sy = pomiar;
    if (!std::is_sorted(x.begin(), x.end())) {
        std::vector<std::size_t> order(x.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
        xs.reserve(x.size());
        ys.reserve(x.size());
        for (std::size_t i : order) {
            xs.push_back(x[i]);
            ys.push_back(pomiar[i]);
        }
        sx = xs;
        sy = ys;
    }
    if (sx.front() > kGridFirstNm || sx.back() < kGridLastNm)
        throw NoWavelengthCalibration("no wavelength calibration: the pixel axis covers " + nm_text(sx.front()) + ".." +
                                      nm_text(sx.back()) + " nm, not 350..849 nm");

    Resampled r;
    r.grid = grid_350_849();
    r.values.resize(kGridPoints);
    std::size_t j = 0;  // first pixel with wavelength >= g
    const std::size_t n = sx.size();
    for (std::size_t i = 0; i < static_cast<std::size_t>(kGridPoints); ++i) {
        const double g = r.grid[i];
        while (j < n && sx[j] < g) ++j;
        if (sx[j] == g) {
            r.values[i] = sy[j];
            continue;
        }
        // j > 0 here: sx.front() <= 350 <= g and sx[j] > g.
        const std::size_t lo = j - 1;
        const double slope = (sy[j] - sy[lo]) / (sx[j] - sx[lo]);
        r.values[i] = slope * (g - sx[lo]) + sy[lo];
    }
    const auto best = std::max_element(r.values.begin(), r.values.end());
    r.max_dlugosc = r.grid[static_cast<std::size_t>(best - r.values.begin())];
    return r;
}

void apply_calibration(std::vector<double>& values, std::span<const double> factors, double reference_time_us,
                       double time_us) {
    if (values.size() < static_cast<std::size_t>(kGridPoints))
        throw ProcessingError("calibration: " + std::to_string(values.size()) + " values, 500 needed");
    if (factors.size() < static_cast<std::size_t>(kGridPoints))
        throw ProcessingError("calibration: " + std::to_string(factors.size()) +
                              " calibration factors loaded, 500 needed");
    if (time_us == 0.0) throw ProcessingError("calibration: integration time 0 us");
    for (std::size_t i = 0; i < static_cast<std::size_t>(kGridPoints); ++i)
        values[i] = values[i] * factors[i] * reference_time_us / time_us;
}

std::vector<double> denoise_row(std::span<const double> f, double weight, double eps, int num_iter_max) {
    if (!(weight > 0.0)) throw ProcessingError("denoise: the weight must be positive");
    const std::size_t n = f.size();
    std::vector<double> u(n, 0.0);
    if (n == 0) return u;
    std::vector<double> px(n, 0.0);
    const double step = 0.125 / weight;
    const double root_m = std::sqrt(static_cast<double>(n));
    ConvergenceRule stop(eps);
    for (int pass = 0; pass < num_iter_max; ++pass) {
        // The last value has no right neighbour: its difference, and so its dual, stays 0.
        for (std::size_t c = 0; c + 1 < n; ++c) {
            const double ux = u[c + 1] - u[c];
            const double q = px[c] + step * ux;
            const double m = std::abs(q);
            px[c] = m > 1.0 ? q / m : q;
        }
        double sq = 0.0;
        for (std::size_t c = 0; c < n; ++c) {
            const double d = px[c] - (c == 0 ? 0.0 : px[c - 1]);
            const double next = f[c] + weight * d;
            const double diff = next - u[c];
            sq += diff * diff;
            u[c] = next;
        }
        if (stop.after_pass(pass, std::sqrt(sq) / root_m)) break;
    }
    return u;
}

Image denoise(const Image& img, double weight, double eps, int num_iter_max) {
    if (img.empty()) return {};
    const std::size_t rows = img.size();
    const std::size_t cols = img.front().size();
    for (const auto& row : img)
        if (row.size() != cols) throw ProcessingError("denoise: the rows differ in length");
    if (rows == 1) return {denoise_row(img.front(), weight, eps, num_iter_max)};
    if (!(weight > 0.0)) throw ProcessingError("denoise: the weight must be positive");

    Image u(rows, std::vector<double>(cols, 0.0));
    Image px = u;
    Image py = u;
    const double step = 0.125 / weight;
    const double root_m = std::sqrt(static_cast<double>(rows * cols));
    ConvergenceRule stop(eps);
    for (int pass = 0; pass < num_iter_max; ++pass) {
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < cols; ++c) {
                // No difference across the last column or row: the edges are not neighbours.
                const double qx = px[r][c] + step * (c + 1 < cols ? u[r][c + 1] - u[r][c] : 0.0);
                const double qy = py[r][c] + step * (r + 1 < rows ? u[r + 1][c] - u[r][c] : 0.0);
                const double m = std::max(1.0, std::sqrt(qx * qx + qy * qy));
                px[r][c] = qx / m;
                py[r][c] = qy / m;
            }
        }
        double sq = 0.0;
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < cols; ++c) {
                const double d =
                    (px[r][c] - (c == 0 ? 0.0 : px[r][c - 1])) + (py[r][c] - (r == 0 ? 0.0 : py[r - 1][c]));
                const double next = img[r][c] + weight * d;
                const double diff = next - u[r][c];
                sq += diff * diff;
                u[r][c] = next;
            }
        }
        if (stop.after_pass(pass, std::sqrt(sq) / root_m)) break;
    }
    return u;
}

namespace {

// One lobe of the analytic fit of the CIE 1931 2° colour matching functions (Wyman, Sloan and
// Shirley 2013): a Gaussian with a different width on each side of its centre.
double lobe(double nm, double centre, double below, double above) {
    const double t = (nm - centre) / (nm < centre ? below : above);
    return std::exp(-0.5 * t * t);
}

// x̄, ȳ, z̄ at `nm` from the fit: within a few per cent of the tables, which is all the estimate of
// a colour's noise needs (the colour itself is computed from the tables).
std::array<double, 3> observer_fit(double nm) {
    return {1.056 * lobe(nm, 599.8, 37.9, 31.0) + 0.362 * lobe(nm, 442.0, 16.0, 26.7) -
                0.065 * lobe(nm, 501.1, 20.4, 26.2),
            0.821 * lobe(nm, 568.8, 46.9, 40.5) + 0.286 * lobe(nm, 530.9, 16.3, 31.1),
            1.217 * lobe(nm, 437.0, 11.8, 36.0) + 0.681 * lobe(nm, 459.0, 26.0, 13.8)};
}

// The counts are whole numbers: their rounding alone is noise of 1/sqrt(12) count.
constexpr double kRoundingNoise = 0.28867513459481287;

// The noise of one pixel, counts: from the second differences of neighbouring pixels, whose
// scatter is sqrt(6) times the pixels' for noise, while a smooth spectrum adds almost nothing to
// them. The scatter is the root mean square of the differences within 3 robust sigmas (MAD) of
// their median, so that the few pixels of a sharp line do not count, corrected for the cut.
double pixel_noise(std::span<const double> f) {
    if (f.size() < 3) return kRoundingNoise;
    std::vector<double> d(f.size() - 2), scratch;
    for (std::size_t i = 1; i + 1 < f.size(); ++i) d[i - 1] = f[i - 1] - 2.0 * f[i] + f[i + 1];
    const MedianSigma robust = median_sigma(d, scratch);
    double sum = 0.0;
    std::size_t kept = 0;
    for (const double v : d) {
        if (std::abs(v - robust.med) > 3.0 * robust.sigma) continue;
        sum += (v - robust.med) * (v - robust.med);
        ++kept;
    }
    // A normal distribution cut at 3 sigmas keeps 0.97334 of its variance.
    const double scatter = kept > 0 ? std::sqrt(sum / static_cast<double>(kept) / 0.97334) : 0.0;
    return std::max(scatter / std::sqrt(6.0), kRoundingNoise);
}

// Each value the median of itself and its neighbours: a single hot pixel is no light.
std::vector<double> median_of_three(std::span<const double> f) {
    std::vector<double> out(f.begin(), f.end());
    for (std::size_t i = 1; i + 1 < f.size(); ++i)
        out[i] = std::max(std::min(f[i - 1], f[i]), std::min(std::max(f[i - 1], f[i]), f[i + 1]));
    return out;
}

// The factor at `nm` from 500 factors for 350..849 nm, linear between them; 1 without factors.
double factor_at(std::span<const double> factors, double nm) {
    if (factors.size() != static_cast<std::size_t>(kGridPoints)) return 1.0;
    const double pos = std::clamp(nm - kGridFirstNm, 0.0, static_cast<double>(kGridPoints - 1));
    const auto i = std::min(static_cast<std::size_t>(pos), static_cast<std::size_t>(kGridPoints - 2));
    const double f = pos - static_cast<double>(i);
    return (1.0 - f) * factors[i] + f * factors[i + 1];
}

// The weight of each pixel in X, Y and Z (its calibration factor times the width it stands for)
// and its colour matching functions; pixels outside 380..780 nm weigh nothing.
struct Pixel {
    double weight = 0.0;
    std::array<double, 3> cmf{0.0, 0.0, 0.0};
};
std::vector<Pixel> colour_pixels(const std::vector<double>& nm, std::span<const double> factors) {
    const std::size_t n = nm.size();
    std::vector<Pixel> pixels(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!(nm[i] >= kColourFirstNm && nm[i] <= kColourLastNm)) continue;
        const double lower = nm[i == 0 ? 0 : i - 1], upper = nm[i + 1 == n ? i : i + 1];
        const double width = std::fabs(upper - lower) / (i == 0 || i + 1 == n ? 1.0 : 2.0);
        pixels[i].weight = factor_at(factors, nm[i]) * width;
        pixels[i].cmf = observer_fit(nm[i]);
    }
    return pixels;
}

struct Chromaticity {
    double x = 0, y = 0, S = 0;
    bool valid = false;  // X + Y + Z and Y positive
};
// x, y of the light `v` (counts above the dark per pixel), each value raised by `offset`.
Chromaticity chromaticity(const std::vector<double>& v, const std::vector<Pixel>& pixels, double offset = 0.0) {
    double X = 0, Y = 0, Z = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Pixel& p = pixels[i];
        if (p.weight == 0.0) continue;
        X += p.weight * p.cmf[0] * (v[i] + offset);
        Y += p.weight * p.cmf[1] * (v[i] + offset);
        Z += p.weight * p.cmf[2] * (v[i] + offset);
    }
    Chromaticity c;
    c.S = X + Y + Z;
    c.valid = c.S > 0 && Y > 0 && std::isfinite(c.S);
    if (c.valid) {
        c.x = X / c.S;
        c.y = Y / c.S;
    }
    return c;
}

// One standard deviation of x and of y (the larger) that noise of `sigma` counts per pixel gives
// the light `v`: x = X / (X + Y + Z) is linear in no pixel, so each pixel's share is its
// derivative, summed in quadrature.
double chromaticity_noise(const std::vector<double>& v, const std::vector<Pixel>& pixels, double sigma) {
    const Chromaticity c = chromaticity(v, pixels);
    if (!c.valid) return std::numeric_limits<double>::infinity();
    double var_x = 0, var_y = 0;
    for (const Pixel& p : pixels) {
        if (p.weight == 0.0) continue;
        const double sum = p.cmf[0] + p.cmf[1] + p.cmf[2];
        const double gx = p.weight * (p.cmf[0] - c.x * sum) / c.S;
        const double gy = p.weight * (p.cmf[1] - c.y * sum) / c.S;
        var_x += gx * gx;
        var_y += gy * gy;
    }
    return sigma * std::sqrt(std::max(var_x, var_y));
}

// How far x or y moves when the dark under the light `v` is `error` counts higher or lower at
// every pixel at once (the larger move); infinite when either leaves no light.
double dark_error_shift(const std::vector<double>& v, const std::vector<Pixel>& pixels, double error) {
    const Chromaticity c = chromaticity(v, pixels);
    double shift = 0.0;
    for (const double offset : {-error, error}) {
        const Chromaticity moved = chromaticity(v, pixels, offset);
        if (!c.valid || !moved.valid) return std::numeric_limits<double>::infinity();
        shift = std::max({shift, std::abs(moved.x - c.x), std::abs(moved.y - c.y)});
    }
    return shift;
}

}  // namespace

FrameCheck check_frame(std::span<const double> frame, double formula_dark, std::span<const double> pixel_wavelengths,
                       std::span<const double> factors, bool floor_removed) {
    FrameCheck c;
    if (frame.empty()) {
        c.too_weak = true;
        return c;
    }
    c.formula_dark = formula_dark;
    c.peak = *std::max_element(frame.begin(), frame.end());
    c.saturated = c.peak >= kSaturatedCounts;
    const NoiseFloor floor = estimate_noise_floor(frame, 2.0, 3.0);
    c.noise_floor = floor.noise_level;
    c.noise = pixel_noise(frame);
    // The peak that counts is one two neighbouring pixels reach: a single hot pixel or spike is
    // no light (the chain zeroes isolated pixels for the same reason).
    const bool known = pixel_wavelengths.size() == frame.size();
    std::vector<double> nm(frame.size());
    for (std::size_t i = 0; i < nm.size(); ++i)
        nm[i] = known ? pixel_wavelengths[i]
                      : kColourFirstNm + (kColourLastNm - kColourFirstNm) *
                                             (frame.size() == 1 ? 0.5 : static_cast<double>(i) / (frame.size() - 1.0));
    const auto visible = [&](std::size_t i) { return nm[i] >= kColourFirstNm && nm[i] <= kColourLastNm; };
    c.maximum = frame.size() == 1 ? frame.front() : -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        if (visible(i) && visible(i + 1)) c.maximum = std::max(c.maximum, std::min(frame[i], frame[i + 1]));

    // A flat floor is dark: its samples scatter as the pixels' noise does. Light that reaches
    // most pixels makes a floor of its dimmest part, which scatters with the light's slope; taken
    // for dark, it would take light away with it.
    const bool flat = floor.sigma <= kFloorSpreadFactor * c.noise;
    c.floor_above_formula =
        formula_dark > 0 && ((!flat && c.noise_floor > formula_dark + kFloorLightNoises * c.noise) ||
                             c.noise_floor > kFloorAboveFormulaFactor * formula_dark);
    // The dark the chain removes, and how far it may lie from the true one: a flat floor is the
    // true dark's measure, so a removed level away from it is an error of the dark.
    c.dark_level = floor_removed && !c.floor_above_formula ? c.noise_floor : formula_dark;
    c.dark_error = std::max(kDarkLevelError, flat ? std::abs(c.dark_level - c.noise_floor) : 0.0);

    std::vector<double> light = median_of_three(frame);
    for (double& v : light) v -= c.dark_level;
    const std::vector<Pixel> pixels = colour_pixels(nm, factors);
    const double random = chromaticity_noise(light, pixels, c.noise);
    c.dark_shift = dark_error_shift(light, pixels, c.dark_error);
    c.colour_noise = std::hypot(random, c.dark_shift);
    c.too_weak = !(c.colour_noise <= kColourNoiseLimit);
    return c;
}

std::string frame_check_reason(const FrameCheck& check) {
    using foundations::fixed_text;
    if (!std::isfinite(check.colour_noise)) return "no light stands above the dark level within 380-780 nm";
    return "the frame's noise of " + fixed_text(check.noise, 1) + " counts and a dark level known to " +
           fixed_text(check.dark_error, 1) + " counts could move x or y by " + fixed_text(check.colour_noise, 4) +
           ", more than the " + fixed_text(kColourNoiseLimit, 3) + " a colour allows";
}

std::vector<double> process_frame(std::span<const double> frame, const ChannelConstants& channel,
                                  const ChainSwitches& switches, const ChainSteps& steps, double dark_time_us,
                                  double calibration_time_us, FrameCheck* check) {
    const double multiplier = steps.dark == DarkRemoval::formula_without_multiplier ? 1.0 : channel.dark_multiplier;
    const bool floor_method = switches.delete_dark && steps.dark == DarkRemoval::adaptive && !switches.old_dark_method;
    FrameCheck found = check_frame(frame, std::max(0.0, (dark_time_us * channel.dark_a + channel.dark_b) * multiplier),
                                   channel.pixel_wavelengths,
                                   switches.calibration ? channel.factors : std::span<const double>{}, floor_method);
    std::vector<double> v;
    if (steps.denoise_raw_first && switches.denoising)
        v = denoise_row(frame, kChainDenoiseWeight, kChainDenoiseEps, kChainDenoisePasses);
    else
        v.assign(frame.begin(), frame.end());

    if (switches.delete_dark) {
        switch (steps.dark) {
            case DarkRemoval::formula:
                subtract_dark(v, dark_time_us, channel.dark_a, channel.dark_b, channel.dark_multiplier);
                break;
            case DarkRemoval::formula_without_multiplier:
                subtract_dark(v, dark_time_us, channel.dark_a, channel.dark_b, 1.0);
                break;
            case DarkRemoval::adaptive:
                if (switches.old_dark_method) {
                    subtract_dark(v, dark_time_us, channel.dark_a, channel.dark_b, channel.dark_multiplier);
                } else if (found.floor_above_formula) {
                    // A floor made of light would take the light away with the dark.
                    subtract_dark(v, dark_time_us, channel.dark_a, channel.dark_b, channel.dark_multiplier);
                    found.formula_for_floor = true;
                } else {
                    subtract_level(v, found.noise_floor);
                }
                break;
        }
        if (steps.zero_isolated) zero_isolated_pixels(v);
    }

    if (check) *check = found;

    Resampled r = cubic_interoplation_350_850(channel.pixel_wavelengths, v);
    if (switches.calibration)
        apply_calibration(r.values, channel.factors, channel.reference_time_us, calibration_time_us);
    if (steps.denoise_result && switches.denoising)
        return denoise_row(r.values, kChainDenoiseWeight, kChainDenoiseEps, kChainDenoisePasses);
    return std::move(r.values);
}

std::vector<double> mean_frame(const std::vector<std::vector<double>>& frames) {
    if (frames.empty()) throw ProcessingError("averaging: no frames");
    const std::size_t n = frames.front().size();
    std::vector<double> sum(n, 0.0);
    for (const auto& f : frames) {
        if (f.size() != n)
            throw ProcessingError("averaging: frames of " + std::to_string(n) + " and " + std::to_string(f.size()) +
                                  " values");
        for (std::size_t i = 0; i < n; ++i) sum[i] += f[i];
    }
    const double count = static_cast<double>(frames.size());
    for (double& s : sum) s /= count;
    return sum;
}

}  // namespace q58::device
