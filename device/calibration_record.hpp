#pragma once
// The calibration record (".calib"): an encrypted data file whose rows hold the calibration
// info list and the wavelength polynomials of channel 1 ("Wavelenghts") and channel 2 ("Values").
#include <filesystem>
#include <optional>

#include "device/calibration_files.hpp"

namespace q58::device {

// The info list's values by position: sensor names in pairs 3 and 4, dark factors in the
// last four (channel-1 a, b, channel-2 a, b).
CalibrationInfoList calibration_info_by_position(const foundations::MeasurementInfoRows& rows,
                                                 const std::filesystem::path& path);

// Reads a record; nullopt when the file cannot be used (missing, no table, a row that does
// not decrypt or parse), so that the caller can fall back to another file.
std::optional<DeviceCalibrationRecord> load_calibration_record(const std::filesystem::path& path);

}  // namespace q58::device
