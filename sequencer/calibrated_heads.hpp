#pragma once
// The store of calibrated moving heads, "calibrated_fixtures.json": a JSON array of records,
// oldest first, each with exactly the keys filename, fixture_name, datetime, pan_range,
// tilt_range and step_t in that order. The whole file is rewritten (atomically) after every
// change, indent 4, non-ASCII characters as themselves, "[]" when empty, no final newline.
// A record is identified by its position.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace q58::sequencer {

inline constexpr const char* kCalibratedFixturesFile = "calibrated_fixtures.json";

using CalibratedHeadRecord = nlohmann::ordered_json;

// A date-time is stored as "%Y-%m-%d %H:%M:%S" in local time; a text is stored unchanged.
using CalibrationTime = std::variant<std::chrono::system_clock::time_point, std::string>;
std::string calibration_time_text(const CalibrationTime& t);

// The values a measurement takes from a record.
struct CalibratedValues {
    double pan_range = 0;
    double tilt_range = 0;
    double step_t = 0;
};

// A record that cannot be used (written by hand without a key, or with a value that is not a
// number); the message names what is missing.
class CalibrationRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
CalibratedValues calibrated_values(const CalibratedHeadRecord& record);

class CalibrationDB {
public:
    // Loads the file. A missing file is created holding "[]". A file that cannot be read or
    // parsed is treated as an empty store; it is first kept as a ".bak" copy beside it and a
    // warning is logged and kept in load_warning(), so the next write does not lose it.
    explicit CalibrationDB(std::filesystem::path path);

    // Appends a record and rewrites the file; a failed write throws
    // std::filesystem::filesystem_error and leaves the file as it was.
    void add_record(const std::string& filename, const std::string& fixture_name, const CalibrationTime& date_time,
                    const nlohmann::ordered_json& pan_range, const nlohmann::ordered_json& tilt_range,
                    const nlohmann::ordered_json& step_t);
    // Removes record `index` and rewrites the file; false (nothing changed) for an index that
    // is not a record's.
    bool delete_record_by_index(long long index);
    const std::vector<CalibratedHeadRecord>& get_all() const { return records_; }

    const std::filesystem::path& path() const { return path_; }
    const std::string& load_warning() const { return load_warning_; }
    // Where an unreadable file was kept (empty when none was).
    const std::filesystem::path& backup_path() const { return backup_path_; }

    // The bytes the file holds for `records`.
    static std::string file_text(const std::vector<CalibratedHeadRecord>& records);

private:
    void load();
    void keep_backup();
    void save();

    std::filesystem::path path_;
    std::vector<CalibratedHeadRecord> records_;
    std::string load_warning_;
    std::filesystem::path backup_path_;
    bool backup_pending_ = false;  // an unreadable file not yet copied away
};

}  // namespace q58::sequencer
