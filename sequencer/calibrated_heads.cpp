/*
 * Keeps the list of calibrated heads both in memory and on disk: load fills records_ from the
 * file, and each change to records_ is followed by save, which rewrites the whole file and undoes
 * the change in memory if the write throws. An unreadable file sets backup_pending_, and the first
 * save copies it to a free ".bak" name before overwriting it, so its contents are not lost.
 * calibrated_values checks a single record before a measurement uses its numbers.
 */
#include "sequencer/calibrated_heads.hpp"

#include <spdlog/spdlog.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include "foundations/formats/json_text.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::sequencer {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string calibration_time_text(const CalibrationTime& t) {
    // A text is returned unchanged, without checking its format.
    if (const auto* text = std::get_if<std::string>(&t)) return *text;
    const std::time_t tt = std::chrono::system_clock::to_time_t(std::get<std::chrono::system_clock::time_point>(t));
    std::tm local{};
    // localtime_r is the POSIX reentrant conversion and uses the machine's time zone.
    localtime_r(&tt, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

CalibratedValues calibrated_values(const CalibratedHeadRecord& record) {
    static constexpr const char* kKeys[] = {"pan_range", "tilt_range", "step_t"};
    std::string missing;
    double values[3] = {};
    // Every key is checked before anything is thrown, so the message lists all faults at once;
    // non-finite numbers count as invalid. A record lacking tilt_range and holding "x" as step_t
    // gives "no valid tilt_range, step_t.".
    for (int i = 0; i < 3; ++i) {
        const bool ok = record.is_object() && record.contains(kKeys[i]) && record.at(kKeys[i]).is_number() &&
                        std::isfinite(record.at(kKeys[i]).get<double>());
        if (ok) {
            values[i] = record.at(kKeys[i]).get<double>();
        } else {
            missing += missing.empty() ? kKeys[i] : std::string(", ") + kKeys[i];
        }
    }
    if (!missing.empty()) {
        throw CalibrationRecordError("This calibration record cannot be used: no valid " + missing + ".");
    }
    return {values[0], values[1], values[2]};
}

CalibrationDB::CalibrationDB(fs::path path) : path_(std::move(path)) { load(); }

void CalibrationDB::load() {
    records_.clear();
    std::error_code ec;
    // Only a file known to be absent is created. When exists() itself fails, the read below is
    // tried, and its failure leads to the backup branch.
    if (!fs::exists(path_, ec) && !ec) {
        try {
            save();
        } catch (const std::exception& e) {
            load_warning_ = "Cannot create " + path_.string() + ": " + e.what();
            spdlog::warn("{}", load_warning_);
        }
        return;
    }
    std::string fault;
    try {
        std::ifstream in(path_, std::ios::binary);
        if (!in) throw std::runtime_error("cannot be read");
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) throw std::runtime_error("cannot be read");
        const Json data = foundations::parse_json_text(text.str());
        if (!data.is_array()) throw std::runtime_error("not a JSON array");
        // All entries are checked before records_ is assigned, so a file with one bad entry loads
        // nothing rather than part of the list.
        for (const Json& item : data) {
            if (!item.is_object()) throw std::runtime_error("an entry that is not a record");
        }
        records_.assign(data.begin(), data.end());
        return;
    } catch (const std::exception& e) {
        fault = e.what();
    }
    // Set before the copy attempt, so if keep_backup fails here, save tries the copy again and
    // throws before any overwrite.
    backup_pending_ = true;
    load_warning_ = "The store of calibrated heads " + path_.string() + " could not be read (" + fault + ")";
    try {
        keep_backup();
        load_warning_ += "; it was kept as " + backup_path_.string() + " and an empty store begun.";
    } catch (const std::exception& e) {
        load_warning_ += std::string("; it could not be copied (") + e.what() + ") and will not be replaced.";
    }
    spdlog::warn("{}", load_warning_);
}

void CalibrationDB::keep_backup() {
    if (!backup_pending_) return;
    // Tries file.bak, then file.bak.1 and so on up to file.bak.999; a name that exists or cannot
    // be checked is skipped.
    for (int n = 0; n < 1000; ++n) {
        fs::path candidate = path_;
        candidate += n == 0 ? std::string(".bak") : ".bak." + std::to_string(n);
        std::error_code ec;
        if (fs::exists(candidate, ec) || ec) continue;
        // copy_options::none makes the copy fail rather than overwrite a file that appeared after
        // the check.
        fs::copy_file(path_, candidate, fs::copy_options::none);
        backup_path_ = candidate;
        backup_pending_ = false;
        return;
    }
    throw fs::filesystem_error("no free backup name", path_, std::make_error_code(std::errc::file_exists));
}

std::string CalibrationDB::file_text(const std::vector<CalibratedHeadRecord>& records) {
    Json array = Json::array();
    for (const auto& r : records) array.push_back(r);
    return foundations::json_text(array, 4, foundations::NonAscii::raw);
}

void CalibrationDB::save() {
    // An unreadable file is only written over once a copy of it exists.
    keep_backup();
    foundations::replace_file_contents(path_, file_text(records_));
}

void CalibrationDB::add_record(const std::string& filename, const std::string& fixture_name,
                               const CalibrationTime& date_time, const Json& pan_range, const Json& tilt_range,
                               const Json& step_t) {
    Json record = Json::object();
    record["filename"] = filename;
    record["fixture_name"] = fixture_name;
    record["datetime"] = calibration_time_text(date_time);
    record["pan_range"] = pan_range;
    record["tilt_range"] = tilt_range;
    record["step_t"] = step_t;
    records_.push_back(std::move(record));
    try {
        save();
    } catch (...) {
        // The record is removed again so that memory keeps matching the file, which did not
        // change.
        records_.pop_back();
        throw;
    }
}

bool CalibrationDB::delete_record_by_index(long long index) {
    if (index < 0 || index >= static_cast<long long>(records_.size())) return false;
    const auto it = records_.begin() + index;
    const Json removed = *it;
    const auto pos = records_.erase(it);
    try {
        save();
    } catch (...) {
        // erase returned the position of the element that followed, so inserting there puts the
        // record back at its old index.
        records_.insert(pos, removed);
        throw;
    }
    return true;
}

}  // namespace q58::sequencer
