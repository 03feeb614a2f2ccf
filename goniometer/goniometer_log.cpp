/*
 * Writes the goniometer log and folds repeated messages. GoniometerLog fixes its file path once
 * from the creation date; each append stamps the line with local time, opens the file to append,
 * writes, closes it and records the outcome in ok_. LogCoalescer comes before it: add returns the
 * lines to write, holding back repeats of the last message and releasing them as one summary line
 * when another message arrives, when a second of repeats has passed, or when flush is called.
 */
#include "goniometer/goniometer_log.hpp"

#include <ctime>
#include <fstream>
#include <sstream>

namespace q58::goniometer {

namespace {

std::string local_time_text(std::chrono::system_clock::time_point t, const char* format) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    ::localtime_r(&tt, &tm);
    char buf[64];
    // strftime gives 0 when the text does not fit in 64 bytes, so the result is then empty.
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace

GoniometerLog::GoniometerLog(const std::filesystem::path& files_dir, time_point created)
    : folder_(files_dir / "LOGS"), logs_path_(folder_ / file_name_for(created)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // A folder that cannot be created leaves ok_ false until a later append sets it from its own
    // write.
    ok_ = !ec;
}

std::string GoniometerLog::file_name_for(time_point created) {
    return "log_" + local_time_text(created, "%Y-%m-%d") + ".txt";
}

std::string GoniometerLog::format_line(const std::string& message, time_point now) {
    return "[" + local_time_text(now, "%Y-%m-%d %H:%M:%S") + "] " + message + "\n";
}

std::string GoniometerLog::append(const std::string& message, time_point now) {
    const std::string line = format_line(message, now);
    std::ofstream out(logs_path_, std::ios::binary | std::ios::app);
    out << line;
    out.close();
    // Tested after close, so a failed final write also turns ok_ false.
    ok_ = static_cast<bool>(out);
    return line;
}

std::optional<std::string> GoniometerLog::read_all() const {
    std::ifstream in(logs_path_, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---------------------------------------------------------------- repeats

std::string LogCoalescer::summary(const std::string& message, int repeats) {
    return message + " (repeated " + std::to_string(repeats) + (repeats == 1 ? " time)" : " times)");
}

std::vector<std::string> LogCoalescer::add(const std::string& message, time_point now) {
    if (have_last_ && message == last_) {
        // Example: "x" then three more "x" within a second returns nothing for the repeats; a
        // following "y" returns "x (repeated 3 times)" and then "y".
        if (repeats_ == 0) first_repeat_ = now;
        ++repeats_;
        // flush zeroes repeats_, so the next repeat stamps a new first_repeat_ and starts another
        // second.
        if (now - first_repeat_ >= kSummaryPeriod) return flush();
        return {};
    }
    std::vector<std::string> out = flush();
    out.push_back(message);
    last_ = message;
    have_last_ = true;
    return out;
}

std::vector<std::string> LogCoalescer::flush() {
    if (repeats_ == 0) return {};
    const int n = repeats_;
    repeats_ = 0;
    return {summary(last_, n)};
}

}  // namespace q58::goniometer
