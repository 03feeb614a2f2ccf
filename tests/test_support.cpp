/*
 * Carries out the helpers declared in test_support.hpp. TempDir creates a uniquely named folder
 * with mkdtemp and removes it with its content when destroyed. The text helpers read and write
 * whole files as binary, so CR LF line ends stay as they are. source_colour sums a source over the
 * CIE 1931 table in the fixtures folder, while steps and local_time build angle lists and local
 * time points.
 */
#include "test_support.hpp"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace q58::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "q58test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the buffer itself, so templ then holds the created folder's
    // name.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_text(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    // trunc replaces any earlier content, and the parent folders were created first.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::filesystem::path data_dir() { return Q58_TEST_DATA_DIR; }

SourceColour source_colour(const std::function<double(double nm)>& source) {
    std::ifstream in(data_dir() / "colorimetry" / "cie1931_2deg_360_830_1nm.csv");
    std::string line;
    std::getline(in, line);  // heading
    SourceColour c;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string nm, xb, yb, zb;
        std::getline(row, nm, ',');
        std::getline(row, xb, ',');
        std::getline(row, yb, ',');
        std::getline(row, zb, ',');
        const double w = std::stod(nm);
        // Table columns are nm, x̄, ȳ, z̄, and rows outside 380..780 nm are skipped.
        if (w < 380 || w > 780) continue;
        const double s = source(w);
        c.X += s * std::stod(xb);
        c.Y += s * std::stod(yb);
        c.Z += s * std::stod(zb);
    }
    c.X *= 0.683;
    c.Y *= 0.683;
    c.Z *= 0.683;
    // A source that is zero everywhere gives 0/0 here, so x and y become NaN.
    c.x = c.X / (c.X + c.Y + c.Z);
    c.y = c.Y / (c.X + c.Y + c.Z);
    return c;
}

std::vector<double> steps(double from, double to, double step) {
    std::vector<double> out;
    // Multiplying k by step avoids summing rounding errors, and the slack keeps the end: steps(0,
    // 0.3, 0.1) gives 3·0.1 = 0.30000000000000004, which is still included.
    for (int k = 0; from + k * step <= to + 1e-9; ++k) out.push_back(from + k * step);
    return out;
}

std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime work out whether daylight saving applies on that day.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace q58::test
