#pragma once
// What the two kinds of data file hold: a spectrum file (".sepctr") keeps its measurement's
// info rows, the wavelengths in nm and the values; a calibration file (".calib") keeps the
// calibration info list and the six wavelength-polynomial coefficients of each channel.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundations/storage/data_file.hpp"

namespace q58::foundations {

// [label, value] pairs "Date:", "Time:", "Channel:", "Time [us]:", "Delete dark:",
// "Calibration:", "Denoising:" (callers may append more, e.g. "Dominant wavelenght:");
// values are texts, integers, reals or booleans.
using InfoRow = std::pair<std::string, NotationValue>;
using MeasurementInfoRows = std::vector<InfoRow>;

struct SpectrumFile {
    MeasurementInfoRows info;
    std::vector<double> wavelengths;
    std::vector<double> values;
};

struct CalibrationInfoList {
    std::string date;      // YYYY-MM-DD
    std::string time;      // hour and minute joined by "_"
    std::string sensor_1;  // "Serial number channel 1:"
    std::string sensor_2;  // "Serial number channel 2:"
    double dark_a_1 = 0, dark_b_1 = 0, dark_a_2 = 0, dark_b_2 = 0;

    friend bool operator==(const CalibrationInfoList&, const CalibrationInfoList&) = default;
};

struct DeviceCalibrationRecord {
    CalibrationInfoList info;
    std::vector<double> coefficients_1;  // row "Wavelenghts", six values
    std::vector<double> coefficients_2;  // row "Values", six values

    friend bool operator==(const DeviceCalibrationRecord&, const DeviceCalibrationRecord&) = default;
};

NotationValue info_rows_to_notation(const MeasurementInfoRows& rows);
// A list of [label, value] pairs with text labels; anything else throws NotationError.
MeasurementInfoRows info_rows_from_notation(const NotationValue& v);

NotationValue calibration_info_to_notation(const CalibrationInfoList& info);
// Looks the eight labels up by name; a missing label or a value of the wrong kind throws
// NotationError. Dark factors written as integers are accepted.
CalibrationInfoList calibration_info_from_notation(const NotationValue& v);

// Spectrum files; errors are DataFileError naming the file.
void save_spectrum_file(const std::filesystem::path& path, const MeasurementInfoRows& info,
                        const std::vector<double>& wavelengths, const std::vector<double>& values);
SpectrumFile load_spectrum_file(const std::filesystem::path& path);

// Calibration files; a record without six coefficients per channel is refused as well.
void save_calibration_file(const std::filesystem::path& path, const DeviceCalibrationRecord& record);
DeviceCalibrationRecord load_calibration_file(const std::filesystem::path& path);

}  // namespace q58::foundations
