#pragma once
// A reader of EULUMDAT files for the tests, written from the format's line layout and apart from
// the program's writer: the 26 header lines, a lamp block of six lines per lamp set, the ten
// direct ratios, the C and γ angles and the intensities of the planes the symmetry indicator
// asks for (all Mc of them for indicator 0).
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace q58::test {

struct LdtFile {
    std::vector<std::string> lines;  // every line, as read
    // Lines 1 to 26 by their number in the format (header[1] is the company line).
    std::vector<std::string> header;
    int sets = 0;
    std::vector<std::string> lamp;  // 26a..26f of the first set
    std::vector<double> direct_ratios, c, gamma;
    std::vector<std::vector<double>> intensity;  // cd/klm, one row per plane written
    int ityp = 0, isym = 0, mc = 0, ng = 0;
    double dc = 0, dg = 0;
};

inline double ldt_number(const std::string& s) {
    std::size_t used = 0;
    const double v = std::stod(s, &used);
    if (s.find_first_not_of(" \t", used) != std::string::npos) throw std::runtime_error("not a number: " + s);
    return v;
}

inline LdtFile read_ldt(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    LdtFile f;
    std::string line;
    for (std::istringstream text(buffer.str()); std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        f.lines.push_back(line);
    }
    std::size_t at = 0;
    const auto next = [&]() -> const std::string& {
        if (at >= f.lines.size()) throw std::runtime_error("the file ends at line " + std::to_string(at));
        return f.lines[at++];
    };
    f.header.push_back("");  // numbered from 1
    for (int i = 1; i <= 26; ++i) f.header.push_back(next());
    f.ityp = static_cast<int>(ldt_number(f.header[2]));
    f.isym = static_cast<int>(ldt_number(f.header[3]));
    f.mc = static_cast<int>(ldt_number(f.header[4]));
    f.dc = ldt_number(f.header[5]);
    f.ng = static_cast<int>(ldt_number(f.header[6]));
    f.dg = ldt_number(f.header[7]);
    f.sets = static_cast<int>(ldt_number(f.header[26]));
    for (int s = 0; s < f.sets; ++s)
        for (int k = 0; k < 6; ++k) {
            const std::string& v = next();
            if (s == 0) f.lamp.push_back(v);
        }
    for (int k = 0; k < 10; ++k) f.direct_ratios.push_back(ldt_number(next()));
    for (int k = 0; k < f.mc; ++k) f.c.push_back(ldt_number(next()));
    for (int k = 0; k < f.ng; ++k) f.gamma.push_back(ldt_number(next()));
    const int planes = f.isym == 0 ? f.mc : f.isym == 1 ? 1 : f.isym == 4 ? f.mc / 4 + 1 : f.mc / 2 + 1;
    for (int p = 0; p < planes; ++p) {
        f.intensity.emplace_back();
        for (int k = 0; k < f.ng; ++k) f.intensity.back().push_back(ldt_number(next()));
    }
    if (at != f.lines.size()) throw std::runtime_error(std::to_string(f.lines.size() - at) + " lines left over");
    return f;
}

}  // namespace q58::test
