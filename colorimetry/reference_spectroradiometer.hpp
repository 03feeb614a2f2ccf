#pragma once
// Client for the reference spectroradiometer attached over USB: the instrument maker's adb tool
// forwards its measurement service to a local TCP port, one request brings the colorimetric
// parameters and the spectrum, and the spectrum can be saved as CSV.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundations/platform/process_runner.hpp"

namespace q58::colorimetry {

struct ReferenceClientSettings {
    std::string adb = "adb";  // path of the instrument software's adb tool
    std::string host = "127.0.0.1";
    int local_port = 13000;   // local end of the forward
    int device_port = 13000;  // the instrument's service
    std::chrono::milliseconds reply_timeout{15000};
};

class GLOpticSpectis5 {
public:
    GLOpticSpectis5(ReferenceClientSettings settings, std::shared_ptr<foundations::ProcessRunner> runner);
    ~GLOpticSpectis5();
    GLOpticSpectis5(const GLOpticSpectis5&) = delete;
    GLOpticSpectis5& operator=(const GLOpticSpectis5&) = delete;

    // Forwards the port with adb (its exit status checked) and connects. On failure writes
    // "Failed to connect Spectis", leaves is_connected false and returns false.
    bool connect();
    void disconnect();
    // One measurement; throws std::runtime_error when not connected, when the instrument answers
    // nothing complete within the reply time-out, or when the reply lacks a number it needs.
    void measure();
    // Writes <nazwa_pliku>.csv; throws when no spectrum was read.
    void save(const std::string& nazwa_pliku);

    bool is_connected = false;
    std::string radiometric;
    double X = 0, Y = 0, Z = 0;
    std::string x2;
    double y2 = 0, Y2 = 0;
    std::string u2, v2, u2p, v2p, CCT, peak, Ra;
    std::vector<std::string> R;  // R01 .. R15
    std::vector<std::string> CRI_table;
    std::vector<double> SPD_wavelengths, SPD_values;
    double max_wart = 0, max_dlugosc = 0;
    std::string last_error;

private:
    std::string read_reply();
    void parse_reply(const std::string& reply);

    ReferenceClientSettings settings_;
    std::shared_ptr<foundations::ProcessRunner> runner_;
    int sock_ = -1;
    std::vector<bool> clamped_;  // values that were negative and are stored as a whole 0
};

// The text of the first <parameter name="N" caption="N"> element, or empty.
std::string reference_parameter(const std::string& reply, const std::string& name);
// Shortest decimal form with a decimal point (380 as "380.0").
std::string shortest_decimal(double v);

}  // namespace q58::colorimetry
