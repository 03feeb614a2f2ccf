/*
 * Turns a calibration record file into a DeviceCalibrationRecord. load_calibration_record loads
 * the file and maps its info list to named fields by position through
 * calibration_info_by_position. It then takes channel 1's polynomial from the wavelengths row and
 * channel 2's from the values row. Any exception on the way is logged and becomes nullopt.
 */
#include "device/calibration_record.hpp"

#include <spdlog/spdlog.h>

#include "foundations/storage/data_file.hpp"

namespace q58::device {

namespace {

using foundations::NotationValue;

// Text values are used as they are; any other value is written back in notation form, so a numeric
// date still yields a string.
std::string text_of(const NotationValue& v) { return v.is_text() ? v.as_text() : foundations::to_notation(v); }

// A non-number is logged and read as 0 rather than refused, so one bad dark factor does not lose
// the whole record.
double number_of(const NotationValue& v, const std::filesystem::path& path, const char* what) {
    if (v.is_number()) return v.as_number();
    spdlog::warn("{}: {} is not a number; 0 taken", path.string(), what);
    return 0.0;
}

std::vector<double> numbers_of(const NotationValue& v) {
    // This throw is caught in load_calibration_record, which then returns nullopt.
    if (!v.is_list()) throw foundations::NotationError("a polynomial row is not a list");
    return foundations::to_doubles(v);
}

}  // namespace

CalibrationInfoList calibration_info_by_position(const foundations::MeasurementInfoRows& rows,
                                                 const std::filesystem::path& path) {
    CalibrationInfoList info;
    if (rows.empty()) return info;
    if (rows.size() >= 1) info.date = text_of(rows[0].second);
    if (rows.size() >= 2) info.time = text_of(rows[1].second);
    if (rows.size() >= 4) {
        info.sensor_1 = text_of(rows[2].second);
        info.sensor_2 = text_of(rows[3].second);
    }
    // Dark factors are counted from the end, so extra pairs in the middle shift nothing: with 10
    // pairs they come from rows 6 to 9. With fewer than 8 pairs they are not set.
    if (rows.size() >= 8) {
        const std::size_t n = rows.size();
        info.dark_a_1 = number_of(rows[n - 4].second, path, "dark factor A of channel 1");
        info.dark_b_1 = number_of(rows[n - 3].second, path, "dark factor B of channel 1");
        info.dark_a_2 = number_of(rows[n - 2].second, path, "dark factor A of channel 2");
        info.dark_b_2 = number_of(rows[n - 1].second, path, "dark factor B of channel 2");
    } else {
        spdlog::warn("{}: the calibration info list holds {} pairs instead of 8; dark factors 0", path.string(),
                     rows.size());
    }
    return info;
}

std::optional<DeviceCalibrationRecord> load_calibration_record(const std::filesystem::path& path) {
    try {
        const auto content = foundations::load_file(path);
        DeviceCalibrationRecord record;
        record.info = calibration_info_by_position(foundations::info_rows_from_notation(content.info_list), path);
        record.coefficients_1 = numbers_of(content.wavelengths);
        record.coefficients_2 = numbers_of(content.values);
        return record;
    } catch (const std::exception& e) {
        spdlog::info("Calibration record {} not used: {}", path.string(), e.what());
        return std::nullopt;
    }
}

}  // namespace q58::device
