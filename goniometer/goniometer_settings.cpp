#include "goniometer/goniometer_settings.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "foundations/platform/data_folders.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::goniometer {

namespace {

// The file as a JSON object; nullopt when it is missing, unreadable or no object (`why` then
// says which, unless the file is merely missing).
std::optional<nlohmann::json> read_settings_object(const std::filesystem::path& path, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "no " + path.string();
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        auto j = nlohmann::json::parse(text.str());
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        return j;
    } catch (const std::exception& e) {
        if (why) *why = path.string() + ": " + e.what();
        return std::nullopt;
    }
}

std::string code_of(const nlohmann::json& j) {
    if (auto it = j.find("service_code"); it != j.end() && it->is_string()) return it->get<std::string>();
    return {};
}

}  // namespace

std::filesystem::path default_settings_dir() { return foundations::source_files_dir(); }

namespace {

void take_settings(const nlohmann::json& j, GoniometerSettings& s) {
    if (auto it = j.find("unit_serial_numbers"); it != j.end() && it->is_array()) {
        s.unit_serial_numbers.clear();
        for (const auto& v : *it) {
            if (v.is_string() && !v.get<std::string>().empty()) s.unit_serial_numbers.push_back(v.get<std::string>());
        }
    }
    s.service_code = code_of(j);
    if (auto it = j.find("login_attempts_before_wait"); it != j.end() && it->is_number_integer()) {
        s.login_attempts_before_wait = std::max(1, it->get<int>());
    }
    if (auto it = j.find("login_first_wait_s"); it != j.end() && it->is_number()) {
        s.login_first_wait_s = std::max(0.0, it->get<double>());
    }
}

}  // namespace

GoniometerSettings read_goniometer_settings(const std::filesystem::path& files_dir, std::string* problem,
                                            const std::filesystem::path& defaults_dir) {
    GoniometerSettings s;
    const auto path = files_dir / kGoniometerSettingsFile;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    std::string why;
    const auto local = read_settings_object(path, &why);
    if (!local && problem) *problem = why;
    if (local) take_settings(*local, s);
    if (!s.service_code.empty()) return s;

    // The code comes from the installation's settings, and a local file that can take it
    // (missing, or readable without a code) keeps it from now on, readable by its owner only.
    const auto defaults = defaults_dir.empty() ? std::nullopt
                                               : read_settings_object(defaults_dir / kGoniometerSettingsFile, nullptr);
    const std::string code = defaults ? code_of(*defaults) : std::string();
    if (code.empty()) {
        if (problem) *problem = "no service code is set: the Service tab stays locked";
        return s;
    }
    if (!exists) take_settings(*defaults, s);  // a missing file takes the installation's settings whole
    s.service_code = code;
    if (local || !exists) {
        nlohmann::json completed = local ? *local : *defaults;
        completed["service_code"] = code;
        try {
            std::filesystem::create_directories(path.parent_path());
            foundations::replace_file_contents(path, completed.dump(2), foundations::FileAccess::owner_only);
        } catch (const std::exception& e) {
            if (problem) *problem = path.string() + " cannot be written: " + e.what();
        }
    }
    return s;
}

}  // namespace q58::goniometer
