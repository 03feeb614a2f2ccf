#pragma once
// The spectrometer driver: the only path to the two-channel array spectrometer. It owns the
// link (USB serial or TCP to the device's Wi-Fi module), keeps it alive from its own thread,
// sends every command of the device's line protocol and holds the channels' calibration.
//
// Threads: every command exchange (discard pending input, write, read the reply) holds
// `_lock`; the link is installed, closed and replaced only under it. Commands keep the busy
// flag `czy_trwa_pomiar` set for their whole length; the keep-alive stays silent while it is
// set. `_lock` is re-entrant so that a caller holding it (the live loop) can issue commands.
#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "device/calibration_files.hpp"
#include "device/clock.hpp"
#include "device/exposure.hpp"
#include "device/link.hpp"
#include "device/processing.hpp"
#include "device/protocol.hpp"
#include "device/serial_link.hpp"

namespace q58::device {

enum class Channel { One, Two, Both };
// "Channel 1", "Channel 2", "Both".
const char* channel_name(Channel c);

inline constexpr int kDefaultTcpPort = 23;

struct DeviceAddress {
    std::string host;
    int port = kDefaultTcpPort;
};

// "host", "host:port", "[v6]:port" or a bare IPv6 address; nullopt for an empty text.
std::optional<DeviceAddress> parse_device_address(const std::string& text);

// The installation's device address: $Q58_SPECTROMETER_ADDRESS when set (pointing the program
// at an emulator), else the first line of files/libs/ip_adress.txt under the data folder, else
// the Wi-Fi module's own access-point address.
DeviceAddress default_device_address(const std::filesystem::path& data_folder);

// An EEPROM area could not be written whole: the link failed part-way.
class EepromError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One channel's calibration. Readers take a copy; writers replace it whole.
struct ChannelCalibration {
    std::vector<double> wsp_kali;              // wavelength polynomial A..F, or empty
    std::vector<double> tablica_dlugosci;      // wavelength of pixels 1..288
    std::string sensor;                        // SENSOR_1 / SENSOR_2
    double wsp_a = 0.0;                        // dark counts per µs
    double wsp_b = 0.0;                        // dark counts
    double wsp_szumu = 1.04;                   // dark multiplier
    std::vector<double> tablica_kalibracyjna;  // 500 factors for 350..849 nm
    double t_probkowania_kalibracyjny = 0.0;   // their reference integration time in µs
};

// Pixel wavelengths from a six-coefficient polynomial; the default grid of a channel (1 or 2)
// without one.
std::vector<double> pixel_wavelengths(const std::vector<double>& polynomial);
std::vector<double> default_pixel_wavelengths(int channel);

// True when the EEPROM's polynomial e matches f: |e_i - f_i| <= 1e-8 + 1e-5·|f_i| for all six;
// NaN never matches. Throws std::invalid_argument when f does not hold six values.
bool polynomials_match(const std::vector<double>& eeprom, const std::vector<double>& loaded);

// Loads a calibration record file; nullopt when it cannot be used (missing, no table, a row
// that does not decrypt or parse). Set by the data-file container's owner.
using RecordLoader = std::function<std::optional<DeviceCalibrationRecord>(const std::filesystem::path&)>;

struct DriverOptions {
    std::filesystem::path data_folder;             // empty: the main window's local data folder
    std::optional<DeviceAddress> default_address;  // empty: default_device_address(data_folder)
    std::shared_ptr<Clock> clock;                  // empty: the steady clock
    std::shared_ptr<PortEnumerator> ports;         // empty: the machine's serial ports
    SerialOpener open_serial;                      // empty: open_serial_link
    RecordLoader load_record;                      // empty: the encrypted data-file reader
    double tcp_timeout = 0.6;                      // seconds
    bool start = true;                             // connect and start the keep-alive on construction
};

class spectrometr_new {
public:
    explicit spectrometr_new(DriverOptions options = {});
    ~spectrometr_new();
    spectrometr_new(const spectrometr_new&) = delete;
    spectrometr_new& operator=(const spectrometr_new&) = delete;

    // ---- command protocol ----
    std::string read_nazwa_i_seria();
    std::string read_serial_number();
    void set_measure_channel_A_single();
    void set_measure_channel_B_single();
    void set_measure_channel_AB_single();
    void change_offset_A(unsigned offset);
    void change_offset_B(unsigned offset);
    bool change_time(double t);
    void change_TIME_1(int t);
    void change_TIME_2(int t);
    int get_time();
    int get_TIME_2();
    bool wyzol_pomiar_dla_ustalonego_trybu();
    bool wyzol_pomiar_dla_ustalonego_trybu_dla_loop();  // caller holds _lock
    RawFrame read_channel_A();
    RawFrame read_channel_B();
    RawFrame read_channel_B_dla_loop();  // caller holds _lock
    std::string read_infor_eproomm(unsigned address);
    void write_to_eproom(unsigned address, int value_0_255);
    void off_wifi_mode();

    // ---- link, connection and keep-alive ----
    void check_spectrometr_plug_in();
    void connect();
    void connect_ser();
    void connect_wifi();
    void disconnect();
    void start_ping_thread();
    void end_ping_thread();
    // One keep-alive cycle; `unanswered` is the count of unanswered queries in a row.
    void keep_alive_cycle(int& unanswered);
    // Installs a link object (tests, the Wi-Fi window's lent link), closing the one it replaces.
    void set_link(std::shared_ptr<Link> link);
    std::shared_ptr<Link> link() const;
    bool keep_alive_running() const { return ping_running_.load(); }

    std::string host() const;
    int port() const;
    void set_host(const std::string& host);
    void set_port(int port);
    std::string SERIAL_NUMBER() const;
    std::string seria_i_nazwa() const;

    // ---- calibration ----
    ChannelCalibration calibration_1() const;
    ChannelCalibration calibration_2() const;
    void set_calibration_1(ChannelCalibration c);
    void set_calibration_2(ChannelCalibration c);
    void recalculate_tablica_dlugosci_1(const std::vector<double>& wsp_kali_1);
    void recalculate_tablica_dlugosci_2(const std::vector<double>& wsp_kali_2);
    const SensorTable& sensor_table() const { return sensor_table_; }
    CalibrationInfoList sepctrometr_info() const;
    std::filesystem::path calibration_folder() const { return main_math / "files" / "Calibration_data"; }

    void zapis_wsp_1_do_eproom();
    void zapis_wsp_2_do_eproom();
    void zapis_dark_1_do_eproom();
    void zapis_dark_2_do_eproom();
    void zapis_wsp_wzorcowanie_1_do_eproom();
    void zapis_wsp_wzorcowanie_2_do_eproom();
    void zapis_wsp_wzorcowanie_2_do_eproom_dane(double t_probkowania,
                                                const std::vector<double>& tablica_kalibracyjna_2);
    std::vector<double> odczyt_wsp_2_do_eproom();
    // (a, b); nullopt when b is 0 or a value is not a finite number (an erased EEPROM).
    std::optional<std::pair<double, double>> odczyt_dark_2_do_eproom();
    // (reference time, 500 factors); nullopt when the time is 0 or a value is not finite.
    std::optional<std::pair<double, std::vector<double>>> odczyt_wsp_wzorcowanie_2_do_eproom();

    // ---- fields ----
    std::atomic<bool> czy_trwa_pomiar{false};
    std::atomic<Channel> kanal{Channel::Two};
    std::atomic<int> time_1{200};
    std::atomic<int> time_2{200};
    const int min_exprosure = kMinIntegrationUs;
    const int max_exporsure = kMaxIntegrationUs;
    const bool czy_new = true;
    mutable std::recursive_mutex _lock;

    std::atomic<bool> czy_wifi_version{true};
    std::atomic<bool> czy_connected{false};
    std::atomic<bool> czy_cnnected_by_wifi{false};
    std::atomic<bool> czy_plug_in{false};
    std::atomic<bool> czy_first_connect{true};
    std::atomic<bool> czy_zgodnosc_wsp_kalibracyjnych{true};
    std::atomic<bool> czy_loop{true};
    std::atomic<bool> czy_jest_port_serial{false};

    const std::filesystem::path main_math;
    static constexpr unsigned ADDRES_START_EPROOM_WSP1 = 21;
    static constexpr unsigned ADDRES_START_EPROOM_WSP2 = 45;
    static constexpr unsigned ADDRES_START_EPROOM_DARK1 = 69;
    static constexpr unsigned ADDRES_START_EPROOM_DARK2 = 77;
    static constexpr unsigned ADDRES_START_EPROOM_WZORCOWANIE1 = 85;
    static constexpr unsigned ADDRES_START_EPROOM_WZORCOWANIE2 = 2089;

    // The 1 nm grids of a CalibratedSpectrum: 350, 351, ... 849.
    const std::vector<double> tablica_dlugosci_1_co_1nm;
    const std::vector<double> tablica_dlugosci_2_co_1nm;

    // Processing switches (read by the processing chain).
    std::atomic<bool> czy_delete_dark{true};
    std::atomic<bool> czy_kalibracja{true};
    std::atomic<bool> czy_denosiing{true};
    std::atomic<bool> old_dark_method{true};

    Clock& clock() const { return *clock_; }

private:
    // Sets the busy flag for its lifetime and puts back the value it found.
    class Busy {
    public:
        explicit Busy(std::atomic<bool>& flag) : flag_(flag), previous_(flag.exchange(true)) {}
        ~Busy() { flag_.store(previous_); }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        std::atomic<bool>& flag_;
        bool previous_;
    };

    void start_keep_alive_thread();
    // The link, or LinkError when there is none. Caller holds _lock.
    Link& link_locked() const;
    void discard_pending(Link& link);
    std::string exchange_line(std::string_view command, bool reset_first, bool discard_first);
    bool answered_command(std::string_view command, bool discard_first);
    bool change_time_locked(double t);
    bool trigger_locked();
    RawFrame read_channel_locked(bool channel_b);
    void replace_link_locked(std::shared_ptr<Link> link);
    void drop_link_locked();
    void connection_setup(bool compare_eeprom);
    // Writes exactly `area_values` values; any other count is refused before the first byte.
    void write_area(unsigned start, const std::vector<double>& values, std::size_t area_values, const char* what);
    std::vector<double> read_area(unsigned start, std::size_t count, bool pause_each);
    void load_calibration();
    void check_loop(std::stop_token stop);

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<PortEnumerator> ports_;
    SerialOpener open_serial_;
    RecordLoader load_record_;
    double tcp_timeout_;

    std::shared_ptr<Link> ser;  // guarded by _lock
    mutable std::mutex text_mutex_;
    std::string host_;
    int port_ = kDefaultTcpPort;
    std::string serial_number_;
    std::string seria_i_nazwa_;

    std::mutex connect_mutex_;  // one connection attempt at a time

    mutable std::mutex calibration_mutex_;
    ChannelCalibration calibration_1_;
    ChannelCalibration calibration_2_;
    CalibrationInfoList info_;
    SensorTable sensor_table_;

    std::mutex thread_mutex_;
    std::condition_variable ping_ended_;
    std::atomic<bool> ping_running_{false};
    int ping_generation_ = 0;
    std::jthread _ping_thread;
    std::vector<std::jthread> retired_threads_;
    // ---- measurements and auto-exposure (device/measurements.cpp), live acquisition
    // (device/live.cpp) ----
public:
    void measure_1_short_bez_kalibracji();
    void measure_2_short_bez_kalibracji();
    void measure_1_short();
    void measure_2_short();
    void measure_both_short();
    void measure_1_auto_short();
    void measure_2_auto_short(int time_max = kMaxIntegrationUs);
    void measure_2_auto_short_LID(int time_max = kMaxIntegrationUs);
    void measure_both_auto_short();
    RawFrame measure_1_auto_short_bez_kalibracji();
    RawFrame measure_2_auto_short_bez_kalibracji();
    void measure_1_short_mulitiple(int N);
    void measure_2_short_mulitiple(int N, int time_max = kMaxIntegrationUs);
    void measure_2_short_mulitiple_LID(int N, int time_max = kMaxIntegrationUs);
    // The result slots: a raw frame (288 values) or a calibrated spectrum (500 values).
    std::vector<double> get_pomiar_1() const;
    std::vector<double> get_pomiar_2() const;
    std::vector<double> get_pomiar_2_usredniony() const;
    std::vector<double> delete_dark_2(const std::vector<double>& pomiar_2) const;
    std::vector<double> wzorcowanie_pomiaru_kanal_1(const std::vector<double>& pomiar, int time_1);
    std::vector<double> wzorcowanie_pomiaru_kanal_2(const std::vector<double>& pomiar, int time_2);

    void start_measure_2_loop();
    void start_measure_1_loop();
    void start_measure_both_loop();
    // Lowers `capture` and waits for the live thread to end.
    void stop_live();
    // The live thread runs (it ends by itself after an error of the processing chain).
    bool live_running() const { return live_running_; }
    void set_live_average_n(double n);
    void set_live_average_n(std::string_view n);
    int N_live() const;
    std::vector<double> update_live_average_2(const std::vector<double>& pomiar);

    std::atomic<bool> ret{false};
    std::atomic<bool> ret_mulitple{false};
    std::atomic<bool> czy_break{false};
    std::atomic<bool> czy_auto_time{true};
    std::atomic<bool> capture{false};

private:
    struct Look;
    ChannelConstants channel_constants(const ChannelCalibration& c) const;
    ChainSwitches chain_switches() const;
    // Channel 1 or 2 throughout.
    std::vector<double> chain(int channel, std::span<const double> frame, const ChainSteps& steps, double dark_t,
                              double cal_t);
    void store_slot(int channel, std::vector<double> values);
    RawFrame shot(int channel);
    Look raw_look(int channel, int shots);
    Look search(int channel, const SearchRule& rule, int shots, Look look);
    bool measure_1_auto_impl();
    bool measure_2_auto_impl(int time_max);
    bool measure_2_auto_LID_impl(int time_max);
    // A fixed-time spectrum at the channel's time; false when no frame came.
    bool fixed(int channel, const ChainSteps& steps);
    void measure_2_average(int N, int time_max, bool point);
    // A live loop's frame: when complete, its spectrum goes into the channel's slot. Returns the
    // reference maximum of the time adaptation.
    double live_publish(int channel, const RawFrame& frame, const ChainSteps& steps);
    void measure_2_loop_short(std::stop_token stop);
    void measure_1_loop_short(std::stop_token stop);
    void measure_both_loop_short(std::stop_token stop);
    void start_live(void (spectrometr_new::*loop)(std::stop_token), const char* name);

    mutable std::mutex slot_mutex_;
    std::vector<double> pomiar_1;
    std::vector<double> pomiar_2;
    std::vector<double> pomiar_2_usredniony;
    LiveAverage live_average_;
    std::mutex live_mutex_;
    std::atomic<bool> live_running_{false};
    // Last member: stopped and joined before anything it uses is torn down.
    std::jthread thread;
};

}  // namespace q58::device
