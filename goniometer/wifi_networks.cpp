/*
 * Lists and joins Wi-Fi networks by running the operating system's tool through a ProcessRunner
 * and parsing its text. Free functions parse netsh and nmcli output and build the WPA2 profile
 * XML. WiFiNetworks picks the tool by the system name it was given and keeps the outcome of the
 * last scan or join in status_ for the panel. On Windows a join writes the profile into the
 * private folder, imports it, deletes it and then connects; on Linux the pass phrase goes to
 * nmcli's standard input.
 */
#include "goniometer/wifi_networks.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace q58::goniometer {

namespace fs = std::filesystem;

namespace {

// Empty or whitespace-only input gives an empty string. "  Home\r" gives "Home", which also strips
// the '\r' that getline leaves behind.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n\v\f") - b + 1);
}

// Splits on '\n' only; a final line without a newline is still kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

// Example: "SSID 1 : Home" gives "Home". A name holding ':' is cut there, so "SSID 2 : a:b" gives
// "a". A line with nothing after the colon gives an empty name, which is kept.
std::vector<std::string> parse_netsh_networks(const std::string& output) {
    std::vector<std::string> out;
    for (const auto& line : lines_of(output)) {
        if (line.find("SSID") == std::string::npos) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto next = line.find(':', colon + 1);
        out.push_back(trim(line.substr(colon + 1, next == std::string::npos ? std::string::npos
                                                                             : next - colon - 1)));
    }
    return out;
}

// Lines of whitespace only are dropped; all other lines are taken whole after trimming.
std::vector<std::string> parse_nmcli_networks(const std::string& output) {
    std::vector<std::string> out;
    for (const auto& line : lines_of(output))
        if (auto t = trim(line); !t.empty()) out.push_back(std::move(t));
    return out;
}

// Works byte by byte, so multi-byte UTF-8 passes through unchanged; "A&B" becomes "A&amp;B".
std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// The escaped SSID is both the profile's name and the network's name. The key is stored as plain
// pass-phrase text, which is why the file lives in the private folder and is removed right after
// import.
std::string wlan_profile_xml(const std::string& ssid, const std::string& passphrase) {
    const std::string name = xml_escape(ssid);
    return "<?xml version=\"1.0\"?>\n"
           "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\n"
           "    <name>" + name + "</name>\n"
           "    <SSIDConfig>\n"
           "        <SSID>\n"
           "            <name>" + name + "</name>\n"
           "        </SSID>\n"
           "    </SSIDConfig>\n"
           "    <connectionType>ESS</connectionType>\n"
           "    <connectionMode>auto</connectionMode>\n"
           "    <MSM>\n"
           "        <security>\n"
           "            <authEncryption>\n"
           "                <authentication>WPA2PSK</authentication>\n"
           "                <encryption>AES</encryption>\n"
           "                <useOneX>false</useOneX>\n"
           "            </authEncryption>\n"
           "            <sharedKey>\n"
           "                <keyType>passPhrase</keyType>\n"
           "                <protected>false</protected>\n"
           "                <keyMaterial>" + xml_escape(passphrase) + "</keyMaterial>\n"
           "            </sharedKey>\n"
           "        </security>\n"
           "    </MSM>\n"
           "</WLANProfile>\n";
}

WiFiNetworks::WiFiNetworks(std::string system, ProcessRunner& runner, fs::path private_folder)
    : system_(std::move(system)), runner_(runner), private_folder_(std::move(private_folder)) {}

// Only a tool that started and exited with code 0 gives a list; otherwise status_ gets the error
// text and the caller gets nullopt. Names are deduplicated in first-seen order, so A, B, A gives
// A, B. An empty result becomes the single kNoNetworks entry, and status_ is cleared on success.
std::optional<std::vector<std::string>> WiFiNetworks::scan() {
    ProcessResult r;
    std::vector<std::string> names;
    if (system_ == "Windows") {
        r = runner_.run("netsh", {"wlan", "show", "networks"});
        if (r.started && r.exit_code == 0) names = parse_netsh_networks(r.output);
    } else if (system_ == "Linux") {
        r = runner_.run("nmcli", {"-t", "-f", "SSID", "dev", "wifi"});
        if (r.started && r.exit_code == 0) names = parse_nmcli_networks(r.output);
    } else {
        status_ = kNoWifiTool;
        return std::nullopt;
    }
    if (!r.started || r.exit_code != 0) {
        status_ = "Scan Network Error";
        return std::nullopt;
    }
    // Duplicates (one name seen on several access points) once each.
    std::set<std::string> seen;
    std::vector<std::string> unique;
    for (auto& n : names)
        if (seen.insert(n).second) unique.push_back(std::move(n));
    if (unique.empty()) unique.push_back(kNoNetworks);
    status_.clear();
    return unique;
}

// An empty name or the sentinel returns false before status_ is touched.
bool WiFiNetworks::connect(const std::string& ssid, const std::string& passphrase) {
    if (ssid.empty() || ssid == kNoNetworks) return false;
    if (system_ == "Windows") {
        std::error_code ec;
        // Filesystem errors go into ec rather than being thrown; a failed write shows up below
        // through the stream state.
        fs::create_directories(private_folder_, ec);
        fs::permissions(private_folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
        const fs::path file = private_folder_ / "wifi_profile.xml";
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            // Permissions are narrowed right after the file is created and before the pass phrase
            // is written into it.
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, ec);
            out << wlan_profile_xml(ssid, passphrase);
            if (!out) {
                fs::remove(file, ec);
                status_ = "Error";
                return false;
            }
        }
        const auto added = runner_.run("netsh", {"wlan", "add", "profile", "filename=" + file.string()});
        fs::remove(file, ec);  // the pass phrase must not stay on disk, whatever the import did
        // The connect runs even when the import failed; ok then stays false.
        const auto joined = runner_.run("netsh", {"wlan", "connect", "name=" + ssid});
        // Shown as the join's outcome: both steps must have run and said yes.
        const bool ok = added.started && added.exit_code == 0 && joined.started && joined.exit_code == 0;
        status_ = ok ? "Connected" : "Connection Error";
        return ok;
    }
    if (system_ == "Linux") {
        // --ask: nmcli asks for the pass phrase on its standard input instead of taking it as
        // an argument that every user of the machine could read.
        const auto r =
            runner_.run("nmcli", {"--ask", "dev", "wifi", "connect", ssid}, passphrase + "\n");
        const bool ok = r.started && r.exit_code == 0;
        status_ = ok ? "Connected" : "Connection Error";
        return ok;
    }
    status_ = kNoWifiTool;
    return false;
}

// Chosen at compile time; "Darwin" and "Other" reach the kNoWifiTool branches of scan and connect.
std::string current_system_name() {
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "Darwin";
#elif defined(__linux__)
    return "Linux";
#else
    return "Other";
#endif
}

}  // namespace q58::goniometer
