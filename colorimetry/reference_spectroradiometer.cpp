#include "colorimetry/reference_spectroradiometer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace q58::colorimetry {

namespace {

constexpr std::string_view kRequest = "<request name=\"measure\" />";
constexpr std::string_view kEnd = "<nop />";

// Parses a whole field as a double after trimming white space. Empty text, as reference_parameter
// gives for an absent parameter, or any trailing characters throw, naming the field.
double number(const std::string& text, const std::string& what) {
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || ptr != e || b == e)
        throw std::runtime_error("Spectis reply: " + what + " is not a number: '" + text + "'");
    return v;
}

// Gives the value of name="..." inside one element, or empty when the attribute is absent; the
// leading space keeps a name from matching the tail of a longer attribute name.
std::string attribute(std::string_view element, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const auto at = element.find(key);
    if (at == std::string_view::npos) return {};
    const auto start = at + key.size();
    return std::string(element.substr(start, element.find('"', start) - start));
}

}  // namespace

std::string reference_parameter(const std::string& reply, const std::string& name) {
    // Only an element whose caption equals its name matches; without a closing tag the text runs
    // to the end of the reply.
    const std::string open = "<parameter name=\"" + name + "\" caption=\"" + name + "\">";
    const auto at = reply.find(open);
    if (at == std::string::npos) return {};
    const auto start = at + open.size();
    const auto end = reply.find("</parameter>", start);
    return reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string shortest_decimal(double v) {
    char buf[64];
    // std::to_chars without a format gives the shortest text that reads back to the same double.
    // ".0" is added only when there is no point, exponent or 'n' (as in inf and nan), so 1e+20
    // stays as it is.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ptr);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

GLOpticSpectis5::GLOpticSpectis5(ReferenceClientSettings settings,
                                 std::shared_ptr<foundations::ProcessRunner> runner)
    : settings_(std::move(settings)), runner_(std::move(runner)) {}

GLOpticSpectis5::~GLOpticSpectis5() { disconnect(); }

bool GLOpticSpectis5::connect() {
    // Closing any earlier socket first lets connect be called again without leaving a descriptor
    // open.
    disconnect();
    const auto fwd = runner_->run(settings_.adb, {"forward", "tcp:" + std::to_string(settings_.local_port),
                                                  "tcp:" + std::to_string(settings_.device_port)});
    if (!fwd.started || fwd.exit_code != 0) {
        last_error = fwd.started ? "adb forward ended with " + std::to_string(fwd.exit_code)
                                 : "adb could not be started: " + settings_.adb;
        spdlog::warn("Failed to connect Spectis: {}", last_error);
        return false;
    }
    // SOCK_CLOEXEC closes the socket in any program this process executes later, such as the next
    // adb run.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(settings_.local_port));
    if (s < 0 || ::inet_pton(AF_INET, settings_.host.c_str(), &addr.sin_addr) != 1 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        last_error = std::strerror(errno);
        if (s >= 0) ::close(s);
        spdlog::warn("Failed to connect Spectis: {}", last_error);
        return false;
    }
    sock_ = s;
    is_connected = true;
    return true;
}

void GLOpticSpectis5::disconnect() {
    if (!is_connected) return;
    ::close(sock_);
    sock_ = -1;
    is_connected = false;
}

std::string GLOpticSpectis5::read_reply() {
    // The end text may arrive glued to other data or split over blocks: search what has
    // accumulated, and give up at the time-out or when the instrument closes the connection.
    std::string reply;
    // One deadline covers the whole reply. Each poll waits at most 1 s or the time left, and a
    // poll time-out or interruption loops back to the deadline check. With the default 15000 ms
    // the message reads 15.0 s.
    const auto deadline = std::chrono::steady_clock::now() + settings_.reply_timeout;
    char block[2048];
    for (;;) {
        if (reply.find(kEnd) != std::string::npos) return reply;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("Spectis gave no complete answer within " +
                                     std::to_string(settings_.reply_timeout.count() / 1000.0).substr(0, 4) + " s");
        pollfd p{sock_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno != EINTR) throw std::runtime_error(std::string("Spectis: ") + std::strerror(errno));
        if (r <= 0) continue;
        const auto n = ::recv(sock_, block, sizeof block, 0);
        if (n == 0) throw std::runtime_error("Spectis closed the connection before the end of its answer");
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw std::runtime_error(std::string("Spectis: ") + std::strerror(errno));
        }
        reply.append(block, static_cast<std::size_t>(n));
    }
}

void GLOpticSpectis5::measure() {
    if (!is_connected) throw std::runtime_error("Spectis is not connected");
    std::size_t sent = 0;
    while (sent < kRequest.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE, and
        // a partial send continues from its offset. On an error the loop logs and stops sending,
        // and the reply is still awaited.
        const auto n = ::send(sock_, kRequest.data() + sent, kRequest.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            spdlog::warn("Spectis could not measure, {}", std::strerror(errno));
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    const std::string reply = read_reply();
    spdlog::debug("Spectis: {}", reply);
    parse_reply(reply);
}

void GLOpticSpectis5::parse_reply(const std::string& reply) {
    radiometric = reference_parameter(reply, "Radiometric");
    const double x = number(reference_parameter(reply, "x2"), "x2");
    y2 = number(reference_parameter(reply, "y2"), "y2");
    Y2 = number(reference_parameter(reply, "Y2"), "Y2");
    if (y2 == 0) throw std::runtime_error("Spectis reply: y2 is 0");
    // XYZ follows from chromaticity and luminance as X = x·Y/y and Z = (1 − x − y)·Y/y. For x
    // 0.3127, y 0.329 and Y 100 this gives about 95.05, 100, 108.91.
    X = x * Y2 / y2;
    Y = Y2;
    Z = (1.0 - x - y2) * Y2 / y2;
    u2 = reference_parameter(reply, "u2");
    v2 = reference_parameter(reply, "v2");
    u2p = reference_parameter(reply, "u2p");
    v2p = reference_parameter(reply, "v2p");
    CCT = reference_parameter(reply, "CCT");
    x2 = reference_parameter(reply, "x2");
    Ra = reference_parameter(reply, "Ra");
    R.clear();
    // CRI_table holds Ra followed by R01..R15, 16 entries in all, with names below 10 zero-padded.
    CRI_table = {Ra};
    for (int i = 1; i <= 15; ++i) {
        const std::string name = (i < 10 ? "R0" : "R") + std::to_string(i);
        R.push_back(reference_parameter(reply, name));
        CRI_table.push_back(R.back());
    }
    peak = reference_parameter(reply, "ColPeak");

    SPD_wavelengths.clear();
    SPD_values.clear();
    clamped_.clear();
    const std::string marker = "<interpolation type=\"TR\"/>";
    const auto start = reply.find(marker);
    // Without the spectrum marker the parameters are kept and the spectrum stays empty.
    if (start == std::string::npos) return;
    const auto stop = reply.find("</data>", start);
    const std::string_view rows = std::string_view(reply).substr(
        start + marker.size(), stop == std::string::npos ? std::string_view::npos : stop - start - marker.size());
    // Each row element ends at "/>. Its first quoted attribute value is the wavelength and its
    // value attribute the spectral value, and the scan resumes after the element's end.
    for (std::size_t at = rows.find('<'); at != std::string_view::npos; at = rows.find('<', at + 1)) {
        const auto end = rows.find("\"/>", at);
        if (end == std::string_view::npos) break;
        const std::string_view element = rows.substr(at, end + 1 - at);
        const auto first = element.find("=\"");
        if (first == std::string_view::npos) continue;
        const auto q = element.find('"', first + 2);
        const double wl = number(std::string(element.substr(first + 2, q - first - 2)), "wavelength");
        const double v = number(attribute(element, "value"), "spectral value");
        SPD_wavelengths.push_back(wl);
        // A negative reading is stored as 0 and flagged, so save writes it as a bare 0.
        SPD_values.push_back(v < 0 ? 0.0 : v);
        clamped_.push_back(v < 0);
        at = end;
    }
}

void GLOpticSpectis5::save(const std::string& nazwa_pliku) {
    if (SPD_values.empty()) throw std::runtime_error("Spectis: no spectrum to save");
    // The peak is the first largest value, kept in max_wart with its wavelength in max_dlugosc.
    const auto it = std::max_element(SPD_values.begin(), SPD_values.end());
    max_wart = *it;
    max_dlugosc = SPD_wavelengths[static_cast<std::size_t>(it - SPD_values.begin())];
    // The file is truncated and opened in binary mode, so the CRLF line ends are kept as written;
    // a failed open also fails the final flush and throws.
    std::ofstream out(nazwa_pliku + ".csv", std::ios::binary | std::ios::trunc);
    out << "dlugosc;pomiar\r\n";
    for (std::size_t i = 0; i < SPD_values.size(); ++i)
        out << shortest_decimal(SPD_wavelengths[i]) << ';' << (clamped_[i] ? "0" : shortest_decimal(SPD_values[i]))
            << "\r\n";
    if (!out.flush()) throw std::runtime_error("Spectis: cannot write " + nazwa_pliku + ".csv");
}

}  // namespace q58::colorimetry
