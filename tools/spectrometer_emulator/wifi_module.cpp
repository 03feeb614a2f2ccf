/*
 * Answers the Wi-Fi module's AT command lines from fixed options. Between calls it keeps whether
 * lines are echoed, the last network joined and the last pass phrase received. Join arguments are
 * parsed by quoted_fields, and scan lines escape SSIDs with escaped, so names holding quotes,
 * commas or backslashes survive the round trip.
 */
#include "wifi_module.hpp"

#include <optional>

namespace q58::emulator {

namespace {

// The quoted, backslash-escaped fields of "AT+CWJAP=\"ssid\",\"pass\"".
std::optional<std::vector<std::string>> quoted_fields(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        // Each field must start with a quote, and a backslash takes the next character literally,
        // so "Lab","se\"c" gives Lab and se"c. An unterminated field or a missing comma gives
        // nullopt.
        if (s[i] != '"') return std::nullopt;
        std::string f;
        ++i;
        bool closed = false;
        while (i < s.size()) {
            const char c = s[i++];
            if (c == '\\' && i < s.size()) {
                f.push_back(s[i++]);
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                f.push_back(c);
            }
        }
        if (!closed) return std::nullopt;
        out.push_back(f);
        if (i < s.size()) {
            if (s[i] != ',') return std::nullopt;
            ++i;
        }
    }
    return out;
}

std::string escaped(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '"' || c == '\\' || c == ',') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string WifiModule::answer(const std::string& line, std::chrono::milliseconds& delay) {
    delay = {};
    // The echo setting is taken from the options on the first call only; after that, only ATE0
    // changes it.
    if (!echo_set_) echo_ = options_.echo;
    echo_set_ = true;
    // The echo is built before the command is handled, so ATE0's own line is still echoed.
    const std::string echo = echo_ ? line + "\r\n" : "";
    if (line.rfind("AT", 0) != 0) return "ERROR\r\n";
    if (line == "ATE0") {
        echo_ = false;
        return echo + "OK\r\n";
    }
    if (line == "AT+CWLAP") {
        delay = options_.scan_delay;
        std::string out = echo;
        for (const auto& n : options_.networks) {
            out += "+CWLAP:(3,\"" + escaped(n.ssid) + "\"," + std::to_string(n.rssi) + ",\"" + n.mac + "\"," +
                   std::to_string(n.channel);
            if (options_.long_form) out += ",-1,-1,4,4,7,1";
            out += ")\r\n";
        }
        return out + "\r\nOK\r\n";
    }
    if (line.rfind("AT+CWJAP=", 0) == 0) {
        delay = options_.join_delay;
        // 9 is the length of "AT+CWJAP=". The pass phrase is kept even when no network matches.
        const auto f = quoted_fields(line.substr(9));
        if (!f || f->size() != 2) return echo + "ERROR\r\n";
        password_ = (*f)[1];
        for (const auto& n : options_.networks) {
            if (n.ssid == (*f)[0] && n.password == (*f)[1]) {
                joined_ = n.ssid;
                return echo + "WIFI CONNECTED\r\nWIFI GOT IP\r\n\r\nOK\r\n";
            }
        }
        // A failed join forgets the previous network, so AT+CIPSTA? then reports 0.0.0.0.
        joined_.clear();
        return echo + "+CWJAP:1\r\n\r\nERROR\r\n";
    }
    if (line == "AT+CIPSTA?") {
        if (joined_.empty()) return echo + "+CIPSTA:ip:\"0.0.0.0\"\r\n\r\nOK\r\n";
        return echo + "+CIPSTA:ip:\"" + options_.ip + "\"\r\n+CIPSTA:gateway:\"192.168.1.1\"\r\n" +
               "+CIPSTA:netmask:\"255.255.255.0\"\r\n\r\nOK\r\n";
    }
    if (line == "AT+RST") return echo + "OK\r\n\r\nready\r\n";
    // Any other AT command is answered OK.
    return echo + "OK\r\n";
}

}  // namespace q58::emulator
