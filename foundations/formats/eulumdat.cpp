/*
 * Turns a keyed luminaire description and an intensity table into EULUMDAT text and writes it to a
 * file. eulumdat_text checks the table's shape, then reads each header value through get with a
 * default, converting it to the form its line needs, and throws std::invalid_argument for any
 * value that does not convert. equidistant_step gives the step lines, planes_for_symmetry decides
 * which C planes are written and with which indicator, and angle_decimals sets how finely angles
 * are written. write_eulumdat_ldt builds the whole text before touching the file.
 */
#include "foundations/formats/eulumdat.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "foundations/storage/file_replace.hpp"
#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::foundations {

namespace {

// Returns a reference into data or to fallback, so the result lives only as long as the fallback
// argument; callers here use it at once or copy it.
const EulumdatValue& get(const EulumdatData& data, const std::string& key, const EulumdatValue& fallback) {
    auto it = data.find(key);
    return it == data.end() ? fallback : it->second;
}

std::string shown(const EulumdatValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return repr(*i);
    return repr(std::get<double>(v));
}

[[noreturn]] void conversion_error(const std::string& key, const EulumdatValue& v, const char* form) {
    throw std::invalid_argument("the luminaire value " + key + " = \"" + shown(v) + "\" is not " + form);
}

// A double is taken only when finite and below 9e18 in size, which keeps it inside the int64
// range, and is cut toward zero: 2.7 gives 2 and -2.7 gives -2. A string must parse as an integer.
std::int64_t integer_value(const std::string& key, const EulumdatValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d) || std::abs(*d) >= 9e18) conversion_error(key, v, "an integer");
        return static_cast<std::int64_t>(std::trunc(*d));
    }
    auto i = parse_integer(std::get<std::string>(v));
    if (!i) conversion_error(key, v, "an integer");
    return *i;
}

// Integers widen to double; a string that does not parse throws with the key and value named.
double decimal_value(const std::string& key, const EulumdatValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    auto d = parse_decimal(std::get<std::string>(v));
    if (!d) conversion_error(key, v, "a number");
    return *d;
}

// The fewest decimals (at least one, at most six) that write every angle of the list without
// losing it, so that neighbouring angles of a fine grid stay apart.
int angle_decimals(std::span<const double> angles) {
    // Decimals 1 to 5 are tried in turn; an angle passes when rounding it to d decimals moves it
    // by at most 1e-9 of its size (of 1 below 1). Angles 0, 7.5 and 15 stop at one decimal, 2.25
    // needs two, and a list that no d up to 5 fits gets six.
    for (int d = 1; d < 6; ++d) {
        const bool enough = std::all_of(angles.begin(), angles.end(), [d](double a) {
            // Non-finite angles never hold up the choice.
            return !std::isfinite(a) || std::abs(round_half_even(a, d) - a) <= 1e-9 * std::max(1.0, std::abs(a));
        });
        if (enough) return d;
    }
    return 6;
}

// The planes written for a symmetry indicator, and the indicator written with them.
std::pair<std::vector<std::size_t>, std::int64_t> planes_for_symmetry(std::int64_t isym,
                                                                      std::span<const double> c_angles, double dc) {
    const std::size_t mc = c_angles.size();
    std::vector<std::size_t> all(mc);
    for (std::size_t i = 0; i < mc; ++i) all[i] = i;
    // Indicator 0, or no planes at all: every plane, with the indicator unchanged.
    if (isym == 0 || mc == 0) return {all, isym};
    const bool starts_at_zero = std::abs(c_angles[0]) < 1e-9;
    // A full circle starts at C0 and has step times count equal to 360, so C360 itself is not in
    // the list: 24 planes at 15 degrees qualify.
    const bool full_circle = starts_at_zero && dc > 0 && std::abs(static_cast<double>(mc) * dc - 360.0) < 1e-6;
    auto first = [&](std::size_t n) {
        return std::pair{std::vector<std::size_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)), isym};
    };
    // Indicator 1 needs only the first plane, at C0.
    if (isym == 1 && starts_at_zero) return first(1);
    // Indicator 2 keeps C0 to C180: 24 planes of 15 degrees give 13.
    if (isym == 2 && full_circle && mc % 2 == 0) return first(mc / 2 + 1);
    // Indicator 4 keeps C0 to C90: 24 planes give 7.
    if (isym == 4 && full_circle && mc % 4 == 0) return first(mc / 4 + 1);
    // Indicator 3 (its half is stored across C0 in some readers and across C180 in others) and
    // C angles that do not allow the reduction: every plane, declared as such.
    return {all, 0};
}

}  // namespace

double equidistant_step(std::span<const double> angles) {
    if (angles.size() < 2) return 0.0;
    double lo = angles[1] - angles[0], hi = lo;
    // Tracks the smallest and largest neighbour difference. The list is equidistant when they
    // differ by less than 0.001, and the first difference is then the step: 0, 15, 30.0005 gives
    // 15.
    for (std::size_t i = 1; i < angles.size(); ++i) {
        const double d = angles[i] - angles[i - 1];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // Differences keep their sign, so a descending list gives a negative step and a list that
    // turns back, such as 0, 10, 0, gives 0.
    return hi - lo < 0.001 ? angles[1] - angles[0] : 0.0;
}

std::string eulumdat_text(const EulumdatData& data, std::span<const double> y_angles, std::span<const double> c_angles,
                          const std::vector<std::vector<double>>& intensities) {
    const std::size_t mc = c_angles.size(), ng = y_angles.size();
    // The table's shape is checked before any value is converted.
    if (intensities.size() != mc)
        throw std::invalid_argument("intensities musi mieć kształt (len(c_angles), len(y_angles))");
    for (std::size_t i = 0; i < mc; ++i)
        if (intensities[i].size() != ng)
            throw std::invalid_argument("intensities[" + std::to_string(i) + "] ma długość " +
                                        std::to_string(intensities[i].size()) + ", a powinno być " +
                                        std::to_string(ng));

    // One value per line: a line break inside a text would move every later value.
    auto text = [&](const char* key, const char* fallback) {
        std::string s = shown(get(data, key, std::string(fallback)));
        std::replace_if(
            s.begin(), s.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
        return s;
    };
    auto integer = [&](const char* key, EulumdatValue fallback) {
        // Written as an integer whatever form the value came in.
        return repr(integer_value(key, get(data, key, fallback)));
    };
    auto decimal = [&](const char* key, double fallback, int decimals) {
        return fixed_text(decimal_value(key, get(data, key, fallback)), decimals);
    };

    // An angle list that is not equidistant writes a step of 0.0.
    const double dc = equidistant_step(c_angles), dg = equidistant_step(y_angles);
    const std::int64_t isym = integer_value("isym", get(data, "isym", std::int64_t{0}));
    // The range is checked here because planes_for_symmetry only reduces for 1, 2 and 4 and passes
    // every other value through.
    if (isym < 0 || isym > 4)
        throw std::invalid_argument("the symmetry indicator isym must be 0 to 4, not " + repr(isym));
    const auto [planes, isym_written] = planes_for_symmetry(isym, c_angles, dc);
    // The file holds one set of lamp lines; a reader told of more would take the direct ratios
    // and the angles for the missing sets.
    const std::int64_t lamp_sets = integer_value("n_lamp_sets", get(data, "n_lamp_sets", std::int64_t{1}));
    if (lamp_sets != 1)
        throw std::invalid_argument("the luminaire value n_lamp_sets = " + repr(lamp_sets) +
                                    ": only one set of lamp data can be written");
    // Kept so that lum_length and lum_width default to the given length and width rather than to
    // 0.
    const EulumdatValue length = get(data, "length", std::int64_t{0});
    const EulumdatValue width = get(data, "width", std::int64_t{0});

    // The order of this list is the order of the file's header lines; a line moved or left out
    // shifts every later value.
    std::vector<std::string> lines = {
        text("manufacturer", "Manufacturer"),
        integer("ityp", std::int64_t{3}),
        repr(isym_written),
        repr(static_cast<std::int64_t>(mc)),
        fixed_text(dc, 3),
        repr(static_cast<std::int64_t>(ng)),
        fixed_text(dg, 3),
        text("report_number", "-"),
        text("luminaire_name", "Luminaire"),
        text("luminaire_number", "-"),
        text("file_name", "output.ldt"),
        text("date_user", "2025-01-01 user"),
        repr(integer_value("length", length)),
        repr(integer_value("width", width)),
        integer("height", std::int64_t{0}),
        repr(integer_value("lum_length", get(data, "lum_length", length))),
        repr(integer_value("lum_width", get(data, "lum_width", width))),
        integer("lum_height_c0", std::int64_t{0}),
        integer("lum_height_c90", std::int64_t{0}),
        integer("lum_height_c180", std::int64_t{0}),
        integer("lum_height_c270", std::int64_t{0}),
        decimal("down_flux_frac", 100.0, 1),
        decimal("lor", 100.0, 1),
        decimal("intensity_factor", 1.0, 3),
        decimal("tilt", 0.0, 1),
        repr(lamp_sets),
        integer("n_lamps", std::int64_t{1}),
        text("lamp_type", "lamp"),
        decimal("lamp_flux", 1000.0, 1),
        text("lamp_ct", "4000K"),
        text("lamp_cri", "80"),
        decimal("lamp_power", 10.0, 1),
    };
    // Ten direct ratios, always 0.0.
    for (int i = 0; i < 10; ++i) lines.emplace_back("0.0");
    // The C and γ lists each get the decimals their own values need.
    const int c_dec = angle_decimals(c_angles), y_dec = angle_decimals(y_angles);
    for (double c : c_angles) lines.push_back(fixed_text(c, c_dec));
    for (double y : y_angles) lines.push_back(fixed_text(y, y_dec));
    // Intensities are written only for the planes chosen above, in plane order, with three
    // decimals.
    for (std::size_t i : planes)
        for (double v : intensities[i]) lines.push_back(fixed_text(v, 3));

    std::string out;
    // Ten characters per line is only a guess that saves reallocations.
    out.reserve(lines.size() * 10);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // CR LF goes between lines, so the text has no line end after its last value.
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

void write_eulumdat_ldt(const std::filesystem::path& path, const EulumdatData& data, std::span<const double> y_angles,
                        std::span<const double> c_angles, const std::vector<std::vector<double>>& intensities) {
    // The text is built first, so a value that does not convert throws before the file is touched.
    const std::string text = eulumdat_text(data, y_angles, c_angles, intensities);
    try {
        replace_file_contents(path, text);
    } catch (const std::filesystem::filesystem_error& e) {
        // Filesystem errors come back as std::runtime_error naming the path and the system's
        // reason.
        throw std::runtime_error(path.string() + ": the file cannot be written (" + e.code().message() + ")");
    }
}

}  // namespace q58::foundations
