#pragma once
// The spectral calibration of the service edition without widgets: the reference spectrum file
// of a reference spectroradiometer, the averaging of the calibration frames, the factor
// computation, the sensor looked up after a download and the calibration record written with
// the driver's values.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/calibration_files.hpp"

namespace q58::device {
class spectrometr_new;
}

namespace q58::app {

// A reference file that is not a list of TAB-separated samples; the message names the file and
// the line.
class ReferenceFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The factors could not be computed: the reference or the frame does not cover the grid, the
// lengths differ, or a factor came out not finite.
class CalibrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReferenceSpectrum {
    std::vector<double> wavelengths;  // nm, file order
    std::vector<double> values;       // the file's own units
};

// One sample per line: the wavelength (decimal point), a TAB, the value (decimal point or
// decimal comma); further TAB fields are ignored. Blank lines at the end are allowed; any other
// line that is not a sample refuses the whole file. `name` is the file's name for the message.
ReferenceSpectrum parse_reference_spectrum(std::string_view text, const std::string& name);
ReferenceSpectrum read_reference_spectrum(const std::filesystem::path& path);

// Pixel-by-pixel mean of raw frames, each mean taken to the nearest whole count (a half to the
// even neighbour); as long as the last frame. Throws CalibrationError without frames or when
// their lengths differ.
std::vector<double> average_calibration_frames(const std::vector<std::vector<double>>& frames);

struct DarkModel {
    double a = 0.0;       // counts per µs
    double b = 0.0;       // counts
    double noise = 1.04;  // multiplier
};

// The 500 factors (350..849 nm) that turn the averaged frame measured at `time_us` into the
// reference's units: both resampled onto the 1 nm grid and smoothed, the dark level removed,
// isolated values dropped, reference over measurement where the measurement is not 0 (0
// elsewhere), negative factors 0. Throws CalibrationError.
std::vector<double> compute_calibration_factors(const ReferenceSpectrum& reference,
                                                const std::vector<double>& pixel_wavelengths,
                                                const std::vector<double>& frame, double time_us,
                                                const DarkModel& dark);

// Why a calibration frame measured at `time_us` cannot give factors: it fails the light check of
// every measurement (its colour lies within its own noise, as with the reference lamp off), and
// factors made from it would turn every later measurement into noise; or its light stands less
// than kCalibrationSignalErrors times its noise and dark error above the dark somewhere within
// 380..780 nm (a halogen reference whose blue end is noise), where its factors would be noise.
// nullopt when it has light enough across the range.
inline constexpr double kCalibrationSignalErrors = 20.0;
std::optional<std::string> calibration_light_fault(const std::vector<double>& pixel_wavelengths,
                                                   const std::vector<double>& frame, double time_us,
                                                   const DarkModel& dark);

// The sensor whose first coefficient is nearest to `first_coefficient` (the first of equally
// near ones); nullopt for an empty table.
std::optional<std::string> nearest_sensor(const device::SensorTable& table, double first_coefficient);

// The record the program writes: the date and time now, the driver's sensor names and dark
// coefficients, and the two polynomials given.
device::DeviceCalibrationRecord calibration_record_now(const device::spectrometr_new& driver,
                                                       const std::vector<double>& polynomial_1,
                                                       const std::vector<double>& polynomial_2,
                                                       std::chrono::system_clock::time_point now =
                                                           std::chrono::system_clock::now());

// Why neither calibration record of `calibration_folder` can be used: each file's reason, and the
// installation settings file whose data-file key they are read with. The wavelength grids are
// then the defaults, which do not reach 849 nm, so no spectrum can be formed.
std::string calibration_record_problem(const std::filesystem::path& calibration_folder);

// "files/Calibration_data/spectrometers_calibration_data_custom.calib" replaced with `record`.
void write_custom_record(const device::spectrometr_new& driver, const device::DeviceCalibrationRecord& record);

}  // namespace q58::app
