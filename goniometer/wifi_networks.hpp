#pragma once
// The panel computer's Wi-Fi: lists the networks it sees and joins one through the operating
// system's own tool (netsh wlan on Windows, NetworkManager's nmcli on Linux). Every tool is
// started with an argument list through a ProcessRunner, never through a shell, and the pass
// phrase never appears on a command line: nmcli reads it from its standard input, netsh from a
// profile file in a folder only the user can read, deleted right after the import.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundations/platform/process_runner.hpp"

namespace q58::goniometer {

using foundations::ProcessResult;
using foundations::ProcessRunner;

inline constexpr char kNoNetworks[] = "(no networks)";
// The outcome on a system without a supported Wi-Fi tool.
inline constexpr char kNoWifiTool[] = "No Wi-Fi tool on this system";

// Names from `netsh wlan show networks`: lines holding "SSID" and ':' give the text between
// the first ':' and the next one (or the line end), trimmed.
std::vector<std::string> parse_netsh_networks(const std::string& output);
// Names from `nmcli -t -f SSID dev wifi`: every non-blank line, trimmed.
std::vector<std::string> parse_nmcli_networks(const std::string& output);
// Escapes & < > " ' for XML text.
std::string xml_escape(const std::string& text);
// The WPA2-PSK profile netsh imports for `ssid`.
std::string wlan_profile_xml(const std::string& ssid, const std::string& passphrase);

class WiFiNetworks {
public:
    // `system`: "Windows", "Linux" or another name (which neither lists nor joins).
    // `private_folder`: where the Windows profile file goes; made with user-only access.
    WiFiNetworks(std::string system, ProcessRunner& runner, std::filesystem::path private_folder);

    // The list after a scan: the deduplicated names, or the single entry "(no networks)".
    // Empty when the scan could not run (unsupported system, tool missing or failing): the
    // caller then keeps what it showed. The outcome text goes to `status` ("Scan Network
    // Error" on failure, kNoWifiTool on an unsupported system, empty after a scan).
    std::optional<std::vector<std::string>> scan();
    // Joins `ssid`; false when nothing was tried or the tool failed. Windows exit codes are not
    // examined (true once both netsh runs were started). The outcome text goes to `status`
    // ("Connected", "Connection Error", "Error" when the profile cannot be written, or
    // kNoWifiTool); nothing chosen leaves it as it was.
    bool connect(const std::string& ssid, const std::string& passphrase);
    const std::string& status() const { return status_; }
    const std::string& system() const { return system_; }

private:
    std::string system_;
    ProcessRunner& runner_;
    std::filesystem::path private_folder_;
    std::string status_;
};

// The operating system's name as the panel uses it.
std::string current_system_name();

}  // namespace q58::goniometer
