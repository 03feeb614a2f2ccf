#include "device/calibration_record.hpp"

namespace q58::device {

std::optional<DeviceCalibrationRecord> load_calibration_record(const std::filesystem::path&) {
    // Records are read once the encrypted data-file container is available to the device layer.
    return std::nullopt;
}

}  // namespace q58::device
