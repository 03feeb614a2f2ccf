// Build step of the colour engine: reads the published tables in colorimetry/data, derives the
// 1 nm tables the engine works with and writes them as constant arrays into one C++ source.
//
//   colorimetry_tablegen <data folder> <output .cpp>
//
// Derivations: D65 and the daylight components by linear interpolation of their 5 nm values,
// F1 relative to its 435 nm value and linearly interpolated (four decimals), illuminant A from
// its defining formula (six significant digits, as the CIE table), the test colour samples by
// Sprague interpolation (published values kept at every 5 nm, three decimals), the spectral
// locus chromaticities from the 2° observer.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<double>>;

double round_to(double x, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(x * f) / f;
}

double round_significant(double x, int digits) {
    if (x == 0.0) return 0.0;
    const int decimals = digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(x))));
    return round_to(x, decimals);
}

Rows read_csv(const std::string& path, bool published = true) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    Rows rows;
    std::string line;
    std::getline(in, line);  // header
    int line_no = 1;
    while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<double> row;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) {
            try {
                std::size_t used = 0;
                const double v = std::stod(cell, &used);
                if (used != cell.size()) throw std::invalid_argument(cell);
                row.push_back(v);
            } catch (const std::exception&) {
                throw std::runtime_error(path + ":" + std::to_string(line_no) + ": not a number: " + cell);
            }
        }
        if (!rows.empty() && row.size() != rows.front().size())
            throw std::runtime_error(path + ":" + std::to_string(line_no) + ": wrong column count");
        // The files carry binary noise in the last digits (0.9999999999999998 for 1); ten
        // significant digits keep every published digit and drop the noise.
        if (published)
            for (std::size_t c = 1; c < row.size(); ++c) row[c] = round_significant(row[c], 10);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Rows of `rows` whose wavelength lies in [first, last], checked to be contiguous at `step`.
Rows slice(const Rows& rows, int first, int last, int step, const std::string& what) {
    Rows out;
    for (const auto& r : rows)
        if (r[0] >= first && r[0] <= last) out.push_back(r);
    const std::size_t n = static_cast<std::size_t>((last - first) / step + 1);
    if (out.size() != n) throw std::runtime_error(what + ": expected " + std::to_string(n) + " rows");
    for (std::size_t i = 0; i < n; ++i)
        if (out[i][0] != first + static_cast<int>(i) * step)
            throw std::runtime_error(what + ": wavelength gap at row " + std::to_string(i));
    return out;
}

// Whole-table cleaning of published values stored with binary noise (0.11600000000000003).
Rows rounded(Rows rows, int decimals) {
    for (auto& r : rows)
        for (std::size_t c = 1; c < r.size(); ++c) r[c] = round_to(r[c], decimals);
    return rows;
}

// 5 nm rows (380..780) to 1 nm rows by linear interpolation; `post` rounds each value.
template <class Post>
Rows linear_1nm(const Rows& five, Post post) {
    Rows out;
    for (int nm = 380; nm <= 780; ++nm) {
        const std::size_t k = static_cast<std::size_t>((nm - 380) / 5);
        const int j = (nm - 380) % 5;
        std::vector<double> row{static_cast<double>(nm)};
        for (std::size_t c = 1; c < five[k].size(); ++c) {
            const double v = j == 0 ? five[k][c] : (five[k][c] * (5 - j) + five[k + 1][c] * j) / 5.0;
            row.push_back(post(v));
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Sprague (fifth-order) interpolation of 5 nm rows to 1 nm over 380..780; needs two rows
// before 380 nm and three after 780 nm.
Rows sprague_1nm(const Rows& five, int decimals) {
    int base = -1;
    for (std::size_t i = 0; i < five.size(); ++i)
        if (five[i][0] == 380) base = static_cast<int>(i);
    if (base < 2 || static_cast<std::size_t>(base + 80 + 3) >= five.size())
        throw std::runtime_error("Sprague interpolation needs 370..795 nm");
    Rows out;
    for (int nm = 380; nm <= 780; ++nm) {
        const int k = base + (nm - 380) / 5;
        const double t = ((nm - 380) % 5) / 5.0;
        std::vector<double> row{static_cast<double>(nm)};
        for (std::size_t c = 1; c < five[0].size(); ++c) {
            const double ym2 = five[k - 2][c], ym1 = five[k - 1][c], y0 = five[k][c];
            const double y1 = five[k + 1][c], y2 = five[k + 2][c], y3 = five[k + 3][c];
            const double a0 = y0;
            const double a1 = (2 * ym2 - 16 * ym1 + 16 * y1 - 2 * y2) / 24;
            const double a2 = (-ym2 + 16 * ym1 - 30 * y0 + 16 * y1 - y2) / 24;
            const double a3 = (-9 * ym2 + 39 * ym1 - 70 * y0 + 66 * y1 - 33 * y2 + 7 * y3) / 24;
            const double a4 = (13 * ym2 - 64 * ym1 + 126 * y0 - 124 * y1 + 61 * y2 - 12 * y3) / 24;
            const double a5 = (-5 * ym2 + 25 * ym1 - 50 * y0 + 50 * y1 - 25 * y2 + 5 * y3) / 24;
            const double v = t == 0.0 ? y0 : a0 + t * (a1 + t * (a2 + t * (a3 + t * (a4 + t * a5))));
            row.push_back(round_to(v, decimals));
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::string number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void write_table(std::ostream& out, const std::string& name, const Rows& rows) {
    const std::size_t cols = rows.front().size();
    out << "static constexpr double " << name << "_DATA[" << rows.size() * cols << "] = {\n";
    for (const auto& r : rows) {
        out << "   ";
        for (double v : r) out << ' ' << number(v) << ',';
        out << '\n';
    }
    out << "};\n";
    out << "const ConstTable " << name << "{" << name << "_DATA, " << rows.size() << ", " << cols << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: colorimetry_tablegen <data folder> <output .cpp>\n";
        return 2;
    }
    const std::string dir = argv[1];
    try {
        const Rows cmf2 = read_csv(dir + "/cie1931_2deg_360_830_1nm.csv");
        const Rows cmf10 = read_csv(dir + "/cie1964_10deg_360_830_1nm.csv");
        const Rows d65_5 = read_csv(dir + "/cie_d65_300_780_5nm.csv");
        const Rows daylight_5 = rounded(read_csv(dir + "/cie_daylight_s0_s1_s2_300_830_5nm.csv"), 2);
        const Rows fl_5 = read_csv(dir + "/cie_fl1_fl12_380_780_5nm.csv");
        const Rows tcs_5 = rounded(read_csv(dir + "/cie133_tcs01_14_360_830_5nm.csv"), 3);
        const Rows ces = read_csv(dir + "/tm30_ces99_380_780_1nm.csv");
        const Rows isotherms = read_csv(dir + "/quorvane_equidistant_isotherms.csv", false);

        const Rows cmf2_360 = slice(cmf2, 360, 830, 1, "2° observer");
        const Rows cmf2_380 = slice(cmf2, 380, 780, 1, "2° observer");
        const Rows cmf10_360 = slice(cmf10, 360, 830, 1, "10° observer");
        const Rows cmf10_380 = slice(cmf10, 380, 780, 1, "10° observer");

        const Rows d65_5_380 = slice(d65_5, 380, 780, 5, "D65");
        const Rows d65 = linear_1nm(d65_5_380, [](double v) { return round_significant(v, 6); });

        const Rows fl_380 = slice(fl_5, 380, 780, 5, "FL1-FL12");
        double f1_435 = 0;
        for (const auto& r : fl_380)
            if (r[0] == 435) f1_435 = r[1];
        Rows f1_5;
        for (const auto& r : fl_380) f1_5.push_back({r[0], r[1] / f1_435});
        const Rows f1 = linear_1nm(f1_5, [](double v) { return round_to(v, 4); });

        const Rows daylight = linear_1nm(slice(daylight_5, 380, 780, 5, "daylight"), [](double v) { return v; });

        Rows illuminant_a;
        for (int nm = 380; nm <= 780; ++nm) {
            const double l = nm;
            const double s = 100.0 * std::pow(560.0 / l, 5) * (std::exp(1.435e7 / (2848.0 * 560.0)) - 1.0) /
                             (std::exp(1.435e7 / (2848.0 * l)) - 1.0);
            illuminant_a.push_back({l, round_significant(s, 6)});
        }

        const Rows srf_1 = sprague_1nm(tcs_5, 3);
        const Rows srf_5 = slice(tcs_5, 360, 830, 5, "test colour samples");
        const Rows ces_380 = slice(ces, 380, 780, 1, "colour evaluation samples");

        auto chromaticity = [&](int nm, int decimals) {
            const auto& r = cmf2_380[static_cast<std::size_t>(nm - 380)];
            const double s = r[1] + r[2] + r[3];
            return std::vector<double>{round_to(r[1] / s, decimals), round_to(r[2] / s, decimals)};
        };
        Rows spectral;
        for (int nm = 380; nm <= 780; nm += nm < 400 ? 5 : 10) {
            auto xy = chromaticity(nm, 4);
            spectral.push_back({static_cast<double>(nm), xy[0], xy[1]});
        }
        std::vector<int> polygon_nm{380, 417, 445, 457, 465, 469};
        for (int nm = 473; nm <= 489; nm += 2) polygon_nm.push_back(nm);
        for (int nm = 490; nm <= 514; nm += 2) polygon_nm.push_back(nm);
        for (int nm = 515; nm <= 525; nm += 2) polygon_nm.push_back(nm);
        for (int nm = 529; nm <= 557; nm += 4) polygon_nm.push_back(nm);
        polygon_nm.push_back(745);
        Rows polygon;
        for (int nm : polygon_nm) polygon.push_back(chromaticity(nm, 6));

        if (isotherms.empty() || isotherms.front().size() != 5) throw std::runtime_error("isotherm table: 5 columns");

        std::ostringstream out;
        out << "// Generated by colorimetry_tablegen from colorimetry/data; do not edit.\n"
               "#include \"colorimetry/tables.hpp\"\n\n"
               "namespace q58::colorimetry {\n\n";
        write_table(out, "CMF_2DEG_380_780_1NM", cmf2_380);
        write_table(out, "CMF_2DEG_360_830_1NM", cmf2_360);
        write_table(out, "CMF_10DEG_380_780_1NM", cmf10_380);
        write_table(out, "CMF_10DEG_360_830_1NM", cmf10_360);
        write_table(out, "STANDARD_ILLUMINANT_A_380_780_1NM", illuminant_a);
        write_table(out, "STANDARD_ILLUMINANT_D65_380_780_1NM", d65);
        write_table(out, "STANDARD_ILLUMINANT_F1_380_780_1NM", f1);
        write_table(out, "DAYLIGHT_S0_S1_S2_380_780_1NM", daylight);
        write_table(out, "SRF_380_780_1NM", srf_1);
        write_table(out, "SRF_360_830_5NM", srf_5);
        write_table(out, "TM_30_CES_380_780_1NM", ces_380);
        write_table(out, "QUORVANE_EQUIDISTANT_ISOTERMS", isotherms);
        write_table(out, "cie_spectral", spectral);
        write_table(out, "SPECTRAL_LOCUS_POLYGON", polygon);
        write_table(out, "FL1_FL12_380_780_5NM", fl_380);
        write_table(out, "D65_300_780_5NM", slice(d65_5, 300, 780, 5, "D65"));
        out << "}  // namespace q58::colorimetry\n";

        std::ofstream file(argv[2], std::ios::binary);
        file << out.str();
        if (!file) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "colorimetry_tablegen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
