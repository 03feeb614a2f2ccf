/*
 * Panel and run rules with no widgets or devices. parse_decimal underlies everything else: entry
 * validation puts a range test on top of it, and the luminaire checks list every numeric entry
 * that fails to parse or holds an impossible value. read_fixture_parameter writes only the good
 * values into the ten run parameters. The folder functions build the run's path tree from the
 * result folder, the start time and the fixture name, which create_lid_result_folder then makes
 * level by level. plan_lid fixes the C planes and γ step for a scenario, and gamma_grid and
 * step_divides_90 describe the γ stops.
 */
#include "sequencer/lid_rules.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundations/formats/number_text.hpp"
#include "sequencer/result_folder.hpp"

namespace q58::sequencer {

// For example, " 2,5 " gives 2.5. "1-2" fails because strtod stops at the '-', "1e400" fails with
// ERANGE, and "inf" or "nan" fail the character filter. Empty or all-blank text gives nothing.
std::optional<double> parse_decimal(const std::string& text) {
    std::string t = text;
    for (char& ch : t) {
        if (ch == ',') ch = '.';
    }
    // Blanks around the number are allowed, nothing else.
    const auto first = t.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = t.find_last_not_of(" \t");
    t = t.substr(first, last - first + 1);
    for (char ch : t) {
        const bool ok = (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E';
        if (!ok) return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool accepts_on_return(LidEntry e, double v) {
    switch (e) {
        case LidEntry::distance:
            return v > 0;
        case LidEntry::step_y:
            // On Return, the γ step may be any value above 0 up to 90, and the C step or From C
            // any value above 0 up to 360.
            return v > 0 && v <= 90;
        case LidEntry::step_c:
        case LidEntry::from_c:
            return v > 0 && v <= 360;
    }
    return false;
}

bool accepts_on_release(LidEntry e, double v) {
    switch (e) {
        case LidEntry::distance:
            return v > 0;
        case LidEntry::step_y:
            // On a key release the steps must be at least 1, and the γ step at most 30. From C
            // passes anything here and is only checked on Return.
            return v >= 1 && v <= 30;
        case LidEntry::step_c:
            return v >= 1 && v <= 360;
        case LidEntry::from_c:
            return true;
    }
    return false;
}

std::optional<double> validated(LidEntry e, const std::string& text, bool on_return) {
    // The entries take a decimal point only.
    if (text.find(',') != std::string::npos) return std::nullopt;
    const auto v = parse_decimal(text);
    if (!v) return std::nullopt;
    if (on_return ? !accepts_on_return(e, *v) : !accepts_on_release(e, *v)) return std::nullopt;
    return v;
}

std::vector<LidParameter> default_lid_parameters() {
    return {{"Fixture Name", std::string()}, {"Shape", std::string("rectangle")}, {"Width", std::string()},
            {"Lenght", std::string()},       {"Height", std::string()},           {"Source output", std::string()},
            {"Power:", std::string()},       {"Voltage:", std::string()},         {"Current:", std::string()},
            {"Power Factor:", std::string()}};
}

namespace {

std::array<const std::string*, 8> numeric_entries(const FixtureEntries& e) {
    // Same order as kFixtureNumberNames. The lamp count is not included, so index 3 is the lamp
    // output and index 7 the power factor.
    return {&e.width, &e.length, &e.height, &e.source_lm, &e.power, &e.voltage, &e.current, &e.power_factor};
}

// Why a value cannot stand in entry i, or nothing.
std::optional<std::string> impossible(std::size_t i, double v) {
    const std::string text = foundations::repr(v);
    if (i == 3) {
        // For example, −1 passes and −2 is refused for the lamp output. For every entry other than
        // the power factor, 0 is allowed.
        if (v < 0 && v != -1) return text + " is below 0 (only -1 stands for absolute photometry)";
    } else if (i == 7) {
        if (v < 0 || v > 1) return text + " is not between 0 and 1";
    } else if (v < 0) {
        return text + " is below 0";
    }
    return std::nullopt;
}

}  // namespace

std::vector<FixtureFault> fixture_faults(const FixtureEntries& e) {
    std::vector<FixtureFault> out;
    const auto entries = numeric_entries(e);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& text = *entries[i];
        const auto v = parse_decimal(text);
        // An empty entry is reported as "empty". Blank-only text is quoted as not a number.
        if (!v || !std::isfinite(*v))
            out.push_back({i, text.empty() ? std::string("empty") : "\"" + text + "\" is not a number"});
        else if (auto why = impossible(i, *v))
            out.push_back({i, std::move(*why)});
    }
    return out;
}

std::string fixture_faults_text(const std::vector<FixtureFault>& faults) {
    std::string out;
    for (const auto& f : faults) {
        if (!out.empty()) out += "\n";
        out += std::string(kFixtureNumberNames[f.entry]) + ": " + f.why;
    }
    return out;
}

bool read_fixture_parameter(const FixtureEntries& e, std::vector<LidParameter>& p) {
    // A list of any other length is replaced by the defaults, so the indices below always exist.
    if (p.size() != 10) p = default_lid_parameters();
    p[0].value = e.name;
    p[1].value = e.round ? 1.0 : 0.0;
    const auto faults = fixture_faults(e);
    const auto entries = numeric_entries(e);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool faulty = std::any_of(faults.begin(), faults.end(), [&](const FixtureFault& f) { return f.entry == i; });
        // Numeric entry i goes to parameter i + 2. An entry with a fault keeps its previous value,
        // and a value without a fault always parses. The caller refuses START when the result is
        // true.
        if (!faulty) p[i + 2].value = *parse_decimal(*entries[i]);
    }
    return !faults.empty();
}

namespace {
std::string dimension(const std::string& text, int decimals, const char* fallback) {
    const auto v = parse_decimal(text);
    // Text that is not a number gives the fallback, for example "1.0" for power. A number is
    // rounded, so 2,345 gives "2.35" at two decimals, or "2.34" if rounding is half-even.
    if (!v) return fallback;
    return foundations::rounded_text(*v, decimals);
}
}  // namespace

FixtureDimensions get_oprawa_parame(const FixtureEntries& e) {
    FixtureDimensions d;
    d.width = dimension(e.width, 2, "0.0");
    d.length = dimension(e.length, 2, "0.0");
    d.height = dimension(e.height, 2, "0.0");
    d.power = dimension(e.power, 1, "1.0");
    d.voltage = dimension(e.voltage, 1, "0.0");
    // A round fixture is written with its width as the length and a height of 0.
    if (e.round) {
        d.height = "0.0";
        d.length = d.width;
    }
    return d;
}

std::string file_name_part(const std::string& fixture_name) {
    std::string out;
    for (char ch : fixture_name) {
        switch (ch) {
            // For example, "Lamp A/1" becomes "Lamp_A_1".
            case '\\': case '/': case '*': case '?': case ':': case '"': case '<': case '>': case '|': case ' ':
                out += '_';
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::string folder_name_part(const std::string& fixture_name) {
    const std::string out = file_name_part(fixture_name);
    // Cut by characters, not bytes, so a name in UTF-8 is never split inside a character.
    std::string cut;
    int chars = 0;
    // utf8_char_length reads the lead byte to take whole characters. A 20-letter ASCII name keeps
    // its first 15 bytes.
    for (std::size_t i = 0; i < out.size() && chars < 15;) {
        const std::size_t len = utf8_char_length(static_cast<unsigned char>(out[i]));
        cut += out.substr(i, len);
        i += len;
        ++chars;
    }
    return cut;
}

LidResultFolder lid_result_folder(const std::string& result_folder, const std::string& fixture_name,
                                  const std::tm& start) {
    LidResultFolder f;
    f.data_dzisiejsza = foundations::date_text(start.tm_year + 1900, start.tm_mon + 1, start.tm_mday);
    f.katalog_dzisiejszy = f.data_dzisiejsza + "_LID";
    f.godzina_rozp_pomiaru = foundations::hour_minute_text(start.tm_hour, start.tm_min);
    f.katalok_zapisu_pomiaru = result_folder + "/Tarvek";
    // For example, result folder R and a start at 14:05 give
    // R/Tarvek/<date>_LID/<hour-minute>_<name>/001.summary_LID.csv.
    f.katalog_zapisu = f.katalok_zapisu_pomiaru + "/" + f.katalog_dzisiejszy + "/" + f.godzina_rozp_pomiaru + "_" +
                       folder_name_part(fixture_name) + "/";
    f.sciezka_zapisu = f.katalog_zapisu + "001.summary_LID.csv";
    return f;
}

std::optional<std::string> create_lid_result_folder(const LidResultFolder& f) {
    namespace fs = std::filesystem;
    // Starts from the parent of the Tarvek folder and makes Tarvek, then the date folder, then the
    // run folder. parent_path of the run path only drops its trailing "/".
    return create_folder_levels(fs::path(f.katalok_zapisu_pomiaru).parent_path(),
                                {f.katalok_zapisu_pomiaru, fs::path(f.katalok_zapisu_pomiaru) / f.katalog_dzisiejszy,
                                 fs::path(f.katalog_zapisu).parent_path()});
}

LidPlan plan_lid(int scenario, double step_C_LID, double step_y_LID, double from_C_LID) {
    LidPlan p;
    p.scenariusz = scenario;
    // Scenarios 2 and 3 ignore the entries. They give C 0 to 90 or 0 to 180 in steps of 15 (7 or
    // 13 planes) and a γ step of 2.5.
    if (scenario == 2 || scenario == 3) {
        const int last = scenario == 2 ? 90 : 180;
        for (int c = 0; c <= last; c += 15) p.tablica_wynikow_C.push_back(c);
        p.step_C_measur = 15;
        p.y_step_pomiar = 2.5;
        return p;
    }
    p.y_step_pomiar = step_y_LID;
    if (from_C_LID > 180) {
        p.full_sweeps = true;
        // For example, step 15 gives n = 12 sweeps at 0, 30, …, 330. Step 7 gives int(25.7) = 25,
        // spaced 14.4 apart.
        const int n = static_cast<int>(360.0 / (2.0 * step_C_LID));
        for (int k = 0; k < n; ++k) p.tablica_wynikow_C.push_back(k * 360.0 / n);
        p.step_C_measur = step_C_LID;
        return p;
    }
    p.tablica_wynikow_C.push_back(0);
    // The C of each plane as a multiple of the step, so a fractional step does not pile up
    // rounding errors that the C arrival test would then have to forgive.
    for (int k = 1; k * step_C_LID <= from_C_LID + 1e-9; ++k) p.tablica_wynikow_C.push_back(k * step_C_LID);
    // A single plane at C0 leaves step_C_measur at 0.
    if (p.tablica_wynikow_C.size() > 1) p.step_C_measur = step_C_LID;
    return p;
}

bool step_divides_90(double step) {
    if (step <= 0) return false;
    const double n = 90.0 / step;
    // For example, 2.5 gives 36 and divides 90, while 7 gives 12.857 and does not. Zero and
    // negative steps are refused.
    return std::fabs(n - std::round(n)) < 1e-9;
}

std::vector<double> gamma_grid(double step) {
    std::vector<double> g;
    if (step <= 0) return g;
    // For example, step 30 gives 0, 30, 60, 90, and step 7 gives 0 to 84 and then 90. The
    // allowance keeps a multiple of almost exactly 90 from appearing twice.
    for (int k = 0; k * step < 90.0 - 1e-9; ++k) g.push_back(k * step);
    g.push_back(90.0);
    return g;
}

}  // namespace q58::sequencer
