#pragma once
// The calibration record (".calib"): an encrypted data file whose rows hold the calibration
// info list and the wavelength polynomials of channel 1 ("Wavelenghts") and channel 2 ("Values").
#include <filesystem>
#include <optional>

#include "device/calibration_files.hpp"

namespace q58::device {

// Reads a record; nullopt when the file cannot be used (missing, no table, a row that does
// not decrypt or parse), so that the caller can fall back to another file.
std::optional<DeviceCalibrationRecord> load_calibration_record(const std::filesystem::path& path);

}  // namespace q58::device
