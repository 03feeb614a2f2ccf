#include "goniometer/goniometer_settings.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace q58::goniometer {

GoniometerSettings read_goniometer_settings(const std::filesystem::path& files_dir, std::string* problem) {
    GoniometerSettings s;
    const auto path = files_dir / kGoniometerSettingsFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (problem) *problem = "no " + path.string();
        return s;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const auto j = nlohmann::json::parse(text.str());
        if (auto it = j.find("unit_serial_numbers"); it != j.end() && it->is_array()) {
            for (const auto& v : *it) {
                if (v.is_string() && !v.get<std::string>().empty())
                    s.unit_serial_numbers.push_back(v.get<std::string>());
            }
        }
        if (auto it = j.find("service_code"); it != j.end() && it->is_string() && !it->get<std::string>().empty()) {
            s.service_code = it->get<std::string>();
        }
        if (auto it = j.find("login_attempts_before_wait"); it != j.end() && it->is_number_integer()) {
            s.login_attempts_before_wait = std::max(1, it->get<int>());
        }
        if (auto it = j.find("login_first_wait_s"); it != j.end() && it->is_number()) {
            s.login_first_wait_s = std::max(0.0, it->get<double>());
        }
    } catch (const std::exception& e) {
        if (problem) *problem = path.string() + ": " + e.what();
        return GoniometerSettings{};
    }
    return s;
}

}  // namespace q58::goniometer
