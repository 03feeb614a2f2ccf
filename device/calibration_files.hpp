#pragma once
// The spectrometer's calibration files under "files/Calibration_data": the sensor table
// (read only), the two calibration tables and the calibration record.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundations/storage/data_file_contents.hpp"

namespace q58::device {

using foundations::CalibrationInfoList;
using foundations::DeviceCalibrationRecord;

inline constexpr const char* kSensorTableFile = "WSP_KALIB_DLUGOSC_CZUJNIKOW_SPEKTROMETRU.csv";
inline constexpr const char* kCalibrationTable1File = "tablica_kalibracyjna_1_new.csv";
inline constexpr const char* kCalibrationTable2File = "tablica_kalibracyjna_2_new.csv";
inline constexpr const char* kCustomRecordFile = "spectrometers_calibration_data_custom.calib";
inline constexpr const char* kDefaultRecordFile = "spectrometers_calibration_data.calib";
inline constexpr int kCalibrationFactors = 500;
// A wavelength polynomial: A + B·i + C·i² + D·i³ + E·i⁴ + F·i⁵ for pixel i.
inline constexpr std::size_t kPolynomialCoefficients = 6;

// A calibration file that is missing, unreadable or malformed; the message names the file
// and, where it applies, the line.
class CalibrationFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SensorTable {
    std::vector<std::string> lista_czujnikow;                          // names in file order
    std::vector<std::vector<double>> wartosci_kalibracyjne_czujnikow;  // their coefficients
    // The coefficients of a sensor, looked up by exact name.
    std::optional<std::vector<double>> coefficients(const std::string& name) const;
};

// Reads the sensor table: lines 1 and 2 are titles; every later line is a name and its six
// coefficients, ";"-separated, "," or "." as the decimal separator. Refuses, naming the line, a
// line of another shape and coefficients whose wavelengths do not rise from pixel 1 to 288; a
// table without a sensor is refused too.
SensorTable read_sensor_table(const std::filesystem::path& path);

// Why a wavelength polynomial cannot be used (not six finite coefficients, or wavelengths that do
// not rise from pixel to pixel); nullopt when it can.
std::optional<std::string> polynomial_fault(const std::vector<double>& coefficients);
// Why a reference time and factor table cannot be used: a time the device cannot expose for, not
// 500 factors, a factor that is not finite or is negative, or a factor of 0 within 380..780 nm
// (the light there would vanish from every measurement; beyond that range a 0 is where the sensor
// sees nothing); nullopt when they can.
std::optional<std::string> calibration_table_fault(double reference_time_us, const std::vector<double>& factors);

struct CalibrationTable {
    double reference_time_us = 0.0;
    std::vector<double> factors;  // 500 values for 350..849 nm
};

// Reads a calibration table: line 1 the reference time, line 2 ignored, then one factor per
// line (a single ";"-separated field, decimal point). Refuses, naming the file and the line, a
// line holding more than one field (a "wavelength;factor" table), a value that is not a finite
// number, a negative factor or a reference time the device cannot expose for; and a table
// without exactly 500 factors or with every factor 0.
CalibrationTable read_calibration_table(const std::filesystem::path& path);
// The table text as the program writes it: single-field lines ended by CR LF, line 2 `""`.
std::string calibration_table_text(double reference_time_us, const std::vector<double>& factors);
// Replaces the table file whole; on failure the previous file stays and CalibrationFileError
// says why.
void write_calibration_table(const std::filesystem::path& path, double reference_time_us,
                             const std::vector<double>& factors);

}  // namespace q58::device
