// Rebuilds the isotherm table of the CCT search: temperatures whose Planckian points (360–830 nm
// locus) lie 0.0025 apart in (u, v) from 1000 K up past 100,000 K, and for each the isotherm normal
// to a not-a-knot spline through all points.
//
//   isotherm_table [output.csv]     (standard output without an argument)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "colorimetry/cct.hpp"

int main(int argc, char** argv) {
    using namespace q58::colorimetry;
    const auto kelvins = create_kelvin_series(1000, 100000, 0.0025, std::nullopt, LocusRange::nm_360_830);
    const auto rows = kelvins_to_UCS_1960_mired_isotherms(kelvins, false, false, LocusRange::nm_360_830);
    std::ostringstream out;
    out << "mired,u,v,a,b\n";
    for (const auto& r : rows) {
        char line[160];
        std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g,%.17g,%.17g\n", r[0], r[1], r[2], r[3], r[4]);
        out << line;
    }
    if (argc > 1) {
        std::ofstream file(argv[1], std::ios::binary);
        file << out.str();
        if (!file) {
            std::cerr << "isotherm_table: cannot write " << argv[1] << '\n';
            return 1;
        }
    } else {
        std::cout << out.str();
    }
    std::cerr << rows.size() << " isotherms\n";
    return 0;
}
