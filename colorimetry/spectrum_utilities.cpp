/*
 * Spectrum helpers: synthetic spectra (a Gaussian line and a random walk), checking a spectrum
 * against a grid, 1 nm to 5 nm resampling, wavelength to display colour, mixing of xyY sources and
 * a similarity score of two curves. The functions are independent; the SPDTable form of
 * is_valid_SPD copies into a two-column Table and reuses the Table form.
 */
#include "colorimetry/spectrum_utilities.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "colorimetry/console.hpp"
#include "colorimetry/detail.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry {

SPDTable monochromatic_light(double lambda1, double lambda2, double step, double peak_wv, double bandwidth,
                             double amplitude) {
    SPDTable spd;
    // A step that is zero, negative or NaN would never advance, so it gives an empty spectrum.
    if (!(step > 0)) return spd;
    // The bandwidth is taken as two standard deviations of the Gaussian.
    const double sigma = bandwidth / 2;
    for (std::size_t i = 0;; ++i) {
        // Each wavelength is λ1 + i·step instead of a running sum, and the bound λ2 + step keeps
        // λ2 itself despite rounding, so 380..780 at 1 nm gives 401 rows.
        const double nm = lambda1 + static_cast<double>(i) * step;
        if (!(nm < lambda2 + step)) break;
        const double z = (nm - peak_wv) / sigma;
        spd.push_back({nm, amplitude * std::exp(-0.5 * z * z)});
    }
    return spd;
}

std::optional<SPDTable> generate_random_spd(GridNumber lambda1, GridNumber lambda2, GridNumber step) {
    // These checks read the raw values, so whole doubles such as 380.0 pass here, unlike in the
    // grid validators, and λ1 need not be a multiple of step.
    const double l1 = lambda1.value(), l2 = lambda2.value(), s = step.value();
    if (l1 < 380) {
        say("lambda1 too low");
        return std::nullopt;
    }
    if (l2 > 780) {
        say("lambda2 too high");
        return std::nullopt;
    }
    if (s != 1 && s != 2 && s != 5 && s != 10) {
        say("step not in [1, 2, 5, 10]");
        return std::nullopt;
    }
    if (l1 != std::floor(l1)) {
        say("lambda1 not int");
        return std::nullopt;
    }
    if (l2 != std::floor(l2)) {
        say("lambda2 not int");
        return std::nullopt;
    }
    const int i1 = static_cast<int>(l1), i2 = static_cast<int>(l2), is = static_cast<int>(s);
    // Equal ends give a single row.
    if (i2 < i1 || (i2 - i1) % is != 0) {
        say("cannot apply step ", is, " to range ", i1, '-', i2);
        return std::nullopt;
    }
    // One generator per thread: an unseeded walk needs no reproducibility, only freedom from races.
    thread_local std::mt19937 generator{std::random_device{}()};
    auto draw = [](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(generator); };
    SPDTable spd;
    double v = 0;
    // This is a random walk from 0. Each row stores the current value, then the value moves by a
    // draw whose range depends on the band (always upward below 420 nm), and fabs keeps it
    // non-negative.
    for (int nm = i1; nm <= i2; nm += is) {
        spd.push_back({static_cast<double>(nm), v});
        int r;
        if (nm < 420)
            r = draw(5, 15);
        else if (nm <= 480)
            r = draw(-10, 5);
        else if (nm <= 550)
            r = draw(-5, 5);
        else if (nm <= 650)
            r = draw(-5, 10);
        else
            r = draw(-10, 5);
        v = std::fabs(v + r);
    }
    return spd;
}

namespace {

std::string number_list(const std::vector<double>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += foundations::repr(values[i]);
    }
    return out + "]";
}

std::string int_list(const std::vector<int>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

}  // namespace

bool is_valid_SPD(const Table& table, GridNumber lambda1, GridNumber lambda2, GridNumber step) {
    if (table.empty() || table.cols() == 0) {
        say("Invalid SPD. SPD must be a numeric table of rows [wavelength, value] (n rows, 2 columns). Given: ",
            "table of shape (", table.rows(), ", ", table.cols(), ")");
        return false;
    }
    // Checks run in order: empty table, grid rules, wavelength column, then column count; only the
    // first failure is reported.
    if (!detail::grid_type_range_step_valid(lambda1, lambda2, step, "Invalid SPD. ", "Invalid SPD. ")) return false;
    const int l1 = lambda1.as_int(), l2 = lambda2.as_int(), s = step.as_int();
    std::vector<int> expected;
    // The expected wavelengths are λ1, λ1 + step, ... up to λ2, compared exactly with the first
    // column with no tolerance for rounding.
    for (int nm = l1; nm < l2 + s; nm += s) expected.push_back(nm);
    std::vector<double> data;
    for (std::size_t r = 0; r < table.rows(); ++r) data.push_back(table(r, 0));
    bool same = data.size() == expected.size();
    for (std::size_t i = 0; same && i < data.size(); ++i) same = data[i] == expected[i];
    if (!same) {
        say("Invalid SPD. Provided SPD doesnt match provided parameters");
        say("expected_lambdas");
        say(int_list(expected));
        say("data_lambdas");
        say(number_list(data));
        return false;
    }
    if (table.cols() != 2) {
        say("Invalid SPD. SPD shape (", table.rows(), ", ", table.cols(), ") doesnt match required shape (",
            expected.size(), ", 2)");
        return false;
    }
    return true;
}

bool is_valid_SPD(const SPDTable& spd, GridNumber lambda1, GridNumber lambda2, GridNumber step) {
    Table table(spd.size(), 2);
    for (std::size_t r = 0; r < spd.size(); ++r) {
        table(r, 0) = spd[r][0];
        table(r, 1) = spd[r][1];
    }
    return is_valid_SPD(table, lambda1, lambda2, step);
}

namespace {

// Checks the row count of a 1 nm table; a shorter one cannot give rows up to 780 nm.
void check_1nm_rows(std::size_t rows) {
    if (rows == 401) return;
    say("rows = ", rows);
    // Exactly 401 rows pass silently. Any other count prints; fewer rows throw because row 400
    // would be out of range, and more rows go on with the first 401.
    say("\n!!! ERROR !!!\nNumber of rows in the input table has to be 401");
    if (rows < 401) throw std::out_of_range("from_1nm_to_5nm: " + std::to_string(rows) + " rows, 401 required");
}

}  // namespace

Table from_1nm_to_5nm(const Table& table) {
    check_1nm_rows(table.rows());
    Table out(81, table.cols());
    // Rows 0, 5, ... 400 give 81 rows, which is 380..780 nm at 5 nm when row 0 is 380 nm.
    for (std::size_t i = 0; i < 81; ++i) std::copy(table.row(5 * i), table.row(5 * i) + table.cols(), out.row(i));
    return out;
}

SPDTable from_1nm_to_5nm(const SPDTable& spd) {
    check_1nm_rows(spd.size());
    SPDTable out(81);
    for (std::size_t i = 0; i < 81; ++i) out[i] = spd[5 * i];
    return out;
}

std::array<double, 3> nm_to_RGB(double l) {
    if (380 <= l && l < 440) return {((440 - l) / 60) * std::pow(l / 440, 10), 0.0, std::pow(l / 440, 4)};
    if (440 <= l && l < 490) return {0.0, (l - 440) / 50, 1.0};
    if (490 <= l && l < 510) return {0.0, 1.0, (510 - l) / 20};
    if (510 <= l && l < 580) return {(l - 510) / 70, 1.0, 0.0};
    if (580 <= l && l < 645) return {1.0, (645 - l) / 65, 0.0};
    if (645 <= l && l <= 780) return {1.0 / std::pow(l / 645, 6), 0.0, 0.0};
    // Outside 380..780 nm the colour is black; 550 nm, for example, gives (0.571, 1, 0).
    return {0.0, 0.0, 0.0};
}

std::string rgb_to_hex(int r, int g, int b) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (int v : {r, g, b}) {
        // Values above 255 are written as ff and the others are padded to two digits, so (255,
        // 128, 10) gives #ff800a. Negating through long keeps INT_MIN from overflowing.
        v = std::min(v, 255);
        // No lower bound: a negative component is written with its sign, as a minus and digits.
        unsigned magnitude = static_cast<unsigned>(v < 0 ? -static_cast<long>(v) : v);
        std::string hex;
        do {
            hex.insert(hex.begin(), digits[magnitude % 16]);
            magnitude /= 16;
        } while (magnitude);
        if (v < 0)
            hex.insert(hex.begin(), '-');
        else if (hex.size() < 2)
            hex.insert(hex.begin(), '0');
        out += hex;
    }
    return out;
}

std::array<double, 3> combine_xyY(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& Y) {
    const std::size_t n = std::min({x.size(), y.size(), Y.size()});
    double sY = 0, sX = 0, S = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Y/y is X + Y + Z of a source and serves as the weight of its chromaticity. A source with
        // y ≤ 0 adds its Y but no weight, and only as many sources as the shortest list holds are
        // used.
        const double s = y[i] > 0 ? Y[i] / y[i] : 0.0;
        sY += Y[i];
        sX += x[i] * s;
        S += s;
    }
    if (S <= 0) return {0.0, 0.0, sY};
    // y comes out as ΣY/ΣS because each y·s equals Y. For example, (0.5, 0.4, 40) and (0.3, 0.3,
    // 30), both of weight 100, give (0.4, 0.35, 70).
    return {sX / S, sY / S, sY};
}

std::optional<double> bergen(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        say("Błąd: Przebiegi dane do porównania algorytmem ASJ Bergen powinny być równej długości, a nie są!");
        return std::nullopt;
    }
    double diff = 0, sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff += (a[i] - b[i]) * (a[i] - b[i]);
        sum += (a[i] + b[i]) * (a[i] + b[i]);
    }
    // Identical curves score 100, and a = (2, 0) against b = (0, 2) scores 0 because both sums are
    // 8.
    return 100 * (1 - std::sqrt(diff / sum));
}

}  // namespace q58::colorimetry
