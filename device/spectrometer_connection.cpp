// Finding the device, connecting over USB or TCP, the set-up commands, and the keep-alive.
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "device/socket_io.hpp"
#include "device/spectrometer_driver.hpp"
#include "foundations/platform/error_hooks.hpp"

namespace q58::device {

namespace {

// The address of the Wi-Fi module's own access point, used when the installation names none.
constexpr const char* kAccessPointAddress = "192.168.4.1";

// The first connection to a device, or to another one, sets this integration time.
constexpr int kFirstConnectTimeUs = 40000;
// A freshly opened USB port settles this long before the first command.
constexpr std::chrono::milliseconds kSettleAfterOpen{200};
// The first-connect set-up pauses this long before reading the EEPROM polynomial.
constexpr std::chrono::milliseconds kPauseBeforeEepromCompare{100};
// Reads of the serial number before the known one is kept.
constexpr int kSerialNumberAttempts = 5;
// Unanswered keep-alive queries in a row that a link survives; the next one drops it.
constexpr int kUnansweredQueriesAllowed = 3;
// The keep-alive's cycle; without the Wi-Fi edition a failed attempt pauses kRetryPause.
constexpr std::chrono::seconds kKeepAlivePeriod{2};
constexpr std::chrono::seconds kRetryPause{1};
// Connect off waits this long for the keep-alive thread to end before it parks it.
constexpr std::chrono::seconds kKeepAliveEndWait{2};

}  // namespace

// Marks the set-up of a connection for its length: the link counts as connected for the set-up's
// commands, but nobody else may take it for a working device until the device has answered.
class spectrometr_new::SettingUp {
public:
    explicit SettingUp(spectrometr_new& driver) : driver_(driver) { driver_.set(driver_.session_.setting_up, true); }
    ~SettingUp() {
        std::lock_guard lock(driver_.state_mutex_);
        // A set-up that failed leaves no moment in which the link passes for a working one.
        if (std::uncaught_exceptions() > exceptions_) driver_.session_.czy_connected = false;
        driver_.session_.setting_up = false;
    }
    SettingUp(const SettingUp&) = delete;
    SettingUp& operator=(const SettingUp&) = delete;

private:
    spectrometr_new& driver_;
    int exceptions_ = std::uncaught_exceptions();
};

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
        a.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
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
    if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        a.host = text.substr(0, colon);
        try {
            std::size_t used = 0;
            a.port = std::stoi(text.substr(colon + 1), &used);
            if (used != text.size() - colon - 1) return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    } else {
        a.host = text;  // a host name, an IPv4 address or a bare IPv6 address
    }
    if (a.host.empty() || a.port <= 0 || a.port > 65535) return std::nullopt;
    return a;
}

DeviceAddress default_device_address(const std::filesystem::path& data_folder) {
    if (const char* env = std::getenv("Q58_SPECTROMETER_ADDRESS")) {
        if (auto a = parse_device_address(env)) return *a;
        spdlog::warn("Q58_SPECTROMETER_ADDRESS '{}' is not an address; ignored", env);
    }
    std::ifstream in(data_folder / "files" / "libs" / "ip_adress.txt", std::ios::binary);
    std::string line;
    if (in && std::getline(in, line)) {
        if (auto a = parse_device_address(line)) return *a;
    }
    return {kAccessPointAddress, kDefaultTcpPort};
}

void spectrometr_new::replace_link_locked(std::shared_ptr<Link> link) {
    auto& ser = session_.ser;
    if (ser && ser != link) {
        try {
            ser->close();
        } catch (const std::exception&) {
        }
    }
    ser = std::move(link);
}

void spectrometr_new::drop_link_locked() {
    replace_link_locked(nullptr);
    set_czy_connected(false);
}

void spectrometr_new::set_link(std::shared_ptr<Link> link) {
    std::lock_guard lock(_lock);
    replace_link_locked(std::move(link));
}

std::shared_ptr<Link> spectrometr_new::link() const {
    std::lock_guard lock(_lock);
    return session_.ser;
}

spectrometr_new::LinkLease::LinkLease(spectrometr_new& driver)
    : driver_(driver), lock_(driver._lock), previous_busy_(driver.raise_busy()), link_(driver.session_.ser) {}

spectrometr_new::LinkLease::~LinkLease() { driver_.set_czy_trwa_pomiar(previous_busy_); }

spectrometr_new::LinkLease spectrometr_new::lend_link() { return LinkLease(*this); }

void spectrometr_new::check_spectrometr_plug_in() {
    bool found = false;
    try {
        for (const auto& p : ports_->comports()) found = found || is_spectrometer_entry(p);
    } catch (const std::exception& e) {
        spdlog::warn("Listing serial ports failed: {}", e.what());
    }
    set(session_.czy_plug_in, found);
}

void spectrometr_new::connect() {
    std::lock_guard attempt(connect_mutex_);
    connect_ser();
    {
        std::lock_guard lock(state_mutex_);
        if (session_.czy_connected && !session_.czy_cnnected_by_wifi) return;
    }
    if (czy_wifi_version()) {
        connect_wifi();
    } else {
        clock_->sleep_for(kRetryPause);
    }
}

// Offsets, channel and integration time on every connection; on the first one (or a new device)
// the channel is channel 2 and the time 40000 us, and over USB the EEPROM's channel-2
// polynomial is compared.
//
// A reconnection sends the channel and the integration time in force again: a device that was
// power-cycled behind its link is back at its own defaults, and a frame it integrated for its
// default time would be taken for one of the time the driver holds. The device's time is then
// read back: a set-up whose time the device does not hold is no connection. A device that does
// not answer the channel command is not connected either: it was opened, but it is silent.
void spectrometr_new::connection_setup(bool compare_eeprom) {
    const bool first = czy_first_connect();
    const double in_force = send_settings(first, compare_eeprom);
    // Only a set-up the device completed ends the first one: a failed one is made whole again.
    if (first) set_czy_first_connect(false);
    note_connection(first, in_force);
}

void spectrometr_new::note_connection(bool first, double time_us) {
    std::lock_guard lock(state_mutex_);
    ++session_.connections;
    session_.last_connection_first = first;
    session_.set_up_time_us = time_us;
}

double spectrometr_new::send_settings(bool first, bool compare_eeprom) {
    change_offset_B(0);
    change_offset_A(0);
    const Channel channel = first ? Channel::Two : kanal();
    if (!set_measure_channel(channel))
        throw LinkError(std::string("the spectrometer did not answer the command for ") + channel_name(channel));
    if (first) {
        change_TIME_1(kFirstConnectTimeUs);
        change_TIME_2(kFirstConnectTimeUs);
        if (compare_eeprom) {
            set_time_2(kFirstConnectTimeUs);
            clock_->sleep_for(kPauseBeforeEepromCompare);
            const auto eeprom = odczyt_wsp_2_do_eproom();
            set_czy_zgodnosc_wsp_kalibracyjnych(polynomials_match(eeprom, calibration_2().wsp_kali));
        }
    }
    // The device has one integration time: channel 1's when it measures channel 1, channel 2's
    // otherwise (the both-channel measurements keep the two equal).
    const double in_force = exposure(channel == Channel::One ? 1 : 2);
    // The first set-up has just sent it; any other sends it again.
    if (!first && !change_time(in_force))
        throw LinkError("the spectrometer did not answer the command for its integration time");
    const auto held = read_time_code();
    if (!held) throw LinkError("the spectrometer did not report its integration time");
    if (*held != time_to_code(in_force))
        throw LinkError("the spectrometer integrates for " + std::to_string(code_to_time(*held)) + " us where " +
                        std::to_string(std::llround(in_force)) + " us was sent");
    return in_force;
}

// A held link whose set-up failed answers again: its device gets the settings in force before
// it counts as connected (it may have been reset meanwhile). The first-connect set-up, when one
// is still due, waits for the next connection.
void spectrometr_new::revive_held_link() {
    try {
        SettingUp setting_up(*this);
        set_czy_connected(true);  // for the set-up's commands
        note_connection(false, send_settings(false, false));
    } catch (const std::exception& e) {
        spdlog::warn("The spectrometer answers again but did not take its settings: {}", e.what());
    }
}

void spectrometr_new::connect_ser() {
    std::vector<PortInfo> ports;
    set(session_.czy_jest_port_serial, false);
    try {
        ports = ports_->comports();
    } catch (const std::exception& e) {
        spdlog::warn("Listing serial ports failed: {}", e.what());
        set_czy_connected(false);
        return;
    }
    for (const auto& entry : ports) {
        if (!is_spectrometer_entry(entry) || czy_connected()) continue;
        try {
            // The whole set-up is one command sequence: the link is ours from opening it to the
            // last set-up command, so a live loop or a measurement started as soon as the
            // connected flag shows waits for it instead of slipping its commands in between.
            std::lock_guard setup(_lock);
            Busy busy(*this);
            {
                auto link = open_serial_(entry);
                replace_link_locked(link);
                set(session_.czy_jest_port_serial, true);
                if (link->is_open()) link->close();
                link->open();
            }
            clock_->sleep_for(kSettleAfterOpen);
            SettingUp setting_up(*this);
            {
                std::lock_guard lock(state_mutex_);
                session_.czy_connected = true;
                session_.czy_cnnected_by_wifi = false;
            }
            off_wifi_mode();
            read_nazwa_i_seria();
            std::string number;
            for (int attempt = 0; attempt < kSerialNumberAttempts && number.empty(); ++attempt) {
                try {
                    number = read_serial_number();
                } catch (const std::exception&) {
                    number.clear();
                }
            }
            {
                // A different device gets the full set-up.
                std::lock_guard lock(state_mutex_);
                if (number.empty()) number = session_.SERIAL_NUMBER;
                if (number != session_.SERIAL_NUMBER) {
                    session_.czy_first_connect = true;
                    session_.SERIAL_NUMBER = number;
                }
            }
            connection_setup(true);
            spdlog::info("Spectrometer connected on {}, measuring {}", entry.device, channel_name(kanal()));
        } catch (const std::exception& e) {
            spdlog::warn("USB connection on {} failed: {}", entry.device, e.what());
            set_czy_connected(false);
        }
    }
}

void spectrometr_new::connect_wifi() {
    set(session_.czy_cnnected_by_wifi, false);
    try {
        // One command sequence from opening the link to the last set-up command (as over USB).
        std::lock_guard setup(_lock);
        Busy busy(*this);
        {
            auto link = std::make_shared<SocketIO>(host(), port(), tcp_timeout_);
            replace_link_locked(link);
            link->open();
        }
        SettingUp setting_up(*this);
        {
            std::lock_guard lock(state_mutex_);
            session_.czy_connected = true;
            session_.czy_cnnected_by_wifi = true;
        }
        read_nazwa_i_seria();
        set(session_.SERIAL_NUMBER, read_serial_number());
        connection_setup(false);
        spdlog::info("Spectrometer connected over Wi-Fi at {}:{}, measuring {}", host(), port(), channel_name(kanal()));
    } catch (const std::exception& e) {
        spdlog::info("Wi-Fi connection to {}:{} failed: {}", host(), port(), e.what());
        std::lock_guard lock(_lock);
        replace_link_locked(nullptr);
        std::lock_guard state(state_mutex_);
        session_.czy_connected = false;
        session_.czy_cnnected_by_wifi = false;
    }
}

void spectrometr_new::disconnect() {
    if (!czy_connected()) return;
    std::lock_guard lock(_lock);
    if (session_.ser) {
        try {
            session_.ser->close();
        } catch (const std::exception&) {
        }
    }
    std::lock_guard state(state_mutex_);
    session_.czy_connected = false;
    session_.czy_cnnected_by_wifi = false;
}

void spectrometr_new::keep_alive_cycle(int& unanswered) {
    if (!link()) connect();
    {
        std::lock_guard lock(_lock);
        auto& ser = session_.ser;
        bool open = false;
        try {
            open = ser && ser->is_open();
        } catch (const std::exception&) {
            open = false;
        }
        if (open) {
            if (!czy_trwa_pomiar()) {
                try {
                    resync_if_needed(*ser);
                    discard_pending(*ser);
                    ser->write(cmd::kKeepAlive);
                    // Any line shows the device is there; only its own reply completes the query.
                    bool heard = false;
                    own_reply(*ser, 'i', &heard);
                    if (heard) {
                        unanswered = 0;
                        if (!czy_connected()) revive_held_link();
                    } else if (++unanswered > kUnansweredQueriesAllowed) {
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
            drop_link_locked();
        }
    }
    check_spectrometr_plug_in();
    bool usb_takes_over;
    {
        std::lock_guard lock(state_mutex_);
        usb_takes_over = session_.czy_plug_in && session_.czy_cnnected_by_wifi;
    }
    if (usb_takes_over) {
        // Drop the TCP link; the next cycle connects over USB.
        std::lock_guard lock(_lock);
        replace_link_locked(nullptr);
        std::lock_guard state(state_mutex_);
        session_.czy_connected = false;
        session_.czy_cnnected_by_wifi = false;
        unanswered = 0;
    }
}

void spectrometr_new::check_loop(std::stop_token stop) {
    int unanswered = 0;
    while (!stop.stop_requested()) {
        keep_alive_cycle(unanswered);
        if (!czy_loop()) break;
        if (!clock_->sleep_for(kKeepAlivePeriod, stop)) break;
    }
}

void spectrometr_new::start() { start_ping_thread(); }

void spectrometr_new::start_in_background() { start_keep_alive_thread(); }

void spectrometr_new::start_ping_thread() {
    connect();
    start_keep_alive_thread();
}

void spectrometr_new::start_keep_alive_thread() {
    std::lock_guard lock(keep_alive_.thread_mutex);
    // Reap a thread parked by the last Connect off: it was asked to stop then, so it ends after
    // the cycle it was in (at most one connection attempt, which connect() above waited for).
    if (keep_alive_.parked.joinable()) keep_alive_.parked.join();
    if (keep_alive_._ping_thread.joinable()) {
        keep_alive_._ping_thread.request_stop();
        keep_alive_.parked = std::move(keep_alive_._ping_thread);
    }
    int generation;
    {
        std::lock_guard state(state_mutex_);
        keep_alive_.czy_loop = true;
        keep_alive_.running = true;
        generation = ++keep_alive_.generation;
    }
    keep_alive_._ping_thread = std::jthread([this, generation](std::stop_token stop) {
        foundations::guarded("spectrometer keep-alive", [this](std::stop_token st) { check_loop(st); })(stop);
        {
            std::lock_guard state(state_mutex_);
            // A thread replaced before it ended does not speak for its successor.
            if (generation == keep_alive_.generation) keep_alive_.running = false;
        }
        keep_alive_.ended.notify_all();
    });
}

void spectrometr_new::end_ping_thread() {
    disconnect();
    {
        std::lock_guard lock(keep_alive_.thread_mutex);
        set(keep_alive_.czy_loop, false);
        auto& thread = keep_alive_._ping_thread;
        if (thread.joinable()) {
            thread.request_stop();
            bool ended;
            {
                std::unique_lock state(state_mutex_);
                ended = keep_alive_.ended.wait_for(state, kKeepAliveEndWait, [this] { return !keep_alive_.running; });
            }
            if (ended) {
                thread.join();
            } else {
                // Still in a connection attempt: it ends on its own stop request; the next start
                // or the destructor joins it.
                if (keep_alive_.parked.joinable()) keep_alive_.parked.join();
                keep_alive_.parked = std::move(thread);
            }
        }
    }
    // A connection attempt of the keep-alive that was under way may have connected after the
    // first disconnect: the Connect button's off leaves no link open.
    disconnect();
}

}  // namespace q58::device
