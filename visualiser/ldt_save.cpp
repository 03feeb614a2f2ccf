/*
 * Turns a loaded distribution into the content of an EULUMDAT file and writes it. ldt_content
 * checks the unchanged C, γ and intensity lists and drops a closing C360. It then integrates the
 * total and downward flux with analiza_wynikow, chooses the lamp flux the intensities are scaled
 * to, and fills the header fields from the lamp info and the IES header keywords.
 * save_distribution_ldt only builds that content and hands it to the writer, so nothing is written
 * when ldt_content throws.
 */
#include "visualiser/ldt_save.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>

#include "foundations/formats/number_text.hpp"
#include "visualiser/luminaire_units.hpp"
#include "visualiser/zonal_flux.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

// Integers are converted and finite doubles pass. Any other value (text, NaN, infinity), or a
// position past the list, gives none.
std::optional<double> lamp_number(const fnd::LampInfoList& info, std::size_t i) {
    if (i >= info.size()) return std::nullopt;
    const fnd::LampValue& v = info[i].value;
    if (const auto* n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&v))
        if (std::isfinite(*d)) return *d;
    return std::nullopt;
}

// The rest of a header keyword line ("[MANUFAC] Lumen Works" gives "Lumen Works"), or "-".
std::string header_keyword(const fnd::IesHeaderRows& header, const char* key) {
    // The first row whose first word is the key and which has text after it wins. A key row with
    // nothing after it is skipped, so a later one can still supply the text.
    for (const auto& row : header) {
        if (row.empty() || row.front() != key) continue;
        std::string out;
        for (std::size_t i = 1; i < row.size(); ++i) out += (i > 1 ? " " : "") + row[i];
        if (!out.empty()) return out;
    }
    return "-";
}

// A length of the luminaire in whole mm; 0 when the file's unit is unknown.
std::int64_t length_mm(const fnd::LampInfoList& info, std::size_t i) {
    // The sign is dropped and the value is rounded half away from zero: 0.6 m and -0.6 m both give
    // 600.
    const auto m = length_in_metres(info, i);
    return m ? static_cast<std::int64_t>(std::llround(std::fabs(*m) * 1000.0)) : 0;
}

}  // namespace

LdtContent ldt_content(const LoadedDistribution& d, const LdtExtras& extras) {
    LdtContent out;
    const auto& c = d.tablica_katow_C_unchnge;
    const auto& gamma = d.tablica_katow_y_unchnge;
    const auto& rows = d.tablica_swiatlosci_unchnge;
    // At least two γ angles and one row per C angle are needed. Longer rows are allowed; their
    // extra values are never written.
    if (c.empty() || rows.size() != c.size() || gamma.size() < 2)
        throw LdtSaveError("the distribution has no planes to write");
    for (const auto& row : rows)
        if (row.size() < gamma.size()) throw LdtSaveError("a plane is shorter than the γ list");

    // EULUMDAT lists the planes of the circle once: a closing 360 that repeats C0 is left out.
    std::size_t planes = c.size();
    // Only an exact 0 … 360 pair is trimmed. For example, 0, 15, …, 345, 360 gives 24 planes,
    // while a list ending at 360 that starts elsewhere keeps its 360.
    if (planes > 1 && c.back() == 360.0 && c.front() == 0.0) --planes;
    out.c_angles.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(planes));
    out.gamma_angles = gamma;

    // The flux is integrated over the full list, including a closing 360, even though the written
    // rows leave that plane out.
    const double flux = analiza_wynikow(c, gamma, rows);
    if (!(flux > 0.0) || !std::isfinite(flux)) throw LdtSaveError("the distribution holds no light");
    // The light below the horizontal: the zones up to γ 90.
    const std::size_t down =
        static_cast<std::size_t>(std::upper_bound(gamma.begin(), gamma.end(), 90.0 + 1e-9) - gamma.begin());
    // Takes the ascending γ angles up to 90 (with a tiny margin for rounding). With fewer than two
    // of them there is no zone, and the downward flux is 0.
    const double down_flux = down >= 2 ? analiza_wynikow(c, std::span<const double>(gamma).first(down), rows) : 0.0;

    const fnd::LampInfoList& info = d.lamp_info;
    // Missing lumens default to -1 and a missing luminaire count to 1, so a file without them is
    // treated as absolute.
    const double per_lamp = lamp_number(info, fnd::lamp_info::luminous_flux).value_or(-1.0);
    const double lamps = lamp_number(info, fnd::lamp_info::luminaires).value_or(1.0);
    // An absolutely measured luminaire (lumens -1) is its own lamp: the distribution's flux.
    const bool absolute = !(per_lamp > 0.0) || !(lamps > 0.0);
    // For example, lumens -1 takes the distribution's flux, while 1000 lm with 2 lamps gives 2000
    // lm.
    out.lamp_flux = absolute ? flux : per_lamp * lamps;
    for (std::size_t j = 0; j < planes; ++j) {
        std::vector<double> row(gamma.size());
        // For example, 400 cd with a lamp flux of 2000 lm is written as 200 cd/klm.
        for (std::size_t k = 0; k < gamma.size(); ++k) row[k] = rows[j][k] * 1000.0 / out.lamp_flux;
        out.cd_per_klm.push_back(std::move(row));
    }

    fnd::EulumdatData& e = out.data;
    const std::string name =
        fnd::lamp_info::name < info.size() ? fnd::lamp_value_text(info[fnd::lamp_info::name].value) : std::string();
    const std::string shape = fnd::lamp_info::shape < info.size()
                                  ? fnd::lamp_value_text(info[fnd::lamp_info::shape].value)
                                  : std::string("rectangle");
    e["manufacturer"] = header_keyword(d.info_wstepne, "[MANUFAC]");
    e["luminaire_name"] = name.empty() ? std::string("-") : name;
    e["luminaire_number"] = header_keyword(d.info_wstepne, "[LUMCAT]");
    e["file_name"] = extras.file_name;
    e["date_user"] = extras.date;
    // EULUMDAT's length runs along C0-C180 (the IES length), its width along C90-C270 (the IES
    // width); a round luminaire has its diameter as length and a width of 0.
    const std::int64_t width = length_mm(info, fnd::lamp_info::x_dimension);
    const std::int64_t length = length_mm(info, fnd::lamp_info::y_dimension);
    const std::int64_t height = length_mm(info, fnd::lamp_info::z_dimension);
    // For a round luminaire the larger side is the diameter: 0 and 300 mm give a length of 300 and
    // a width of 0.
    const bool round = shape == "round" || shape == "circle";
    e["length"] = round ? std::max(width, length) : length;
    e["width"] = round ? std::int64_t{0} : width;
    e["height"] = height;
    for (const char* key : {"lum_height_c0", "lum_height_c90", "lum_height_c180", "lum_height_c270"}) e[key] = height;
    // The downward share in percent to one decimal: 900 of 1000 lm gives 90.0.
    e["down_flux_frac"] = fnd::round_half_even(100.0 * down_flux / flux, 1);
    // The LOR compares the distribution's flux with the lamps': 1600 lm from 2000 lm of lamps
    // gives 80.0.
    e["lor"] = absolute ? 100.0 : fnd::round_half_even(100.0 * flux / out.lamp_flux, 1);
    e["intensity_factor"] = 1.0;
    e["n_lamps"] = static_cast<std::int64_t>(std::llround(absolute ? 1.0 : lamps));
    e["lamp_type"] = header_keyword(d.info_wstepne, "[LAMP]");
    e["lamp_flux"] = out.lamp_flux;
    // A missing CCT or CRI is written as "-"; a CCT of 4000 gives "4000K".
    e["lamp_ct"] = extras.cct ? std::to_string(*extras.cct) + "K" : std::string("-");
    e["lamp_cri"] = extras.cri ? std::to_string(*extras.cri) : std::string("-");
    e["lamp_power"] = lamp_number(info, fnd::lamp_info::power).value_or(0.0);
    return out;
}

void save_distribution_ldt(const std::filesystem::path& path, const LoadedDistribution& d, const LdtExtras& extras) {
    const LdtContent content = ldt_content(d, extras);
    fnd::write_eulumdat_ldt(path, content.data, content.gamma_angles, content.c_angles, content.cd_per_klm);
}

bool has_ldt_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Each byte goes to tolower as unsigned char, so ".LDT" and ".Ldt" both match, and a name
    // without an extension never does.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return ext == ".ldt";
}

}  // namespace q58::visualiser
