#pragma once
// Putting the spectrometer's Wi-Fi module on a network: the module's AT commands, sent through
// the device's pass-through (entered with "[", left with the byte 0x1A) over the USB link.
//
// Operator text (a network name, a pass phrase) goes into the commands escaped (a backslash
// before "\", '"' and ","); control characters are refused, so no entry can end a command early
// or add one. The pass phrase appears in no log line and no shown text: answers are masked.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/clock.hpp"
#include "device/link.hpp"

namespace q58::device {
class spectrometr_new;
}

namespace q58::device::wifi {

// Operator text that cannot be sent: it holds a control character.
class AtTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Network {
    std::string ssid;
    int rssi = 0;  // dBm
    int channel = 0;
    std::string mac;
    friend bool operator==(const Network&, const Network&) = default;
};

struct JoinResult {
    bool ok = false;
    std::optional<std::string> ip;
    std::string raw;  // the collected answers, unmasked
};

// ---- text rules ----
// A backslash before every "\", '"' and ","; AtTextError for a character below 0x20 or 0x7F.
std::string escape_at_text(std::string_view text);
// One "+CWLAP:(...)" line of the short or the long form; nullopt for any other line.
std::optional<Network> parse_cwlap_line(std::string_view line);
// Strongest first; equal signals keep their order.
void sort_by_signal(std::vector<Network>& networks);
// "●●●●" at -50 dBm or more, "●●●○" from -60, "●●○○" from -70, "●○○○" below.
const char* wifi_signal_icon(int rssi);
// The address of the first answer line holding "ip:" and a double quote: the text between its
// first two double quotes.
std::optional<std::string> find_ip(std::string_view answer);
// Every occurrence of the pass phrase, as typed and as sent, replaced by a mask.
std::string mask_secret(std::string text, std::string_view secret);
inline constexpr const char* kSecretMask = "********";
// Bytes as UTF-8 with undecodable bytes dropped.
std::string drop_invalid_utf8(std::string_view bytes);

// ---- the exchange ----
// The link for one exchange, held alone while this object lives.
class LinkHold {
public:
    virtual ~LinkHold() = default;
    virtual Link* link() = 0;  // null: no link
};
using LinkProvider = std::function<std::unique_ptr<LinkHold>()>;
// The driver's link, lent with the busy flag set so the keep-alive and measurements wait.
LinkProvider driver_link(spectrometr_new& driver);

class AtSession {
public:
    AtSession(Link& link, Clock& clock) : link_(link), clock_(clock) {}

    // One line: text gets CR LF unless it ends with it.
    void send(std::string_view command);
    // The answer lines (trailing CR LF removed) joined by LF, up to and including "OK" or
    // "ERROR", or what came before the time-out.
    std::string read_until_ok_or_error(double timeout_s = 10.0);
    // Sends the command, flushes and collects the answer for up to `wait_s`.
    std::string at(std::string_view command, double wait_s = 2.0);
    void enter_pass_through();
    void leave_pass_through();
    void pause(double seconds);
    Link& link() { return link_; }

private:
    std::string collect(double timeout_s, std::chrono::milliseconds idle);

    Link& link_;
    Clock& clock_;
};

std::map<std::string, std::string> check_wifi_provisioning_capabilities(AtSession& s);
std::vector<Network> wifi_list_networks(AtSession& s, double scan_wait_s = 6.0);
// The SSID and pass phrase escaped, "AT+CWJAP" and, unless the module refused, "AT+CIPSTA?".
JoinResult wifi_join(AtSession& s, std::string_view ssid, std::string_view pass, double timeout_s = 35.0);

// ---- the window's operations (each one whole exchange; errors are thrown) ----
using Log = std::function<void(const std::string&)>;
// Pass-through, capability queries, the scan; the networks sorted, one log line each.
std::vector<Network> provisioning_scan(AtSession& s, const Log& log, double scan_wait_s = 20.0);
// Refuses bad text before anything is sent (AtTextError).
JoinResult provisioning_join(AtSession& s, std::string_view ssid, std::string_view pass, const Log& log);
std::optional<std::string> provisioning_show_ip(AtSession& s, const Log& log);
// The device's Wi-Fi mode on (its answer line) or off.
std::string provisioning_wifi_on(AtSession& s, const Log& log);
void provisioning_wifi_off(AtSession& s, const Log& log);

}  // namespace q58::device::wifi
