#pragma once
// Small helpers shared by the tests: temporary folders, whole-file reads and writes, angle steps,
// local times, a file size limit.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace q58::test {

// How many times slower the sanitizers make our code run: bounds on the GUI thread's processor
// time, set for the ordinary build, are this much wider under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

// The calling thread's own processor time: a bound set on it holds on a loaded machine, which
// stretches only wall time.
inline std::chrono::nanoseconds thread_cpu_time() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Wall time from the clock's making and the calling thread's processor time, in milliseconds:
// a gap a thread spent busy shows in both, one it spent waiting only in the first.
struct ThreadClock {
    struct Reading {
        long long wall = 0, cpu = 0;
    };
    Reading now() const {
        using namespace std::chrono;
        return {duration_cast<milliseconds>(steady_clock::now() - start).count(),
                duration_cast<milliseconds>(thread_cpu_time()).count()};
    }
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// A fresh folder under the system's temporary folder, removed with its content on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, const std::string& text);

// Folder of the checked-in test fixtures (tests/data).
std::filesystem::path data_dir();

// X, Y, Z (0.683 · Σ S·CMF over 380..780 nm at 1 nm, so lx for a source in mW/(m²·nm)) and x, y of
// a source, summed with the CIE 1931 2° observer of tests/data, apart from the program's colour
// engine.
struct SourceColour {
    double X = 0, Y = 0, Z = 0, x = 0, y = 0;
};
SourceColour source_colour(const std::function<double(double nm)>& source);

// from, from + step, from + 2 step, ... while not beyond `to` (a hair of slack for rounding).
std::vector<double> steps(double from, double to, double step);

// A moment given in the machine's local time (daylight saving as it falls that day).
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute, int second = 0);

// While it lives, no file of this process may grow beyond `bytes`: a write past that fails
// (EFBIG) as it would on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

// The fields of one line of the program's CSV files (";" between them; empty fields kept).
inline std::vector<std::string> semicolon_fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        const auto end = line.find(';', at);
        out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return out;
        at = end + 1;
    }
}

// The lines of a text whose lines end in CR LF (the program's CSV files), without their ends;
// a last piece with no CR LF after it is left out.
inline std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

}  // namespace q58::test
