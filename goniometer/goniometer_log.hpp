#pragma once
// The goniometer log: one UTF-8 text file per day of the window's creation in the "LOGS"
// folder of the files tree, one time-stamped line per message, each written and closed at
// once so the file is complete up to the last message.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace q58::goniometer {

// Repeated identical messages in a row: the first is written, the repeats are counted and
// written as one line, "<message> (repeated N times)", when another message comes, when a
// second has passed since the first uncounted repeat (so a flood gives one line a second), or
// when the owner flushes. A controller that answers every STOP with the same event so no
// longer floods the log file and its view.
class LogCoalescer {
public:
    using time_point = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kSummaryPeriod{1};

    // The lines to write for `message` at `now`, in order (none while it repeats).
    std::vector<std::string> add(const std::string& message, time_point now);
    // The count of repeats not yet written, as its line; nothing when there is none.
    std::vector<std::string> flush();
    bool pending() const { return repeats_ > 0; }

    static std::string summary(const std::string& message, int repeats);

private:
    std::string last_;
    bool have_last_ = false;
    int repeats_ = 0;
    time_point first_repeat_{};
};

class GoniometerLog {
public:
    using time_point = std::chrono::system_clock::time_point;

    // Creates `files_dir` and its "LOGS" folder where missing and takes the file of the local
    // date of `created` ("log_YYYY-MM-DD.txt") for the rest of the run, also past midnight.
    explicit GoniometerLog(const std::filesystem::path& files_dir,
                           time_point created = std::chrono::system_clock::now());

    const std::filesystem::path& logs_path() const { return logs_path_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Appends "[YYYY-mm-dd HH:MM:SS] message" and a newline; returns that line. A file that
    // cannot be written loses the line (the caller still shows it); `ok()` then turns false.
    std::string append(const std::string& message, time_point now = std::chrono::system_clock::now());
    bool ok() const { return ok_; }

    // The day's file whole; nullopt when it does not exist.
    std::optional<std::string> read_all() const;

    // The line as it is written, newline included.
    static std::string format_line(const std::string& message, time_point now);
    static std::string file_name_for(time_point created);

private:
    std::filesystem::path folder_;
    std::filesystem::path logs_path_;
    bool ok_ = true;
};

}  // namespace q58::goniometer
