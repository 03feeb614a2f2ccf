/*
 * Reads and writes the installation's small text files. Every reader goes through read_whole and
 * split_lines, so a missing file or one with CR LF line ends gives the same lines as any other.
 * parse_add_file takes each line's first CSV field and turns the flag lines into numbers,
 * reporting bad ones instead of throwing. add_file_text writes the same six lines back as
 * one-field records. settle_address and resolve_result_folder read a file and, when it gives
 * nothing usable, write a fallback back through replace_file_contents; they catch its exceptions
 * into `problems`, while write_add_and_ip_files and write_setting_path let them through.
 */
#include "app/installation_files.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "foundations/storage/file_replace.hpp"

namespace q58::app {
namespace fs = std::filesystem;

namespace {

// The number of lines parse_add_file reads, and the size of its slot table.
constexpr std::size_t kAddFileLines = 6;

// The lines of a text, without their CR/LF; a final line end makes no empty last line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // Only a non-empty remainder becomes a last line: "a\r\nb" gives {"a","b"}, "a\n" gives {"a"},
    // but "a\n\n" gives {"a",""}.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// First field of a CSV record delimited by ",": a quoted field ends at its closing quote
// ("" inside stands for one quote), an unquoted one at the first ",".
std::string first_csv_field(const std::string& line) {
    // An unquoted line without a comma is returned whole. For the line "a""b",c with its first
    // field quoted, the loop gives a"b. A quoted field with no closing quote runs to the end of
    // the line.
    if (line.empty() || line.front() != '"') return line.substr(0, line.find(','));
    std::string out;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            out += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            break;
        }
    }
    return out;
}

// A whole number as the flag lines hold it: blanks around, an optional sign, digits.
std::optional<int> whole_number(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    std::string_view digits(text.data() + first, last - first + 1);
    // std::from_chars takes a leading '-' but not '+', so '+' is stripped here. A lone "+" leaves
    // nothing and fails below.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Both a partial parse ("1.5" stops at '.') and an out-of-range value fail here, so neither
    // gives a number.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string csv_record(const std::string& value) {
    // An empty value is quoted, giving the record "" rather than an empty line. parse_add_file
    // reads that back as an empty field, so an empty host leaves the address absent.
    if (!value.empty() && value.find_first_of(";\"\r\n") == std::string::npos) return value + "\r\n";
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"\r\n";
}

std::optional<std::string> read_whole(const fs::path& path) {
    // Opened in binary mode so CR bytes reach split_lines, which drops them.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

InstallationFilePaths installation_file_paths(const fs::path& files_dir) {
    return {files_dir / "Calibration_data" / "add_file.txt", files_dir / "libs" / "ip_adress.txt",
            files_dir / "libs" / "pliki_ies_raport" / "setting_path.txt",
            files_dir / "libs" / "pliki_ies_raport" / "setting_path_dmx.txt"};
}

AddFileReading parse_add_file(const std::string& text) {
    AddFileReading r;
    std::vector<std::string> lines = split_lines(text);
    // Lines past the sixth are ignored; with fewer lines, the missing values keep their default 0
    // and no problem is reported.
    if (lines.size() > kAddFileLines) lines.resize(kAddFileLines);
    std::vector<std::string> fields;
    for (const auto& l : lines) fields.push_back(first_csv_field(l));

    if (fields.empty()) {
        r.problems.push_back("add_file.txt is empty; the basic edition without add-ons is used");
        return r;
    }
    std::array<int*, kAddFileLines> flags{&r.values.czy_service_version, nullptr,
                                          &r.values.czy_wifi_version,    &r.values.czy_LID_addon,
                                          &r.values.czy_DMX_addon,       &r.values.czy_dark_old_method};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == 1) {
            if (!fields[1].empty()) r.values.address = fields[1];
            continue;
        }
        // A value that does not parse keeps the 0 the fresh reading started with.
        if (const auto n = whole_number(fields[i])) {
            *flags[i] = *n;
        } else {
            r.problems.push_back("add_file.txt line " + std::to_string(i + 1) + " '" + fields[i] +
                                 "' is not a whole number; 0 is used");
        }
    }
    return r;
}

AddFileReading read_add_file(const fs::path& path) {
    const auto text = read_whole(path);
    if (!text) {
        AddFileReading r;
        r.problems.push_back("cannot read " + path.string() + "; the basic edition without add-ons is used");
        return r;
    }
    return parse_add_file(*text);
}

std::string add_file_text(const InstallationSettingsFile& v, const std::string& host) {
    return csv_record(std::to_string(v.czy_service_version)) + csv_record(host) +
           csv_record(std::to_string(v.czy_wifi_version)) + csv_record(std::to_string(v.czy_LID_addon)) +
           csv_record(std::to_string(v.czy_DMX_addon)) + csv_record(std::to_string(v.czy_dark_old_method));
}

void write_add_and_ip_files(const InstallationFilePaths& paths, const InstallationSettingsFile& values,
                            const std::string& host) {
    // add_file.txt is written first: if it throws, ip_adress.txt is untouched; if the second write
    // throws, the first has already been replaced.
    foundations::replace_file_contents(paths.add_file, add_file_text(values, host));
    foundations::replace_file_contents(paths.ip_path, host);
}

std::optional<std::string> read_first_line(const fs::path& path) {
    const auto text = read_whole(path);
    if (!text) return std::nullopt;
    const auto lines = split_lines(*text);
    // An existing empty file gives an empty string, not nullopt.
    return lines.empty() ? std::string() : lines.front();
}

std::optional<std::string> settle_address(const fs::path& ip_path, const std::optional<std::string>& add_file_address,
                                          std::vector<std::string>& problems) {
    std::error_code ec;
    // An error from exists counts as "does not exist". An existing file wins even when its line is
    // empty, and then the add_file address is not used.
    if (fs::exists(ip_path, ec)) {
        auto line = read_first_line(ip_path);
        if (!line) problems.push_back("cannot read " + ip_path.string());
        return line;
    }
    if (!add_file_address || add_file_address->empty()) return std::nullopt;
    try {
        // A failed write is reported, but the address from add_file.txt is still returned.
        foundations::replace_file_contents(ip_path, *add_file_address);
    } catch (const std::exception& e) {
        problems.push_back(std::string("cannot write the device address: ") + e.what());
    }
    return add_file_address;
}

std::string resolve_result_folder(const fs::path& setting_file, const fs::path& home,
                                  std::vector<std::string>& problems) {
    std::error_code ec;
    std::string folder = read_first_line(setting_file).value_or("");
    // The folder is read as UTF-8. An empty line, a missing setting file, or a path that is not a
    // directory falls back to home/Documents.
    if (folder.empty() || !fs::is_directory(fs::u8path(folder), ec)) {
        folder = (home / "Documents").string();
        // The fallback is written back only when the setting file's folder exists; a failed write
        // is reported, not thrown.
        if (fs::is_directory(setting_file.parent_path(), ec)) {
            try {
                write_setting_path(setting_file, folder);
            } catch (const std::exception& e) {
                problems.push_back(std::string("cannot write the result folder: ") + e.what());
            }
        }
    }
    const fs::path tarvek = fs::u8path(folder) / "Tarvek";
    if (!fs::is_directory(tarvek, ec)) {
        // A home folder without Documents gets one: results need somewhere to go.
        fs::create_directories(tarvek, ec);
        // The folder is returned even when the subfolder could not be made.
        if (ec) problems.push_back("cannot create the result folder " + tarvek.string() + ": " + ec.message());
    }
    return folder;
}

void write_setting_path(const fs::path& setting_file, const std::string& folder) {
    foundations::replace_file_contents(setting_file, folder);
}

bool is_ip_literal(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

}  // namespace q58::app
