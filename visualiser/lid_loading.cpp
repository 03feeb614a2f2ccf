/*
 * Loads an IES file into the tables the views read, with no window involved. compute_lid_load runs
 * the steps in order. read_ies_file checks the name and photometric type. The largest raw C angle
 * and the fixture pairs are taken next. apply_candela_multiplier scales the intensities, and
 * complete_and_regrid fills the C half-planes and re-grids them. The flux and plane choices come
 * last. The order matters: max_C and the fixture pairs come from the data as read, and the
 * multiplier is applied before completion so every completed plane is in candela.
 * prepare_distribution_update sends edited tables through the same regrid, flux and plane-choice
 * steps.
 */
#include "visualiser/lid_loading.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <span>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/lid_regrid.hpp"
#include "visualiser/lid_completion.hpp"
#include "visualiser/luminaire_units.hpp"
#include "visualiser/zonal_flux.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

// The cast to unsigned char keeps std::toupper defined for bytes above 127, such as UTF-8 letters.
std::string upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// A string value is parsed as a decimal, and a text that does not parse gives nullopt.
std::optional<double> number_of(const fnd::LampValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return double(*i);
    return fnd::parse_decimal(std::get<std::string>(v));
}

}  // namespace

// Row lengths are kept as they are, so ragged tables stay ragged.
std::vector<std::vector<double>> numeric_rows(const fnd::IesTextRows& rows, const char* what) {
    std::vector<std::vector<double>> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        auto& dst = out.emplace_back();
        dst.reserve(row.size());
        for (const auto& text : row) {
            const auto v = fnd::parse_decimal(text);
            if (!v) throw LidLoadError(std::string("the ") + what + " value \"" + text + "\" is not a number");
            dst.push_back(*v);
        }
    }
    return out;
}

// Of the reader's 19 entries, three are skipped, leaving 16, one for each of the 16 labels. label
// advances only for kept entries, so the labels stay in step.
std::optional<FixturePairs> fixture_pairs(const fnd::LampInfoList& lamp_info) {
    if (lamp_info.size() != 19) return std::nullopt;
    FixturePairs pairs;
    std::size_t label = 0;
    for (std::size_t i = 0; i < lamp_info.size(); ++i) {
        if (i == fnd::lamp_info::number_of_pixels || i == fnd::lamp_info::extension_c ||
            i == fnd::lamp_info::extension_y)
            continue;
        // Lengths under the "[m]" labels are in metres; codes are shown as words.
        fnd::LampValue value = lamp_info[i].value;
        if (i == fnd::lamp_info::x_dimension || i == fnd::lamp_info::y_dimension || i == fnd::lamp_info::z_dimension)
            value = length_display(lamp_info, i);
        else if (i == fnd::lamp_info::measurement_type)
            value = photometric_type_text(value);
        else if (i == fnd::lamp_info::unit)
            value = unit_type_text(value);
        pairs.emplace_back(kFixtureFieldLabels[label++], std::move(value));
    }
    return pairs;
}

// Compares the last four characters of the whole path, so "a.Ies" passes and a path shorter than
// four characters fails.
bool has_ies_extension(const std::filesystem::path& path) {
    const std::string s = path.string();
    return s.size() >= 4 && upper(s.substr(s.size() - 4)) == ".IES";
}

// The comparisons are exact, so a type such as 1.5 gets the second, general message.
void check_photometric_type(const fnd::IesReadResult& read, const std::string& name) {
    const double type = read.photometric_type;
    if (type == 1.0) return;
    const char* letter = type == 2.0 ? "B" : type == 3.0 ? "A" : nullptr;
    if (letter)
        throw LidLoadError(name + ": the file holds type " + letter + " photometry (photometric type " +
                           fnd::repr(static_cast<std::int64_t>(type)) +
                           "); only type C photometry (photometric type 1) can be shown");
    throw LidLoadError(name + ": the photometric type " + fnd::repr(type) +
                       " is none of 1 (type C), 2 (type B) and 3 (type A)");
}

// The name check runs first, so a file with another ending is never opened. The photometric check
// runs on the result of either reading path.
fnd::IesReadResult read_ies_file(const std::filesystem::path& path) {
    if (!has_ies_extension(path)) throw LidLoadError(path.string() + ": the name does not end in \".ies\"");
    fnd::IesReadResult read = fnd::read_file(path);
    if (!read.ok) {
        // The reader itself takes only ".ies" and ".IES"; other letter cases are read alike.
        std::ifstream in(path, std::ios::binary);
        if (!in) throw fnd::IesReadError(path.string() + ": the file cannot be opened");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw fnd::IesReadError(path.string() + ": the file cannot be read");
        read = fnd::read_ies_text(text, path.string());
    }
    check_photometric_type(read, path.string());
    return read;
}

// Falls back to 1 both when the entry is missing and when its value is not a number.
double candela_multiplier(const fnd::LampInfoList& lamp_info) {
    if (lamp_info.size() <= fnd::lamp_info::candela_factor) return 1.0;
    return number_of(lamp_info[fnd::lamp_info::candela_factor].value).value_or(1.0);
}

// A factor of 1 or a non-finite one changes nothing. Any other factor, 0 included, scales every
// intensity before the header is searched.
void apply_candela_multiplier(fnd::IesReadResult& read) {
    const double factor = candela_multiplier(read.lamp_info);
    if (!std::isfinite(factor) || factor == 1.0) return;
    for (auto& row : read.candela)
        for (double& v : row) v *= factor;

    // The multiplier is the third of the ten numbers after the TILT line and its tilt data.
    auto& rows = read.header_rows;
    // The TILT row is the first row whose first field starts with "TILT" in any letter case. Its
    // value comes after "=" in that field, or from the next field when there is no "=".
    std::size_t r = 0;
    while (r < rows.size() && !(!rows[r].empty() && upper(rows[r][0].substr(0, 4)) == "TILT")) ++r;
    if (r == rows.size()) return;
    std::string tilt = rows[r][0];
    tilt = upper(tilt.find('=') == std::string::npos ? (rows[r].size() > 1 ? rows[r][1] : "")
                                                     : tilt.substr(tilt.find('=') + 1));
    // Every field after the TILT row, flattened in order, so the numbers can be counted across
    // line breaks.
    std::vector<std::string*> after_tilt;
    for (std::size_t i = r + 1; i < rows.size(); ++i)
        for (auto& field : rows[i]) after_tilt.push_back(&field);
    // Without tilt data the multiplier is index 2. With INCLUDE it moves past the geometry, the
    // pair count and the angles and factors: 3 pairs give 2 + 2 + 6 = 10.
    std::size_t at = 2;
    if (tilt == "INCLUDE") {
        // Lamp-to-luminaire geometry, the number of pairs, then the angles and their factors.
        const auto pairs = after_tilt.size() > 1 ? fnd::parse_decimal(*after_tilt[1]) : std::nullopt;
        // A pair count that is missing or negative leaves the header as it was, while the
        // intensities stay scaled.
        if (!pairs || *pairs < 0) return;
        at += 2 + 2 * static_cast<std::size_t>(*pairs);
    }
    // When the header has too few numbers, nothing is rewritten.
    if (at < after_tilt.size()) after_tilt[at]->assign(1, '1');
}

// read is taken by value, so its tables are moved out of this copy. The γ angles pass through
// completion unchanged.
LoadedDistribution complete_and_regrid(fnd::IesReadResult read) {
    LoadedDistribution d;
    CompletedLid done = uzupelnij_polplaszczyzny_C(read.c_angles, std::move(read.candela), std::move(read.x_rows),
                                                   std::move(read.y_rows), std::move(read.z_rows));
    d.lamp_info = std::move(read.lamp_info);
    d.info_wstepne = std::move(read.header_rows);
    d.tablica_katow_C_unchnge = std::move(done.c_angles);
    d.katy_C_calkowite = std::move(done.c_whole_number);
    d.tablica_katow_y_unchnge = std::move(read.gamma_angles);
    d.tablica_swiatlosci_unchnge = std::move(done.intensities);
    d.tablica_X_unchnge = std::move(done.x);
    d.tablica_Y_unchnge = std::move(done.y);
    d.tablica_Z_unchnge = std::move(done.z);

    regrid(d);
    return d;
}

namespace {

// X, Y or Z rows as numbers into one block `values`, `width` to a row (the first `width` of a
// longer row), and a span over each row's values into `rows`. LidLoadError naming the first text
// that is not a number, as numeric_rows.
void numeric_rows_into(const fnd::IesTextRows& text, const char* what, std::size_t width, std::vector<double>& values,
                       std::vector<std::span<const double>>& rows) {
    // The block is reused for X, Y and Z. Slots beyond a short row can keep the previous table's
    // numbers, but each span covers only min(row size, width), so those slots are never read.
    values.resize(text.size() * width);
    rows.clear();
    for (std::size_t r = 0; r < text.size(); ++r) {
        double* dst = values.data() + r * width;
        const auto& row = text[r];
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Every text in a row is parsed, even past width, so a non-number beyond the γ count
            // still throws.
            const auto v = fnd::parse_decimal(row[i]);
            if (!v) throw LidLoadError(std::string("the ") + what + " value \"" + row[i] + "\" is not a number");
            if (i < width) dst[i] = *v;
        }
    }
    // The spans are built only after the block is sized and filled, and they are rebuilt on each
    // call because the next resize may move the block.
    for (std::size_t r = 0; r < text.size(); ++r)
        rows.emplace_back(values.data() + r * width, std::min(text[r].size(), width));
}

}  // namespace

// All regrid calls finish before any member of d is assigned, so a throw from the regridder leaves
// d as it was.
void regrid(LoadedDistribution& d) {
    const auto& c = d.tablica_katow_C_unchnge;
    const auto& gamma = d.tablica_katow_y_unchnge;
    fnd::LidRegridder regridder(c, gamma);
    fnd::RowTable intensities = regridder.regrid(d.tablica_swiatlosci_unchnge);
    fnd::RowTable X, Y, Z;
    // Without X, Y and Z rows, the re-gridded colour tables become empty.
    if (d.has_xyz()) {
        // One block of numbers, refilled for each of X, Y and Z.
        std::vector<double> numbers;
        std::vector<std::span<const double>> rows;
        auto table = [&](const fnd::IesTextRows& text, const char* what) {
            numeric_rows_into(text, what, gamma.size(), numbers, rows);
            return regridder.regrid(rows);
        };
        X = table(d.tablica_X_unchnge, "X");
        Y = table(d.tablica_Y_unchnge, "Y");
        Z = table(d.tablica_Z_unchnge, "Z");
    }
    d.tablica_katow_C = regridder.c_grid();
    d.tablica_katow_y = regridder.gamma_grid();
    d.tablica_swiatlosci = std::move(intensities);
    d.tablica_X = std::move(X);
    d.tablica_Y = std::move(Y);
    d.tablica_Z = std::move(Z);
}

DistributionUpdate prepare_distribution_update(std::vector<double> c_angles, std::vector<double> gamma_angles,
                                               std::vector<std::vector<double>> rows,
                                               std::optional<TristimulusRows> xyz) {
    // This check comes before max_element, which would otherwise dereference the end of an empty
    // range.
    if (c_angles.empty()) throw LidLoadError("the distribution has no C angles");
    DistributionUpdate u;
    LoadedDistribution& d = u.distribution;
    d.tablica_katow_C_unchnge = std::move(c_angles);
    d.tablica_katow_y_unchnge = std::move(gamma_angles);
    d.tablica_swiatlosci_unchnge = std::move(rows);
    // The numbers become repr texts here, and regrid parses them back through numeric_rows_into.
    if (xyz) {
        // Kept as the texts a file would hold, so every view reads them alike.
        auto texts = [](const std::vector<std::vector<double>>& numbers) {
            fnd::IesTextRows out;
            for (const auto& row : numbers) {
                auto& dst = out.emplace_back();
                for (double v : row) dst.push_back(fnd::repr(v));
            }
            return out;
        };
        d.tablica_X_unchnge = texts(xyz->X);
        d.tablica_Y_unchnge = texts(xyz->Y);
        d.tablica_Z_unchnge = texts(xyz->Z);
    }
    regrid(d);
    // The whole-number marks stay empty here, so every plane label is built as not whole until
    // keep_whole_number_marks supplies them. The flux uses the completed tables, not the
    // re-gridded ones.
    u.max_C = *std::max_element(d.tablica_katow_C_unchnge.begin(), d.tablica_katow_C_unchnge.end());
    u.strumien = fnd::round_half_even(
        analiza_wynikow(d.tablica_katow_C_unchnge, d.tablica_katow_y_unchnge, d.tablica_swiatlosci_unchnge), 1);
    u.plane_choices = plane_choices(d, u.max_C);
    return u;
}

// For C = 0, 90, 180 and 270 with max_C = 90, the choices are "Select C plane", 0 and 90. An angle
// past the end of the marks counts as not whole.
std::vector<std::string> plane_choices(const std::vector<double>& c, const std::vector<bool>& c_whole_number,
                                       double max_C) {
    std::vector<std::string> out{kSelectCPlane};
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] < 180.0 && c[i] <= max_C)
            out.push_back(c_plane_label(c[i], i < c_whole_number.size() && c_whole_number[i]));
    return out;
}

std::vector<std::string> plane_choices(const LoadedDistribution& distribution, double max_C) {
    return plane_choices(distribution.tablica_katow_C_unchnge, distribution.katy_C_calkowite, max_C);
}

// The choices are rebuilt because their labels depend on the marks.
void keep_whole_number_marks(DistributionUpdate& update, std::vector<bool> marks) {
    update.distribution.katy_C_calkowite = std::move(marks);
    update.plane_choices = plane_choices(update.distribution, update.max_C);
}

// A folder that is not a directory, or cannot be checked, gives absent. The error_code overloads
// report failures without throwing.
SpectrumFolder find_spectrum_file(const std::filesystem::path& ies_folder) {
    SpectrumFolder out;
    const auto folder = ies_folder / "Spectral_distributions";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return out;
    out.state = SpectrumFolder::State::no_file;
    std::vector<std::string> names;
    // When the directory cannot be opened, the iterator starts at its end, so the result is
    // no_file.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The length test skips a file named only ".sepctr".
        if (name.size() > 7 && name.ends_with(".sepctr")) names.push_back(name);
    }
    if (names.empty()) return out;
    // The names sort byte by byte, so upper-case letters come before lower-case ones.
    std::sort(names.begin(), names.end());
    out.state = SpectrumFolder::State::file;
    out.first_file = folder / names.front();
    return out;
}

// progress may be empty. Step 0 reports 0.0 before reading and step 1 reports 0.2 after it.
LidLoad compute_lid_load(const std::filesystem::path& path, const LoadProgress& progress) {
    auto report = [&](int step, double value) {
        if (progress) progress(step, value);
    };
    LidLoad load;
    load.path = path;
    report(0, 0.0);
    fnd::IesReadResult read = read_ies_file(path);
    report(1, 0.2);
    if (read.c_angles.empty()) throw LidLoadError(path.string() + ": the file has no C angles");
    load.max_C = *std::max_element(read.c_angles.begin(), read.c_angles.end());
    // Taken before apply_candela_multiplier and complete_and_regrid move lamp_info away, so the
    // panel shows the file's own values.
    load.fixture = fixture_pairs(read.lamp_info);
    apply_candela_multiplier(read);
    load.distribution = complete_and_regrid(std::move(read));
    const auto& d = load.distribution;
    load.strumien = fnd::round_half_even(
        analiza_wynikow(d.tablica_katow_C_unchnge, d.tablica_katow_y_unchnge, d.tablica_swiatlosci_unchnge), 1);
    load.plane_choices = plane_choices(d, load.max_C);
    // The spectrum folder is looked for beside the IES file.
    load.spectrum = find_spectrum_file(path.parent_path());
    return load;
}
}  // namespace q58::visualiser
