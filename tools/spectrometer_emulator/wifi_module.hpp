#pragma once
// The spectrometer's Wi-Fi module as its AT firmware answers inside the pass-through: the scan
// (short or long line form), joining with a pass phrase, the station address, and fixed delays.
#include <chrono>
#include <string>
#include <vector>

namespace q58::emulator {

struct WifiAccessPoint {
    std::string ssid;
    int rssi = -60;
    int channel = 6;
    std::string mac = "aa:bb:cc:dd:ee:01";
    std::string password;
};

struct WifiModuleOptions {
    std::vector<WifiAccessPoint> networks = {{"Lab", -48, 1, "aa:bb:cc:00:00:01", "secret"},
                                             {"Guest", -72, 11, "aa:bb:cc:00:00:02", ""}};
    bool long_form = false;  // the scan lines of newer firmware, with six further fields
    std::string ip = "192.168.1.57";
    std::chrono::milliseconds scan_delay{0};
    std::chrono::milliseconds join_delay{0};
    bool echo = true;  // the module repeats each command line until ATE0
};

class WifiModule {
public:
    explicit WifiModule(WifiModuleOptions options = {}) : options_(std::move(options)) {}
    // The answer to one command line (without its line end), and how long it takes.
    std::string answer(const std::string& line, std::chrono::milliseconds& delay);
    // The last network joined, its pass phrase as received (unescaped).
    const std::string& joined_ssid() const { return joined_; }
    const std::string& received_password() const { return password_; }

private:
    WifiModuleOptions options_;
    bool echo_ = true;
    bool echo_set_ = false;
    std::string joined_;
    std::string password_;
};

}  // namespace q58::emulator
