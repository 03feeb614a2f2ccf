/*
 * Carries out the Wi-Fi module's AT exchange over the device link. Text helpers escape operator
 * entries, parse scan lines, find the address, mask the pass phrase and drop bad UTF-8. AtSession
 * writes command lines and gathers answer lines until "OK", "ERROR" or a deadline measured on the
 * injected clock. The scan, join and show-IP operations each enter pass-through, wake the module
 * with "AT", run their commands and leave pass-through at the end. Wi-Fi on and off skip
 * pass-through and write their device commands straight to the link.
 */
#include "device/wifi_at.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "device/protocol.hpp"
#include "device/spectrometer_driver.hpp"

namespace q58::device::wifi {

namespace {

using namespace std::chrono_literals;

// Seconds, given to AtSession::pause: each pass-through entry step and the leave byte are followed
// by one such pause.
constexpr auto kPassThroughPause = 1.0;  // s, after each entry line and after the leave byte

bool blank(char c) { return c == ' ' || c == '\t'; }

// Forward reader over one line; every read skips blanks first. A failed read can leave the
// position moved, so parse_cwlap_line gives up on the first failure.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}
    void skip_blanks() {
        while (i_ < s_.size() && blank(s_[i_])) ++i_;
    }
    bool literal(std::string_view t) {
        skip_blanks();
        if (s_.substr(i_, t.size()) != t) return false;
        i_ += t.size();
        return true;
    }
    // The minus is accepted only when `sign` is set, and a lone "-" has no digits and fails. At
    // most 9 digits are taken so std::stoi cannot overflow an int: "-71" gives -71, while a
    // 10-digit run gives nullopt.
    std::optional<int> integer(bool sign) {
        skip_blanks();
        const std::size_t start = i_;
        if (sign && i_ < s_.size() && s_[i_] == '-') ++i_;
        const std::size_t digits = i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        if (i_ == digits || i_ - digits > 9) return std::nullopt;
        return std::stoi(std::string(s_.substr(start, i_ - start)));
    }
    // A double-quoted text; with `escapes` a backslash takes the next character as it is.
    std::optional<std::string> quoted(bool escapes) {
        skip_blanks();
        if (i_ >= s_.size() || s_[i_] != '"') return std::nullopt;
        ++i_;
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return out;
            if (escapes && c == '\\') {
                if (i_ >= s_.size()) return std::nullopt;
                out.push_back(s_[i_++]);
                continue;
            }
            out.push_back(c);
        }
        return std::nullopt;
    }
    // Skips to the closing parenthesis; true when it ends the line (blanks aside).
    bool rest_closed() {
        // Uses the last ')' of the whole line, so every extra field of the long form, such as
        // ",0,1" after the channel, is skipped in one step.
        const std::size_t close = s_.rfind(')');
        if (close == std::string_view::npos || close < i_) return false;
        for (std::size_t k = close + 1; k < s_.size(); ++k)
            if (!blank(s_[k])) return false;
        i_ = close + 1;
        return true;
    }
    bool at_close() {
        skip_blanks();
        return i_ < s_.size() && s_[i_] == ')';
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// Removes std::isspace characters, which include CR and LF, from both ends.
std::string trim(std::string s) {
    const auto not_blank = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_blank));
    s.erase(std::find_if(s.rbegin(), s.rend(), not_blank).base(), s.end());
    return s;
}

std::string strip_line_end(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// Takes the driver's lease when constructed and keeps it for its whole lifetime, so the link stays
// lent until the hold is destroyed.
class DriverHold : public LinkHold {
public:
    explicit DriverHold(spectrometr_new& driver) : lease_(driver.lend_link()) {}
    Link* link() override { return lease_.link(); }

private:
    spectrometr_new::LinkLease lease_;
};

}  // namespace

std::string escape_at_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Throws on the first control character, so no partly escaped text is returned; "a,b"
        // becomes "a\,b".
        if (u < 0x20 || u == 0x7F) throw AtTextError("control characters cannot be sent to the Wi-Fi module");
        if (c == '\\' || c == '"' || c == ',') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::optional<Network> parse_cwlap_line(std::string_view line) {
    Cursor c(line);
    Network n;
    // Field order is encryption number (read and discarded), SSID (escapes honoured), signed RSSI,
    // non-empty MAC, channel. For example +CWLAP:(3,"Lab",-62,"aa:bb",11) gives SSID Lab, RSSI -62
    // and channel 11.
    if (!c.literal("+CWLAP:") || !c.literal("(")) return std::nullopt;
    if (!c.integer(false) || !c.literal(",")) return std::nullopt;
    auto ssid = c.quoted(true);
    if (!ssid || !c.literal(",")) return std::nullopt;
    const auto rssi = c.integer(true);
    if (!rssi || !c.literal(",")) return std::nullopt;
    auto mac = c.quoted(false);
    if (!mac || mac->empty() || !c.literal(",")) return std::nullopt;
    const auto channel = c.integer(false);
    if (!channel) return std::nullopt;
    // at_close only looks and consumes nothing; the ')' or the following fields are passed over by
    // rest_closed.
    if (!c.at_close() && !c.literal(",")) return std::nullopt;
    if (!c.rest_closed()) return std::nullopt;
    n.ssid = std::move(*ssid);
    n.rssi = *rssi;
    n.mac = std::move(*mac);
    n.channel = *channel;
    return n;
}

void sort_by_signal(std::vector<Network>& networks) {
    // Stable, so networks with equal RSSI keep the order the scan reported them in.
    std::stable_sort(networks.begin(), networks.end(), [](const Network& a, const Network& b) { return a.rssi > b.rssi; });
}

const char* wifi_signal_icon(int rssi) {
    // -50 gives four dots, -55 three, -65 two, and -71 one.
    if (rssi >= -50) return "●●●●";
    if (rssi >= -60) return "●●●○";
    if (rssi >= -70) return "●●○○";
    return "●○○○";
}

std::optional<std::string> find_ip(std::string_view answer) {
    std::size_t pos = 0;
    // `<=` lets a last line without LF be checked too; an empty answer is checked as one empty
    // line. Only the first line with "ip:" and a quote counts: if it lacks a second quote the
    // result is nullopt and no later line is searched.
    while (pos <= answer.size()) {
        std::size_t end = answer.find('\n', pos);
        if (end == std::string_view::npos) end = answer.size();
        const std::string_view line = answer.substr(pos, end - pos);
        if (line.find("ip:") != std::string_view::npos && line.find('"') != std::string_view::npos) {
            const std::size_t q1 = line.find('"');
            const std::size_t q2 = line.find('"', q1 + 1);
            if (q2 == std::string_view::npos) return std::nullopt;
            return std::string(line.substr(q1 + 1, q2 - q1 - 1));
        }
        pos = end + 1;
    }
    return std::nullopt;
}

std::string mask_secret(std::string text, std::string_view secret) {
    if (secret.empty()) return text;
    // When escaping fails on a control character, only the typed form is masked.
    std::vector<std::string> forms{std::string(secret)};
    try {
        const std::string sent = escape_at_text(secret);
        if (sent != secret) forms.insert(forms.begin(), sent);  // the longer form first
    } catch (const AtTextError&) {
    }
    for (const auto& f : forms) {
        // The search resumes after the inserted mask, so a secret such as "*" that the mask itself
        // contains cannot be found in it again and loop forever.
        for (std::size_t p = text.find(f); p != std::string::npos; p = text.find(f, p + std::strlen(kSecretMask)))
            text.replace(p, f.size(), kSecretMask);
    }
    return text;
}

std::string drop_invalid_utf8(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A
        // continuation byte or 0xF8 and above gives 0 and is dropped alone; a sequence that is
        // rejected or truncated loses only its lead byte, so "A\x80B" becomes "AB".
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > bytes.size() || !valid_utf8(bytes.substr(i, n))) {
            ++i;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

LinkProvider driver_link(spectrometr_new& driver) {
    // The driver is captured by reference and must outlive the provider and every hold it makes.
    return [&driver]() -> std::unique_ptr<LinkHold> { return std::make_unique<DriverHold>(driver); };
}

// ---- session ----

void AtSession::send(std::string_view command) {
    std::string line(command);
    // A command that already ends with CR LF does not get a second one.
    if (!line.ends_with("\r\n")) line += "\r\n";
    link_.write(line);
}

std::string AtSession::collect(double timeout_s, std::chrono::milliseconds idle) {
    // The deadline comes from the injected clock, so a fake clock decides when collection ends.
    const auto deadline = clock_.now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeout_s));
    std::string joined;
    while (clock_.now() < deadline) {
        const std::string raw = link_.readline();
        // An empty read counts as no data yet: wait `idle` and try again until the deadline. A
        // blank module line still arrives as "\r\n" and is kept as an empty line.
        if (raw.empty()) {
            clock_.sleep_for(idle);
            continue;
        }
        const std::string line = strip_line_end(drop_invalid_utf8(raw));
        if (!joined.empty()) joined += '\n';
        joined += line;
        // Only a line that is exactly "OK" or "ERROR" ends the answer; on time-out, whatever came
        // so far is returned.
        if (line == "OK" || line == "ERROR") break;
    }
    return joined;
}

std::string AtSession::read_until_ok_or_error(double timeout_s) { return collect(timeout_s, 30ms); }

std::string AtSession::at(std::string_view command, double wait_s) {
    send(command);
    link_.drain();
    return collect(wait_s, 20ms);
}

void AtSession::pause(double seconds) {
    clock_.sleep_for(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

void AtSession::enter_pass_through() {
    // Two writes, each followed by a 1 s pause, so entry takes at least 2 s of clock time.
    link_.write(cmd::kChannelNone);
    pause(kPassThroughPause);
    link_.write(cmd::kPassThroughEnter);
    pause(kPassThroughPause);
}

void AtSession::leave_pass_through() {
    link_.write(std::string(1, cmd::kPassThroughExit));
    pause(kPassThroughPause);
}

std::map<std::string, std::string> check_wifi_provisioning_capabilities(AtSession& s) {
    // Each answer is read after clearing the input buffer, so bytes left from the previous query
    // cannot join it. Answers are keyed by command text.
    static const std::pair<const char*, double> queries[] = {
        {"AT", 2.0},           {"AT+GMR", 2.0},          {"AT+CWMODE?", 2.0},        {"AT+CWMODE=?", 2.0},
        {"AT+CWJAP?", 3.0},    {"AT+CIPSTA?", 2.0},      {"AT+CWAUTOCONN?", 2.0},    {"AT+SYSSTORE?", 2.0},
        {"AT+CWSAP?", 2.0},    {"AT+CWSAP=?", 2.0},      {"AT+CIPAP?", 2.0},         {"AT+CWDHCP?", 2.0},
        {"AT+CWLIF", 2.0},     {"AT+CWSTARTSMART=?", 2.0}, {"AT+CWSTOPSMART", 2.0},  {"AT+WPS=?", 2.0},
        {"AT+BLEINIT?", 2.0},  {"AT+BLEINIT=?", 2.0},    {"AT+BLUFI=?", 2.0},
    };
    std::map<std::string, std::string> answers;
    for (const auto& [q, wait] : queries) {
        s.link().reset_input_buffer();
        answers[q] = s.at(q, wait);
    }
    return answers;
}

std::vector<Network> wifi_list_networks(AtSession& s, double scan_wait_s) {
    // The setup answers are read so they do not mix into the scan answer, but they are not
    // checked; ATE0 turns the module's command echo off.
    for (const char* c : {"AT", "ATE0", "AT+CWMODE=1"}) {
        s.send(c);
        s.read_until_ok_or_error(2.0);
    }
    s.send("AT+CWLAP");
    // Lines that are not scan results, such as the closing "OK", fail parse_cwlap_line and are
    // skipped.
    const std::string answer = s.read_until_ok_or_error(scan_wait_s);
    std::vector<Network> out;
    std::size_t pos = 0;
    while (pos < answer.size()) {
        std::size_t end = answer.find('\n', pos);
        if (end == std::string::npos) end = answer.size();
        if (auto n = parse_cwlap_line(std::string_view(answer).substr(pos, end - pos))) out.push_back(std::move(*n));
        pos = end + 1;
    }
    return out;
}

JoinResult wifi_join(AtSession& s, std::string_view ssid, std::string_view pass, double timeout_s) {
    // escape_at_text throws before the buffer reset or any write when the text holds a control
    // character.
    const std::string command = "AT+CWJAP=\"" + escape_at_text(ssid) + "\",\"" + escape_at_text(pass) + "\"";
    s.link().reset_input_buffer();
    s.send(command);
    JoinResult r;
    const std::string join = s.read_until_ok_or_error(timeout_s);
    // Counted as refused only when "ERROR" came without any "OK". A time-out with neither still
    // goes on to the address query, and `ok` then rests only on an address being found.
    if (join.find("ERROR") != std::string::npos && join.find("OK") == std::string::npos) {
        r.raw = join;
        return r;
    }
    s.pause(1.0);
    s.send("AT+CIPSTA?");
    const std::string address = s.read_until_ok_or_error(3.0);
    r.raw = join + "\n" + address;
    r.ip = find_ip(address);
    r.ok = r.ip.has_value();
    return r;
}

// ---- the window's operations ----

std::vector<Network> provisioning_scan(AtSession& s, const Log& log, double scan_wait_s) {
    s.enter_pass_through();
    // The wake-up lines are answered like any other: an answer left unread would be taken for
    // the next command's.
    s.at("AT");
    s.at("AT");
    // The capability answers are not used here; only the exchange takes place.
    check_wifi_provisioning_capabilities(s);
    auto networks = wifi_list_networks(s, scan_wait_s);
    sort_by_signal(networks);
    for (const auto& n : networks) {
        log("  SSID=\"" + n.ssid + "\"  RSSI=" + std::to_string(n.rssi) + " dBm  CH=" + std::to_string(n.channel) +
            "  MAC=" + n.mac);
    }
    log("[OK] The End of Scan. Found: " + std::to_string(networks.size()));
    s.leave_pass_through();
    return networks;
}

JoinResult provisioning_join(AtSession& s, std::string_view ssid, std::string_view pass, const Log& log) {
    // Results are discarded: these calls only throw AtTextError before pass-through is entered.
    escape_at_text(ssid);  // refused before anything is sent
    escape_at_text(pass);
    s.enter_pass_through();
    s.at("AT");
    // Each answer is collected for up to 2 s; AT+RST resets the module before station mode is set.
    for (const char* c : {"AT", "AT+RST", "AT+CWMODE=1"}) s.at(c, 2.0);
    log("[i] Try to Connect with SSID=\"" + std::string(ssid) + "\" ...");
    JoinResult r = wifi_join(s, ssid, pass);
    s.leave_pass_through();
    return r;
}

std::optional<std::string> provisioning_show_ip(AtSession& s, const Log& log) {
    s.enter_pass_through();
    s.at("AT");
    const std::string answer = s.at("AT+CIPSTA?", 3.0);
    log("AT+CIPSTA?\n" + answer);
    auto ip = find_ip(answer);
    s.leave_pass_through();
    return ip;
}

std::string provisioning_wifi_on(AtSession& s, const Log& log) {
    s.link().reset_input_buffer();
    s.link().write(cmd::kWifiOn);
    s.pause(5.0);
    // One line is read after the 5 s pause; an empty read gives an empty, logged result.
    const std::string line = trim(drop_invalid_utf8(s.link().readline()));
    log("[i] Turn ON Wi-Fi -> " + line);
    return line;
}

void provisioning_wifi_off(AtSession& s, const Log& log) {
    s.link().reset_input_buffer();
    s.link().write(cmd::kWifiOff);
    s.pause(0.3);
    log("[i] Wyłącz Wi-Fi -> " + trim(drop_invalid_utf8(s.link().readline())));
    // The device's answers to the off command and to "I" are each read once and logged, not
    // checked.
    s.link().write("I\n");
    s.pause(0.2);
    log("I >> " + trim(drop_invalid_utf8(s.link().readline())));
}

}  // namespace q58::device::wifi
