/*
 * Moves the current measurement between memory and disk. Reading goes through the data-file
 * container with fnd::load_file. It then converts each of the three rows and checks that the
 * counts match, the wavelengths rise and the values are finite before it returns a SpectrumRecord.
 * Writing goes through fnd::seve_file, with the info rows turned into typed notation values.
 * record_with_verdict writes a colour verdict into the info rows, and spectrum_doubt sums up what
 * a loaded record gives. The CSV export builds UTF-8 text, converts it to the locale's character
 * set and hands it to replace_file_contents.
 */
#include "app/spectrum_files.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/measurement.hpp"
#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/storage/data_file.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::app {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;

namespace {

// True when `tail` is a suffix of `s`; the size test comes first so substr never starts before the
// beginning, and an empty tail always matches.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Maps a stored info text to the typed value the file holds; the three keyword texts are tested
// before the number parsers, so "True" never reaches them.
fnd::NotationValue value_of_text(const std::string& text) {
    if (text == "True") return true;
    if (text == "False") return false;
    if (text == "None") return nullptr;
    // Only the texts the main window itself writes for numbers become numbers again, so a
    // text such as "007" or "1e3" keeps its form.
    if (const auto i = fnd::parse_integer(text); i && std::to_string(*i) == text) return *i;
    // A decimal becomes a real only when repr gives back the very same text, so "0.5" becomes 0.5
    // while "0.50" stays text; infinities and NaN stay text.
    if (const auto d = fnd::parse_decimal(text); d && std::isfinite(*d) && fnd::repr(*d) == text) return *d;
    return text;
}

// Inverse of value_of_text: booleans and None get their capitalised keywords, integers their
// decimal digits and reals their repr text, so a value written by info_to_notation reads back as
// the same text.
std::string text_of_value(const fnd::NotationValue& v) {
    if (v.is_bool()) return v.as_bool() ? "True" : "False";
    if (v.is_none()) return "None";
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is_real()) return fnd::repr(v.as_real());
    if (v.is_text()) return v.as_text();
    return fnd::to_notation(v);  // a list value: kept readable as its notation
}

// Whole wavelengths are written as integers, as the measured grid has always been stored.
fnd::NotationValue wavelengths_notation(const std::vector<double>& wavelengths) {
    fnd::NotationList list;
    list.reserve(wavelengths.size());
    for (double w : wavelengths) {
        // The 1e15 bound keeps the cast to long long in range; for example 500.0 is stored as the
        // integer 500, while 500.5 stays a real.
        if (std::isfinite(w) && w == std::floor(w) && std::fabs(w) < 1e15)
            list.emplace_back(static_cast<long long>(w));
        else
            list.emplace_back(w);
    }
    return list;
}

// The wavelength column: whole numbers as integers, others as decimal-comma reals.
std::string csv_wavelength(double w) {
    // Same test as wavelengths_notation, so 380.0 is written "380" and 380.5 goes through
    // csv_number.
    if (std::isfinite(w) && w == std::floor(w) && std::fabs(w) < 1e15) return std::to_string(static_cast<long long>(w));
    return fnd::csv_number(w);
}

}  // namespace

bool is_spectrum_file_path(std::string_view path) {
    // Both suffixes are seven characters long, so a path that is just ".spectr" or ".sepctr" also
    // passes.
    return path.size() >= 7 && (ends_with(path, ".sepctr") || ends_with(path, ".spectr"));
}

fnd::NotationValue info_to_notation(const InfoRows& rows) {
    fnd::NotationList list;
    list.reserve(rows.size());
    // Each row becomes a two-element list [label, typed value], which is the form
    // info_from_notation reads back.
    for (const auto& [label, value] : rows) list.emplace_back(fnd::NotationList{label, value_of_text(value)});
    return list;
}

InfoRows info_from_notation(const fnd::NotationValue& v) {
    InfoRows rows;
    for (const auto& row : v.as_list()) {
        const auto& pair = row.as_list();
        // A row of any other length throws NotationError, which read_spectrum_file reports as a
        // malformed "Info List".
        if (pair.size() != 2) throw fnd::NotationError("an info row is not a [label, value] pair");
        rows.emplace_back(pair[0].as_text(), text_of_value(pair[1]));
    }
    return rows;
}

void save_file_nazwa(const fs::path& path, const SpectrumRecord& record) {
    // An empty path returns without touching the disk and without an error.
    if (path.empty()) return;
    fnd::seve_file(path, info_to_notation(record.info), wavelengths_notation(record.wavelengths),
                   fnd::NotationValue(record.values));
}

SpectrumRecord read_spectrum_file(const fs::path& path) {
    const std::string name = path.string();
    fnd::DataFileContent content;
    // Reading runs in stages, each wrapped so that its failure is rethrown as SpectrumFileError
    // naming the file and the stage: the container, then the info rows, then the numeric rows.
    try {
        content = fnd::load_file(path);
    } catch (const std::exception& e) {
        throw SpectrumFileError(name + ": not a readable spectrum file (" + e.what() + ")");
    }
    SpectrumRecord r;
    try {
        r.info = info_from_notation(content.info_list);
    } catch (const std::exception& e) {
        throw SpectrumFileError(name + ": its \"Info List\" is not a list of [label, value] rows (" + e.what() + ")");
    }
    try {
        r.wavelengths = fnd::to_doubles(content.wavelengths);
        r.values = fnd::to_doubles(content.values);
    } catch (const std::exception& e) {
        throw SpectrumFileError(name + ": its wavelengths or values are not lists of numbers (" + e.what() + ")");
    }
    // The counts are compared before the loop, so the loop can index both vectors with the same i.
    if (r.wavelengths.size() != r.values.size())
        throw SpectrumFileError(name + ": it holds " + std::to_string(r.wavelengths.size()) + " wavelengths but " +
                                std::to_string(r.values.size()) + " values");
    for (std::size_t i = 0; i < r.wavelengths.size(); ++i) {
        // The rise must be strict: equal neighbours such as 500, 500 fail, and so does a NaN
        // wavelength; the first point only needs to be finite.
        const bool rising = i == 0 || r.wavelengths[i] > r.wavelengths[i - 1];
        if (!std::isfinite(r.wavelengths[i]) || !rising)
            throw SpectrumFileError(name +
                                    ": its wavelengths do not rise from point to point, so it holds no spectrum");
        // A value that is not a number would turn every colour value into one.
        if (!std::isfinite(r.values[i]))
            throw SpectrumFileError(name + ": its value at " + fnd::repr(r.wavelengths[i]) + " nm is " +
                                    fnd::repr(r.values[i]) + ", not a finite number");
    }
    return r;
}

colorimetry::ColourVerdict record_verdict(const SpectrumRecord& record) {
    return colorimetry::spectrum_verdict(record.info, record.wavelengths, record.values);
}

std::optional<std::string> spectrum_doubt(const SpectrumRecord& record) {
    // An empty record is reported without asking for a verdict.
    if (record.values.empty()) return "it holds no spectrum";
    const colorimetry::ColourVerdict verdict = record_verdict(record);
    std::string doubt;
    // Both parts can appear, joined by "; ", giving "it gives no colour (...); its measurement was
    // in doubt: ...".
    if (!verdict.gives_colour) doubt = "it gives no colour (" + verdict.why + ")";
    if (!verdict.doubt.empty())
        doubt +=
            (doubt.empty() ? "its measurement was in doubt: " : "; its measurement was in doubt: ") + verdict.doubt;
    if (doubt.empty()) return std::nullopt;
    return doubt;
}

SpectrumRecord record_with_verdict(SpectrumRecord record, bool no_colour) {
    // An empty record keeps its rows without a verdict row.
    if (record.values.empty()) return record;
    const auto stored = colorimetry::stored_verdict(record.info);
    colorimetry::ColourVerdict verdict;
    if (no_colour) {
        // With no_colour set, a stored no-colour verdict keeps its reason, otherwise the general
        // no-light verdict is used; in both cases the stored doubt is carried over.
        verdict = stored && !stored->gives_colour ? *stored : colorimetry::ColourVerdict::no_light();
        if (stored) verdict.doubt = stored->doubt;
    } else {
        // The measurement's verdict of colour stands (with its doubt); values without light give
        // none whatever was said of them.
        verdict = stored && stored->gives_colour ? *stored : colorimetry::ColourVerdict::colour();
        const auto Y = colorimetry::luminance_380_780(record.wavelengths, record.values);
        // `!(*Y > 0)` also catches NaN; a missing, zero or negative Y replaces any colour verdict
        // with a fresh no-colour one, so the stored doubt is dropped.
        if (!Y || !std::isfinite(*Y) || !(*Y > 0))
            verdict =
                colorimetry::ColourVerdict::no_colour("No light: its Y over 380..780 nm is not a positive number");
    }
    record.info = colorimetry::rows_with_verdict(std::move(record.info), verdict);
    return record;
}

std::string spectrum_csv_text(const SpectrumRecord& record) {
    std::string out;
    // About 64 bytes per line; this is only a capacity hint, not a limit.
    out.reserve(64 * (record.info.size() + record.wavelengths.size() + 3));
    for (const auto& [label, value] : record.info) out += label + ";" + value + "\r\n";
    // The lone ";" line separates the info rows from the data header.
    out += ";\r\n";
    out += "Wavelength[nm];Values [-]\r\n";
    // Takes the shorter length, so unequal vectors never index out of range.
    const std::size_t n = std::min(record.wavelengths.size(), record.values.size());
    for (std::size_t i = 0; i < n; ++i)
        out += csv_wavelength(record.wavelengths[i]) + ";" + fnd::csv_number(record.values[i]) + "\r\n";
    return out;
}

std::string to_system_encoding(const std::string& utf8) {
    const char* codeset = ::nl_langinfo(CODESET);
    // A codeset that is already UTF-8 (in either spelling), or that nl_langinfo does not report,
    // skips conversion.
    if (!codeset || !*codeset || std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0) return utf8;
    iconv_t cd = ::iconv_open(codeset, "UTF-8");
    // When iconv cannot convert into this codeset, the text is returned unchanged.
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string out;
    // The buffer holds four bytes per input byte plus 16; if E2BIG still occurs, the loop drains
    // the buffer and goes on.
    std::string buffer(4 * utf8.size() + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    while (in_left > 0) {
        char* o = buffer.data();
        std::size_t o_left = buffer.size();
        const std::size_t r = ::iconv(cd, &in, &in_left, &o, &o_left);
        // Whatever iconv wrote before it stopped is kept, on success and on error alike.
        out.append(buffer.data(), buffer.size() - o_left);
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // A character the set cannot hold (EILSEQ), or a cut-off sequence (EINVAL): one "?" for
        // the whole UTF-8 character.
        out += '?';
        // Skips the lead byte and the continuation bytes (10xxxxxx) after it, so a two-byte
        // character costs one "?", not two.
        std::size_t skip = 1;
        while (skip < in_left && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        in += skip;
        in_left -= skip;
    }
    ::iconv_close(cd);
    return out;
}

void write_spectrum_csv(const fs::path& path, const SpectrumRecord& record) {
    // The text is encoded before replace_file_contents is called, so the file holds the locale's
    // bytes, not UTF-8.
    fnd::replace_file_contents(path, to_system_encoding(spectrum_csv_text(record)));
}

}  // namespace q58::app
