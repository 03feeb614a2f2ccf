#pragma once
// The processing chain that turns one channel's raw frame (288 counts, pixel 1 first) into a
// calibrated spectrum of 500 values for 350..849 nm at 1 nm:
//   dark removal -> isolated-pixel zeroing -> resampling -> calibration factors -> denoising.
// Every step is a pure function; the driver's measurements pick one variant of the chain
// (ChainSteps) and give it the channel's constants (ChannelConstants) and switches.
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace q58::device {

inline constexpr int kGridFirstNm = 350;
inline constexpr int kGridLastNm = 849;
inline constexpr int kGridPoints = 500;

// Denoising parameters every caller of the chain uses.
inline constexpr double kChainDenoiseWeight = 50.0;
inline constexpr double kChainDenoiseEps = 0.001;
inline constexpr int kChainDenoisePasses = 10;

// A step of the chain cannot run on what it was given (lengths differ, factors missing, a zero
// integration time, an empty signal).
class ProcessingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The channel's pixel wavelengths do not cover 350..849 nm: the wavelength polynomial has not
// been loaded (the fall-back axes end below 849 nm) or is wrong.
class NoWavelengthCalibration : public ProcessingError {
public:
    using ProcessingError::ProcessingError;
};

// The 1 nm grid 350, 351, ..., 849.
std::vector<double> grid_350_849();

// --- Step 1: dark removal. Negative results become 0. ---

// v <- max(0, v - (t*a + b) * multiplier), for every value.
void subtract_dark(std::vector<double>& values, double time_us, double a, double b, double multiplier);
// v <- max(0, v - level), for every value.
void subtract_level(std::vector<double>& values, double level);

struct NoiseFloor {
    double threshold = 0.0;    // noise_level + k_threshold * sigma
    double noise_level = 0.0;  // median of the samples taken as noise
    double sigma = 0.0;        // 1.4826 * MAD + 1e-12
    std::vector<bool> mask;    // per sample: taken as noise
};

// One-sided iterative median/MAD clipping: finds the level of the samples that carry no signal.
// Throws ProcessingError for an empty input.
NoiseFloor estimate_noise_floor(std::span<const double> y, double k_threshold = 3.0, double clip_k = 3.0,
                                int max_iter = 5, double min_noise_fraction = 0.5);

// A count at or above this is the sensor's limit: the light there was cut.
inline constexpr double kSaturatedCounts = 65000;

// What a frame's counts say about its dark level and its light, before the chain changes them.
struct FrameCheck {
    double formula_dark = 0.0;  // counts of the dark formula at the frame's exposure; 0 without coefficients
    double noise_floor = 0.0;   // the frame's own floor: the level of its samples that carry no signal
    // The frame's peak: the largest count two neighbouring pixels reach (within the visible
    // range where the pixels' wavelengths are known).
    double maximum = 0.0;
    // The floor is no dark level: it lies above the formula's dark and its samples scatter far
    // more than the pixels' noise (light's slope reaches most pixels), or it lies far above the
    // formula's dark (light at every pixel, or dark coefficients far too low).
    bool floor_above_formula = false;
    // The noise-floor method was set, but its floor was light: the formula's dark was removed.
    bool formula_for_floor = false;
    // The level the light is judged against, counts: the dark the chain removes.
    double dark_level = 0.0;
    // The frame's own noise, counts per pixel (one standard deviation), from the scatter of its
    // pixels about their neighbours.
    double noise = 0.0;
    // How far the dark level may lie from the true dark, counts: kDarkLevelError, or the distance
    // between the removed level and the frame's own flat dark floor where that is larger.
    double dark_error = 0.0;
    // How far such an error of the dark, common to every pixel, moves x or y.
    double dark_shift = 0.0;
    // How far the frame's noise and its dark error can move the chromaticity x or y (one standard
    // deviation of the noise and the shift of the dark error, in quadrature; the larger of x and
    // y); infinite when no light stands above the dark level within 380..780 nm.
    double colour_noise = std::numeric_limits<double>::infinity();
    // That could move x or y by more than kColourNoiseLimit: the frame gives no colour.
    bool too_weak = false;
    // The largest count of any pixel.
    double peak = 0.0;
    // Some pixel reached kSaturatedCounts: the sensor cut the light there, so the spectrum holds
    // neither its colour nor its amount, whatever the exposure mode.
    bool saturated = false;
};
// The floor counts as far above the formula's dark beyond this many times it.
inline constexpr double kFloorAboveFormulaFactor = 1.5;
// A floor whose samples scatter more than this many times the pixels' noise is no flat dark; it is
// light where it also lies more than kFloorLightNoises times that noise above the formula's dark.
inline constexpr double kFloorSpreadFactor = 2.0;
inline constexpr double kFloorLightNoises = 3.0;
// A colour whose x or y the frame's noise could move by more than this is no colour.
inline constexpr double kColourNoiseLimit = 0.002;
// The least error of a dark level, counts: a dark formula from a dark sweep is known no better.
inline constexpr double kDarkLevelError = 1.0;

// The check of a frame whose formula dark is `formula_dark` counts: whether its light gives a
// colour that its own noise, and an error of its dark level common to every pixel, cannot move by
// more than kColourNoiseLimit. The noise is estimated from the frame and carried through the
// colour matching functions (and, when given, the channel's 500 calibration factors for
// 350..849 nm) to x and y; the dark error moves them all at once. The light is judged above the
// dark the chain removes: the formula's, or with `floor_removed` (the noise-floor method) the
// frame's floor where that is a dark level. Light beyond 380..780 nm gives no colour however high
// it stands, and a single hot pixel is no light. Without `pixel_wavelengths` (one per pixel) the
// pixels are taken as spread evenly over 380..780 nm.
FrameCheck check_frame(std::span<const double> frame, double formula_dark,
                       std::span<const double> pixel_wavelengths = {}, std::span<const double> factors = {},
                       bool floor_removed = false);
// Why a frame gives no colour, for a message: the noise, the dark error and how far they move x or
// y, or that no light stands above the dark level.
std::string frame_check_reason(const FrameCheck& check);
// The range whose light gives a colour, nm.
inline constexpr double kColourFirstNm = 380.0;
inline constexpr double kColourLastNm = 780.0;

// --- Step 2: isolated-pixel zeroing. ---

// Every non-zero value with a zero neighbour becomes 0; decisions look at the input only, so a
// run of non-zero values loses its end values and runs of one or two vanish.
void zero_isolated_pixels(std::vector<double>& values);

// --- Step 3: resampling onto 350..849 nm. ---

struct Resampled {
    std::vector<double> grid;    // 350..849
    std::vector<double> values;  // 500 values
    double max_dlugosc = 0.0;    // grid wavelength of the first largest value
};

// Piecewise-linear resampling of (x, pomiar) onto the 1 nm grid (the name is historical: the
// interpolation is linear). No extrapolation. Throws ProcessingError when the lengths differ and
// NoWavelengthCalibration when x does not reach from 350 nm or below to 849 nm or above.
Resampled cubic_interoplation_350_850(std::span<const double> x, std::span<const double> pomiar);

// --- Step 4: calibration factors. ---

// v_i <- v_i * factor_i * t_ref / t for i = 0..499. Throws ProcessingError with fewer than 500
// values or factors, or a zero integration time.
void apply_calibration(std::vector<double>& values, std::span<const double> factors, double reference_time_us,
                       double time_us);

// --- Step 5: total-variation denoising. ---

using Image = std::vector<std::vector<double>>;

// Rudin-Osher-Fatemi smoothing by Chambolle's projected dual iteration; rows x columns in, the
// same shape out. Rows must have equal lengths. The edges are boundaries (no difference is taken
// across them): a spectrum's first and last values are not neighbours.
Image denoise(const Image& img, double weight = 1.1, double eps = 0.001, int num_iter_max = 20);
// The same for one row (what every caller of the chain passes), without the 2-D bookkeeping.
std::vector<double> denoise_row(std::span<const double> row, double weight = 1.1, double eps = 0.001,
                                int num_iter_max = 20);

// --- The chain. ---

// The channel's constants.
struct ChannelConstants {
    std::span<const double> pixel_wavelengths;  // 288 nm values, pixel 1 first
    double dark_a = 0.0;                        // counts per µs
    double dark_b = 0.0;                        // counts
    double dark_multiplier = 1.04;
    std::span<const double> factors;  // 500 calibration factors, 350..849 nm
    double reference_time_us = 0.0;   // integration time the factors were made at
};

// The operator's switches, read when the chain runs.
struct ChainSwitches {
    bool delete_dark = true;
    bool calibration = true;
    bool denoising = true;
    bool old_dark_method = true;  // channel 2's adaptive dark: formula (on) or noise floor (off)
};

enum class DarkRemoval {
    formula,                     // (t*a + b) * multiplier
    formula_without_multiplier,  // (t*a + b)
    adaptive,                    // the formula or the frame's own noise floor, by old_dark_method
};

struct ChainSteps {
    bool denoise_raw_first = false;  // smooth the raw frame before dark removal
    DarkRemoval dark = DarkRemoval::formula;
    bool zero_isolated = false;  // after the dark removal, when it ran
    bool denoise_result = true;  // smooth the 500 values at the end
};

// The variants the driver's operations use.
namespace chain {
// Fixed-time channel 1, the channel-1 live loop and its half of the both-channel loop (D R C N).
inline constexpr ChainSteps kFormula{false, DarkRemoval::formula, false, true};
// Fixed-time channel 2, automatic channel 1, channel 2 of the both-channel loop (D Z R C N).
inline constexpr ChainSteps kFormulaZeroed{false, DarkRemoval::formula, true, true};
// Automatic channel 2, its point variant, the channel-2 live loop (DD Z R C N).
inline constexpr ChainSteps kAdaptiveZeroed{false, DarkRemoval::adaptive, true, true};
// The mean frame of the N-shot channel-2 measurements (DD R C N).
inline constexpr ChainSteps kAdaptive{false, DarkRemoval::adaptive, false, true};
// Each channel of the fixed-time both-channel measurement (N D' R C).
inline constexpr ChainSteps kBothFixed{true, DarkRemoval::formula_without_multiplier, false, false};
}  // namespace chain

// Runs a variant of the chain on a frame of 288 values (the frame itself stays unchanged) and
// returns the 500 values. dark_time_us is the time of the dark formula, calibration_time_us the
// time of the calibration step (they differ only where a caller says so). The adaptive dark
// removal takes the frame's noise floor only when it is no light (see FrameCheck); `check`, when
// given, receives what the frame's counts said.
std::vector<double> process_frame(std::span<const double> frame, const ChannelConstants& channel,
                                  const ChainSwitches& switches, const ChainSteps& steps, double dark_time_us,
                                  double calibration_time_us, FrameCheck* check = nullptr);

// Per-pixel arithmetic mean of frames of equal length; throws ProcessingError when they differ
// or when there are none.
std::vector<double> mean_frame(const std::vector<std::vector<double>>& frames);

}  // namespace q58::device
