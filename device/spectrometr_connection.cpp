// Finding the device, connecting over USB or TCP, the set-up commands, and the keep-alive.
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>

#include "device/socket_io.hpp"
#include "device/spectrometr_new.hpp"
#include "foundations/platform/error_hooks.hpp"

namespace q58::device {

namespace {

// The address of the Wi-Fi module's own access point, used when the installation names none.
constexpr const char* kAccessPointAddress = "192.168.4.1";

}  // namespace

std::optional<DeviceAddress> parse_device_address(const std::string& raw) {
    std::string text;
    for (const char c : raw) {
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') text += c;
    }
    if (text.empty()) return std::nullopt;
    DeviceAddress a;
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) return std::nullopt;
        // The host is the text between the brackets: "[::1]:8080" gives "::1" with port 8080, and
        // "[::1]" alone keeps the default port.
        a.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            // Anything after ']' other than ":port" rejects the whole text.
            if (text[close + 1] != ':') return std::nullopt;
            try {
                a.port = std::stoi(text.substr(close + 2));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        return a;
    }
    const auto colon = text.find(':');
    // There is exactly one colon, so the text is "host:port"; a second colon sends it to the
    // bare-host branch below.
    if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        a.host = text.substr(0, colon);
        try {
            std::size_t used = 0;
            a.port = std::stoi(text.substr(colon + 1), &used);
            // The whole port text must be consumed as a number: "dev:23x" uses 2 of 3 characters
            // and is rejected.
            if (used != text.size() - colon - 1) return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    } else {
        a.host = text;  // a host name, an IPv4 address or a bare IPv6 address
    }
    // For the one-colon and bare forms, "dev:0" and "dev:70000" fail here, as does ":23" with its
    // empty host.
    if (a.host.empty() || a.port <= 0 || a.port > 65535) return std::nullopt;
    return a;
}

// Sources are tried in order, and one that does not parse falls through to the next: the
// environment variable, then the file's first line, then the access-point address on the default
// TCP port.
DeviceAddress default_device_address(const std::filesystem::path& data_folder) {
    if (const char* env = std::getenv("Q58_SPECTROMETER_ADDRESS")) {
        if (auto a = parse_device_address(env)) return *a;
        spdlog::warn("Q58_SPECTROMETER_ADDRESS '{}' is not an address; ignored", env);
    }
    // The file is opened in binary mode, so a CR from CRLF endings stays in the line;
    // parse_device_address strips it.
    std::ifstream in(data_folder / "files" / "libs" / "ip_adress.txt", std::ios::binary);
    std::string line;
    // Only the first line is read; a missing or empty file falls through to the default.
    if (in && std::getline(in, line)) {
        if (auto a = parse_device_address(line)) return *a;
    }
    return {kAccessPointAddress, kDefaultTcpPort};
}

// host, port and the identity strings are guarded by text_mutex_, not _lock, so they can be read
// while a command exchange holds _lock; each getter returns a copy.
std::string spectrometr_new::host() const {
    std::lock_guard lock(text_mutex_);
    return host_;
}
int spectrometr_new::port() const {
    std::lock_guard lock(text_mutex_);
    return port_;
}
void spectrometr_new::set_host(const std::string& host) {
    std::lock_guard lock(text_mutex_);
    host_ = host;
}
void spectrometr_new::set_port(int port) {
    std::lock_guard lock(text_mutex_);
    port_ = port;
}
std::string spectrometr_new::SERIAL_NUMBER() const {
    std::lock_guard lock(text_mutex_);
    return serial_number_;
}
std::string spectrometr_new::seria_i_nazwa() const {
    std::lock_guard lock(text_mutex_);
    return seria_i_nazwa_;
}

// The caller holds _lock. The old link is closed unless the same object is being reinstalled, so
// set_link with the current link leaves it open. Close errors are swallowed, so the replacement
// always happens.
void spectrometr_new::replace_link_locked(std::shared_ptr<Link> link) {
    if (ser && ser != link) {
        try {
            ser->close();
        } catch (const std::exception&) {
        }
    }
    ser = std::move(link);
}

// Leaves no link, so the next keep_alive_cycle sees ser empty and calls connect().
void spectrometr_new::drop_link_locked() {
    replace_link_locked(nullptr);
    czy_connected = false;
}

void spectrometr_new::set_link(std::shared_ptr<Link> link) {
    std::lock_guard lock(_lock);
    replace_link_locked(std::move(link));
}

std::shared_ptr<Link> spectrometr_new::link() const {
    std::lock_guard lock(_lock);
    return ser;
}

// A failure to list the ports counts as not plugged in.
void spectrometr_new::check_spectrometr_plug_in() {
    bool found = false;
    try {
        for (const auto& p : ports_->comports()) found = found || is_spectrometer_entry(p);
    } catch (const std::exception& e) {
        spdlog::warn("Listing serial ports failed: {}", e.what());
    }
    czy_plug_in = found;
}

// connect_mutex_ runs one attempt at a time across the keep-alive thread and direct callers. USB
// is tried first. Wi-Fi follows when USB did not connect or the current connection is TCP, and
// only if czy_wifi_version is set; otherwise the call just pauses one second on the injected
// clock.
void spectrometr_new::connect() {
    std::lock_guard attempt(connect_mutex_);
    connect_ser();
    if (czy_connected && !czy_cnnected_by_wifi) return;
    if (czy_wifi_version) {
        connect_wifi();
    } else {
        clock_->sleep_for(std::chrono::seconds(1));
    }
}

// Offsets and channel on every connection; on the first one (or a new device) also the
// integration time and, over USB, the comparison of the EEPROM's channel-2 polynomial.
void spectrometr_new::connection_setup(bool compare_eeprom) {
    // Both offsets are zeroed and channel B is selected on every connection.
    change_offset_B(0);
    change_offset_A(0);
    set_measure_channel_B_single();
    // czy_first_connect starts true and connect_ser sets it again when a different serial number
    // answers, so the set-up below runs once per device.
    if (!czy_first_connect) return;
    change_TIME_1(40000);
    change_TIME_2(40000);
    if (compare_eeprom) {
        time_2 = 40000;
        clock_->sleep_for(std::chrono::milliseconds(100));
        const auto eeprom = odczyt_wsp_2_do_eproom();
        // polynomials_match throws std::invalid_argument when the loaded channel-2 polynomial does
        // not hold six values; under connect_ser that exception ends in its catch, as a failed USB
        // connection.
        czy_zgodnosc_wsp_kalibracyjnych = polynomials_match(eeprom, calibration_2().wsp_kali);
    }
    // The flag is cleared only after the set-up finishes, so a throw above leaves it set and the
    // next connection repeats the set-up.
    czy_first_connect = false;
}

// Matching ports are tried in listing order. Once czy_connected is true, the remaining ports are
// skipped, and so is every port when it is already true on entry.
void spectrometr_new::connect_ser() {
    std::vector<PortInfo> ports;
    // This flag records that a matching port was opened into the link during this call, even if
    // the connection fails later.
    czy_jest_port_serial = false;
    try {
        ports = ports_->comports();
    } catch (const std::exception& e) {
        spdlog::warn("Listing serial ports failed: {}", e.what());
        czy_connected = false;
        return;
    }
    for (const auto& entry : ports) {
        if (!is_spectrometer_entry(entry) || czy_connected) continue;
        try {
            {
                // The link is installed and opened under _lock. The pause and the commands below
                // run after the lock is released, and each exchange takes _lock itself.
                std::lock_guard lock(_lock);
                auto link = open_serial_(entry);
                replace_link_locked(link);
                czy_jest_port_serial = true;
                // An opener may return a port that is already open; closing it first makes open()
                // start from a closed port.
                if (link->is_open()) link->close();
                link->open();
            }
            clock_->sleep_for(std::chrono::milliseconds(200));
            czy_connected = true;
            czy_cnnected_by_wifi = false;
            off_wifi_mode();
            read_nazwa_i_seria();
            std::string number;
            // The serial number is asked for up to five times; an exception or an empty reply
            // counts as a failed try.
            for (int attempt = 0; attempt < 5 && number.empty(); ++attempt) {
                try {
                    number = read_serial_number();
                } catch (const std::exception&) {
                    number.clear();
                }
            }
            {
                std::lock_guard lock(text_mutex_);
                // An empty answer keeps the stored number, so it does not count as a new device. A
                // different number marks a first connection, so connection_setup sets the
                // integration times and compares the EEPROM.
                if (number.empty()) number = serial_number_;
                if (number != serial_number_) {
                    czy_first_connect = true;
                    serial_number_ = number;
                }
            }
            connection_setup(true);
            spdlog::info("Spectrometer connected on {}", entry.device);
        } catch (const std::exception& e) {
            spdlog::warn("USB connection on {} failed: {}", entry.device, e.what());
            czy_connected = false;
        }
    }
}

// Unlike USB, the number read here always replaces the stored one, and connection_setup runs
// without the EEPROM comparison. The integration times are therefore set only while
// czy_first_connect is still true.
void spectrometr_new::connect_wifi() {
    czy_cnnected_by_wifi = false;
    try {
        {
            std::lock_guard lock(_lock);
            auto link = std::make_shared<SocketIO>(host(), port(), tcp_timeout_);
            replace_link_locked(link);
            link->open();
        }
        czy_connected = true;
        czy_cnnected_by_wifi = true;
        read_nazwa_i_seria();
        const std::string number = read_serial_number();
        {
            std::lock_guard lock(text_mutex_);
            serial_number_ = number;
        }
        connection_setup(false);
        spdlog::info("Spectrometer connected over Wi-Fi at {}:{}", host(), port());
    } catch (const std::exception& e) {
        spdlog::info("Wi-Fi connection to {}:{} failed: {}", host(), port(), e.what());
        std::lock_guard lock(_lock);
        czy_connected = false;
        replace_link_locked(nullptr);
        czy_cnnected_by_wifi = false;
    }
}

// The link is closed but stays installed in ser; the next keep_alive_cycle finds it not open and
// drops it. When czy_connected is already false, nothing is touched.
void spectrometr_new::disconnect() {
    if (!czy_connected) return;
    std::lock_guard lock(_lock);
    if (ser) {
        try {
            ser->close();
        } catch (const std::exception&) {
        }
    }
    czy_connected = false;
    czy_cnnected_by_wifi = false;
}

// Each pass reconnects when there is no link, probes an open link, drops a closed one, and then
// lets USB take over from Wi-Fi. The probe is skipped while czy_trwa_pomiar is set, so a running
// command's replies are not read here.
void spectrometr_new::keep_alive_cycle(int& unanswered) {
    bool has_link;
    {
        std::lock_guard lock(_lock);
        has_link = ser != nullptr;
    }
    if (!has_link) connect();
    {
        std::lock_guard lock(_lock);
        bool open = false;
        try {
            // If is_open throws, the link counts as closed.
            open = ser && ser->is_open();
        } catch (const std::exception&) {
            open = false;
        }
        if (open) {
            if (!czy_trwa_pomiar) {
                try {
                    // Pending input is discarded first, so the line read is the reply to this
                    // query.
                    discard_pending(*ser);
                    ser->write(cmd::kKeepAlive);
                    const std::string line = ser->readline();
                    if (!line.empty()) {
                        czy_connected = true;
                        unanswered = 0;
                    } else if (++unanswered > 3) {
                        spdlog::warn("Spectrometer silent; link dropped");
                        drop_link_locked();
                        unanswered = 0;
                    }
                } catch (const std::exception& e) {
                    spdlog::warn("Keep-alive query failed: {}", e.what());
                    drop_link_locked();
                    unanswered = 0;
                }
            }
        } else {
            // A link that exists but is not open is removed and czy_connected is cleared, so the
            // next cycle reconnects.
            drop_link_locked();
        }
    }
    check_spectrometr_plug_in();
    if (czy_plug_in && czy_cnnected_by_wifi) {
        // USB takes over: drop the TCP link; the next cycle connects over USB.
        std::lock_guard lock(_lock);
        czy_connected = false;
        czy_cnnected_by_wifi = false;
        replace_link_locked(nullptr);
        unanswered = 0;
    }
}

// keep_alive_cycle repeats every two seconds. The loop ends on a stop request, when czy_loop is
// cleared, or when the clock's stoppable sleep returns false.
void spectrometr_new::check_loop(std::stop_token stop) {
    // The count lives in this thread's frame, so it persists across cycles and a new keep-alive
    // thread starts at zero.
    int unanswered = 0;
    while (!stop.stop_requested()) {
        keep_alive_cycle(unanswered);
        if (!czy_loop) break;
        if (!clock_->sleep_for(std::chrono::seconds(2), stop)) break;
    }
}

// The first connection is made on the caller's thread, before the keep-alive thread starts.
void spectrometr_new::start_ping_thread() {
    connect();
    start_keep_alive_thread();
}

// A running thread is asked to stop and moved to retired_threads_ instead of being joined, so this
// call does not wait for it; a jthread joins when it is destroyed.
void spectrometr_new::start_keep_alive_thread() {
    std::lock_guard lock(thread_mutex_);
    czy_loop = true;
    if (_ping_thread.joinable()) {
        _ping_thread.request_stop();
        retired_threads_.push_back(std::move(_ping_thread));
    }
    ping_running_ = true;
    // The generation number ties ping_running_ to the newest thread. If thread 1 is replaced by
    // thread 2 and ends later, it sees 1 != 2 and leaves ping_running_ true for thread 2.
    const int generation = ++ping_generation_;
    _ping_thread = std::jthread([this, generation](std::stop_token stop) {
        foundations::guarded("spectrometer keep-alive", [this](std::stop_token st) { check_loop(st); })(stop);
        {
            std::lock_guard l(thread_mutex_);
            // A thread replaced before it ended does not speak for its successor.
            if (generation == ping_generation_) ping_running_ = false;
        }
        // This wakes end_ping_thread's bounded wait.
        ping_ended_.notify_all();
    });
}

// czy_loop is cleared under thread_mutex_, so check_loop leaves after its current cycle. The wait
// for the thread's end lasts at most two seconds, and the thread is then retired without a join
// either way.
void spectrometr_new::end_ping_thread() {
    disconnect();
    std::unique_lock lock(thread_mutex_);
    czy_loop = false;
    if (!_ping_thread.joinable()) return;
    _ping_thread.request_stop();
    ping_ended_.wait_for(lock, std::chrono::seconds(2), [this] { return !ping_running_.load(); });
    retired_threads_.push_back(std::move(_ping_thread));
    lock.unlock();
    // A connection attempt of the keep-alive that was under way may have connected after the
    // first disconnect: the Connect button's off leaves no link open.
    disconnect();
}

}  // namespace q58::device
