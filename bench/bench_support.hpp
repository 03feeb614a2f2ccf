#pragma once
// What the benchmarks share: a folder of the process's own (its name with a blank, as the
// program's), the large IES file the visualiser's benchmarks load, and the process's memory figures.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace q58::bench {

// A fresh folder under the system's temporary folder, removed with the object.
struct OwnBenchFolder {
    std::filesystem::path path;
    explicit OwnBenchFolder(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + " XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~OwnBenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    OwnBenchFolder(const OwnBenchFolder&) = delete;
    OwnBenchFolder& operator=(const OwnBenchFolder&) = delete;
};

// An IES file of C planes every `c_step` degrees from 0 to 360 × 181 γ angles (a cos³ beam, wider
// along C 0/180), with X, Y and Z rows when `colour`.
inline std::filesystem::path write_distribution(const std::filesystem::path& path, int c_step, bool colour) {
    const int planes = 360 / c_step + 1;
    std::ostringstream rows, xyz;
    for (int c = 0; c <= 360; c += c_step) {
        std::ostringstream row;
        for (int g = 0; g <= 180; ++g) {
            const double v =
                1000 * std::pow(std::max(0.0, std::cos(g * M_PI / 180)), 3) * (1 + 0.3 * std::cos(2 * c * M_PI / 180)) +
                5;
            row << (g ? " " : "") << std::round(v * 100) / 100;
        }
        rows << row.str() << "\r\n";
        if (colour) xyz << "[_X] " << row.str() << "\r\n";
    }
    std::ofstream out(path, std::ios::binary);
    out << "IESNA:LM-63-2002\r\n[LUMINAIRE] Bench\r\n";
    if (colour) {
        out << "[Number_of_C] " << planes << "\r\n[Number_of_y] 181\r\n" << xyz.str();
        std::string y = xyz.str(), z = xyz.str();
        for (std::size_t p = 0; (p = y.find("[_X]", p)) != std::string::npos;) y.replace(p, 4, "[_Y]");
        for (std::size_t p = 0; (p = z.find("[_X]", p)) != std::string::npos;) z.replace(p, 4, "[_Z]");
        out << y << z;
    }
    out << "TILT=NONE\r\n1 5000 1 181 " << planes << " 1 2 0.3 0.3 0.1\r\n1 1 50\r\n";
    for (int g = 0; g <= 180; ++g) out << (g ? " " : "") << g;
    out << "\r\n";
    for (int c = 0; c <= 360; c += c_step) out << (c ? " " : "") << c;
    out << "\r\n" << rows.str();
    return path;
}

// The visualiser's largest file: 361 C planes × 181 γ angles.
inline std::filesystem::path write_distribution_361x181(const std::filesystem::path& path, bool colour) {
    return write_distribution(path, 1, colour);
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 where it cannot be read.
inline double status_megabytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

}  // namespace q58::bench
