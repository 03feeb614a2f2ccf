#pragma once
// x, y of a spectrum over 380..780 nm at 1 nm, summed here with the CIE 1931 2° observer of
// tests/data, apart from the program's colour engine: the tests' own reference.
#include <cstddef>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace q58::app::ui::test {

struct Chromaticity {
    double x, y;
};

inline Chromaticity cie_chromaticity(const std::function<double(double nm)>& spectrum) {
    std::ifstream in(std::string(Q58_TEST_DATA_DIR) + "/colorimetry/cie1931_2deg_360_830_1nm.csv");
    std::string line;
    std::getline(in, line);  // heading
    double X = 0, Y = 0, Z = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string nm, xb, yb, zb;
        std::getline(row, nm, ',');
        std::getline(row, xb, ',');
        std::getline(row, yb, ',');
        std::getline(row, zb, ',');
        const double w = std::stod(nm);
        if (w < 380 || w > 780) continue;
        const double s = spectrum(w);
        X += s * std::stod(xb);
        Y += s * std::stod(yb);
        Z += s * std::stod(zb);
    }
    return {X / (X + Y + Z), Y / (X + Y + Z)};
}

// The same for a spectrum sampled at whole wavelengths (a measured or stored one); a wavelength
// it does not hold counts as 0.
inline Chromaticity cie_chromaticity(const std::vector<double>& wavelengths, const std::vector<double>& values) {
    return cie_chromaticity([&](double nm) {
        for (std::size_t i = 0; i < wavelengths.size() && i < values.size(); ++i)
            if (wavelengths[i] == nm) return values[i];
        return 0.0;
    });
}

}  // namespace q58::app::ui::test
