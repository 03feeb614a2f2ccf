#pragma once
// spectrometr_new, the spectrometer driver: the only path to the two-channel array spectrometer. It owns the
// link (USB serial or TCP to the device's Wi-Fi module), keeps it alive from its own thread,
// sends every command of the device's line protocol and holds the channels' calibration.
//
// Construction loads the calibration files and touches no device; `start` connects and starts
// the keep-alive, when the caller's start-up order wants it.
//
// State: the fields other parts of the program read and set (connection flags, busy flag,
// channel, times, completion flags, switches) live in four groups (link session, keep-alive,
// calibration store, acquisition) guarded by one short state lock. Each is read and set through
// an accessor of its own name, and `status()` copies them all at once, so the main window's tick
// reads a consistent picture without waiting for the device.
//
// Threads: every command exchange (drain after a missed reply, write, read its own reply)
// holds the exchange lock; the link is installed, closed and replaced only under it. Commands
// keep the busy flag `czy_trwa_pomiar` set for their whole length; the keep-alive stays silent
// while it is set.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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
#include "device/usb_backend.hpp"

namespace q58::device {

// A re-entrant mutex that knows how many threads wait for it: a thread that takes it again and
// again (the live loop) lets a waiting one go first without pausing when none waits.
class ExchangeMutex {
public:
    void lock() {
        waiting_.fetch_add(1);
        m_.lock();
        waiting_.fetch_sub(1);
    }
    bool try_lock() { return m_.try_lock(); }
    void unlock() { m_.unlock(); }
    // Threads blocked in lock() (or just past it) now.
    int waiting() const { return waiting_.load(); }

private:
    std::recursive_mutex m_;
    std::atomic<int> waiting_{0};
};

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

// An EEPROM area could not be written whole: the link failed part-way. `bytes_written` bytes
// from the area's start were sent before the failure (they stay written).
class EepromError : public std::runtime_error {
public:
    explicit EepromError(const std::string& what, std::size_t bytes_written = 0)
        : std::runtime_error(what), bytes_written(bytes_written) {}
    std::size_t bytes_written;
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
    SerialOpener open_serial;                      // empty: open_serial_link, or the USB transport's
    // The direct-USB transport: spectrometers that libusb finds are listed after the system's
    // ports as "USB:<vid>:<pid>:<serial>" and opened directly. Empty: on macOS only.
    std::optional<bool> usb_transport;
    std::function<std::shared_ptr<UsbBackend>()> usb_backend;  // empty: the process's libusb
    RecordLoader load_record;                      // empty: the encrypted data-file reader
    double tcp_timeout = 0.6;                      // seconds
};

// Everything the main window's tick and displays read of the driver, copied under one lock.
struct DriverStatus {
    // link session
    bool czy_connected = false;
    bool czy_cnnected_by_wifi = false;
    bool czy_plug_in = false;
    bool czy_first_connect = true;
    bool czy_zgodnosc_wsp_kalibracyjnych = true;
    bool czy_jest_port_serial = false;
    bool czy_wifi_version = true;
    std::string host;
    int port = kDefaultTcpPort;
    std::string SERIAL_NUMBER;
    std::string seria_i_nazwa;
    bool czy_trwa_pomiar = false;
    Channel kanal = Channel::Two;
    int time_1 = 200;
    int time_2 = 200;
    // Connections whose set-up the device answered, and whether the last one was a device's
    // first (channel 2 set) or a reconnection (the channel in force set again).
    std::uint64_t connections = 0;
    bool last_connection_first = true;
    // The integration time the last set-up left in force on the device (sent and read back), us.
    double set_up_time_us = 0.0;
    // A connection's set-up runs: czy_connected is set for its commands, the device not yet usable.
    bool setting_up = false;
    // keep-alive
    bool czy_loop = true;
    bool keep_alive_running = false;
    // calibration store
    std::string SENSOR_1;
    std::string SENSOR_2;
    // acquisition
    bool ret = false;
    bool ret_mulitple = false;
    bool czy_break = false;
    bool czy_auto_time = true;
    bool capture = false;
    bool live_running = false;
    int N_live = 1;
    bool czy_delete_dark = true;
    bool czy_kalibracja = true;
    bool czy_denosiing = true;
    bool old_dark_method = true;
};

// How a frame given to the chain was made: the spectra it averages, and the largest peak of the
// saturated frames among them (0: none was).
struct AveragedFrames {
    int spectra = 1;
    double saturated_peak = 0.0;
};

class spectrometr_new {
    class Busy;
    class SettingUp;

public:
    // Reads the sensor table, the calibration record and the calibration tables; connects to
    // nothing. A missing or malformed sensor or calibration table throws CalibrationFileError.
    explicit spectrometr_new(DriverOptions options = {});
    ~spectrometr_new();
    spectrometr_new(const spectrometr_new&) = delete;
    spectrometr_new& operator=(const spectrometr_new&) = delete;

    // One connection attempt, then the keep-alive thread: the last two steps of bringing the
    // driver up, run when the caller's start-up order reaches them. Blocks for the attempt.
    void start();
    // The keep-alive thread alone; its first cycle makes the connection attempt, so the caller
    // does not wait for it.
    void start_in_background();

    // ---- state ----
    DriverStatus status() const;

    bool czy_trwa_pomiar() const { return get(session_.czy_trwa_pomiar); }
    // The main tick clears it after a failed point measurement.
    void set_czy_trwa_pomiar(bool busy) { set(session_.czy_trwa_pomiar, busy); }
    Channel kanal() const { return get(session_.kanal); }
    // The device settings dialog chooses the channel without a command.
    void set_kanal(Channel c) { set(session_.kanal, c); }
    int time_1() const { return get(session_.time_1); }
    int time_2() const { return get(session_.time_2); }
    // Stores a time without telling the device (its commands are change_TIME_1/_2).
    void set_time_1(int t);
    void set_time_2(int t);
    const int min_exprosure = kMinIntegrationUs;
    const int max_exporsure = kMaxIntegrationUs;
    const bool czy_new = true;

    bool czy_wifi_version() const { return get(session_.czy_wifi_version); }
    void set_czy_wifi_version(bool on) { set(session_.czy_wifi_version, on); }
    bool czy_connected() const { return get(session_.czy_connected); }
    // The measurement sequencer's reconnect clears it before its connection attempt.
    void set_czy_connected(bool connected) { set(session_.czy_connected, connected); }
    bool czy_cnnected_by_wifi() const { return get(session_.czy_cnnected_by_wifi); }
    bool czy_plug_in() const { return get(session_.czy_plug_in); }
    bool czy_first_connect() const { return get(session_.czy_first_connect); }
    void set_czy_first_connect(bool first) { set(session_.czy_first_connect, first); }
    bool czy_zgodnosc_wsp_kalibracyjnych() const { return get(session_.czy_zgodnosc_wsp_kalibracyjnych); }
    void set_czy_zgodnosc_wsp_kalibracyjnych(bool match) { set(session_.czy_zgodnosc_wsp_kalibracyjnych, match); }
    bool czy_jest_port_serial() const { return get(session_.czy_jest_port_serial); }
    std::string host() const { return get(session_.host); }
    int port() const { return get(session_.port); }
    void set_host(const std::string& host) { set(session_.host, host); }
    void set_port(int port) { set(session_.port, port); }
    std::string SERIAL_NUMBER() const { return get(session_.SERIAL_NUMBER); }
    std::string seria_i_nazwa() const { return get(session_.seria_i_nazwa); }

    bool czy_loop() const { return get(keep_alive_.czy_loop); }
    bool keep_alive_running() const { return get(keep_alive_.running); }

    bool czy_delete_dark() const { return get(acquisition_.czy_delete_dark); }
    bool czy_kalibracja() const { return get(acquisition_.czy_kalibracja); }
    bool czy_denosiing() const { return get(acquisition_.czy_denosiing); }
    bool old_dark_method() const { return get(acquisition_.old_dark_method); }
    void set_czy_delete_dark(bool on) { set(acquisition_.czy_delete_dark, on); }
    void set_czy_kalibracja(bool on) { set(acquisition_.czy_kalibracja, on); }
    void set_czy_denosiing(bool on) { set(acquisition_.czy_denosiing, on); }
    void set_old_dark_method(bool on) { set(acquisition_.old_dark_method, on); }
    bool ret() const { return get(acquisition_.ret); }
    // What the frame behind the channel's last processed spectrum said about its dark level and
    // its light (channel 1 or 2).
    FrameCheck frame_check(int channel) const {
        return get(channel == 1 ? acquisition_.check_1 : acquisition_.check_2);
    }
    // The number of spectra the channel's last processed spectrum averages (1 for a single frame).
    int spectra_averaged(int channel) const {
        return get(channel == 1 ? acquisition_.spectra_1 : acquisition_.spectra_2);
    }
    // Replies missed or not matching their command so far; a measurement that saw this change
    // cannot trust its frames.
    std::uint64_t astray_replies() const;
    // Channel-B frames read although the device had not reported them ready when the ready
    // poll gave up: each may be an old or unfinished frame.
    std::uint64_t unready_frames() const { return get(session_.unready_frames); }
    // Connections set up so far: a frame whose exposure began before a (re)connection is not
    // one of the device as it is now set.
    std::uint64_t connections() const { return get(session_.connections); }
    // Complete frames read from the device so far: a long measurement that still receives them
    // is still working.
    std::uint64_t frames_read() const { return get(session_.frames_read); }
    bool ret_mulitple() const { return get(acquisition_.ret_mulitple); }
    bool czy_break() const { return get(acquisition_.czy_break); }
    bool czy_auto_time() const { return get(acquisition_.czy_auto_time); }
    bool capture() const { return get(acquisition_.capture); }
    // The pollers lower the completion flags when they take a spectrum; Stop raises czy_break.
    void set_ret(bool raised) { set(acquisition_.ret, raised); }
    void set_ret_mulitple(bool raised) { set(acquisition_.ret_mulitple, raised); }
    void set_czy_break(bool raised) { set(acquisition_.czy_break, raised); }
    void set_czy_auto_time(bool on) { set(acquisition_.czy_auto_time, on); }
    // Lowering it ends the live thread after its step; stop_live also waits for it.
    void set_capture(bool on) { set(acquisition_.capture, on); }
    // The live thread runs (it ends by itself after an error of the processing chain).
    bool live_running() const { return get(acquisition_.live_running); }

    // ---- command protocol ----
    std::string read_nazwa_i_seria();
    std::string read_serial_number();
    // True when the device acknowledged the channel (`kanal` then follows it); throws LinkError
    // without a link.
    bool set_measure_channel_A_single();
    bool set_measure_channel_B_single();
    bool set_measure_channel_AB_single();
    // The command of a channel: A, B or AB.
    bool set_measure_channel(Channel c);
    void change_offset_A(unsigned offset);
    void change_offset_B(unsigned offset);
    bool change_time(double t);
    void change_TIME_1(int t);
    void change_TIME_2(int t);
    int get_time();
    int get_TIME_2();
    bool wyzol_pomiar_dla_ustalonego_trybu();
    bool wyzol_pomiar_dla_ustalonego_trybu_dla_loop();  // leaves the busy flag alone
    RawFrame read_channel_A();
    RawFrame read_channel_B();
    RawFrame read_channel_B_dla_loop();  // leaves the busy flag alone
    std::string read_infor_eproomm(unsigned address);
    void write_to_eproom(unsigned address, int value_0_255);
    void off_wifi_mode();

    // The link lent to another user (the Wi-Fi provisioning window): while the lease lives it
    // holds the exchange lock with the busy flag set, so measurements wait and the keep-alive
    // stays silent.
    class LinkLease {
    public:
        LinkLease(LinkLease&&) = delete;
        ~LinkLease();
        // The link; nullptr when none is installed.
        Link* link() const { return link_.get(); }

    private:
        friend class spectrometr_new;
        explicit LinkLease(spectrometr_new& driver);
        spectrometr_new& driver_;
        std::unique_lock<ExchangeMutex> lock_;
        bool previous_busy_;
        std::shared_ptr<Link> link_;
    };
    LinkLease lend_link();
    // Another thread waits for the link now; a live loop lets it go first.
    bool link_wanted() const { return _lock.waiting() > 0; }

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
    // Installs a link object (tests, a reconnect), closing the one it replaces.
    void set_link(std::shared_ptr<Link> link);
    std::shared_ptr<Link> link() const;

    // ---- calibration ----
    ChannelCalibration calibration_1() const;
    ChannelCalibration calibration_2() const;
    void set_calibration_1(ChannelCalibration c);
    void set_calibration_2(ChannelCalibration c);
    void recalculate_tablica_dlugosci_1(const std::vector<double>& wsp_kali_1);
    void recalculate_tablica_dlugosci_2(const std::vector<double>& wsp_kali_2);
    // Read once at construction and never changed.
    const SensorTable& sensor_table() const { return calibration_.sensors; }
    CalibrationInfoList sepctrometr_info() const;
    // False when neither calibration record could be used at the last load: the wavelength
    // grids are then the defaults.
    bool calibration_record_loaded() const { return get(calibration_.record_loaded); }
    std::filesystem::path calibration_folder() const { return main_math / "files" / "Calibration_data"; }

    void zapis_wsp_1_do_eproom();
    void zapis_wsp_2_do_eproom();
    void zapis_dark_1_do_eproom();
    void zapis_dark_2_do_eproom();
    void zapis_wsp_wzorcowanie_1_do_eproom();
    void zapis_wsp_wzorcowanie_2_do_eproom();
    // Write the given time and factors; the driver adopts them only once the device holds them.
    void zapis_wsp_wzorcowanie_1_do_eproom_dane(double t_probkowania,
                                                const std::vector<double>& tablica_kalibracyjna_1);
    void zapis_wsp_wzorcowanie_2_do_eproom_dane(double t_probkowania,
                                                const std::vector<double>& tablica_kalibracyjna_2);
    std::vector<double> odczyt_wsp_2_do_eproom();
    // (a, b); nullopt when b is 0 or a value is not a finite number (an erased EEPROM).
    std::optional<std::pair<double, double>> odczyt_dark_2_do_eproom();
    // (reference time, 500 factors); nullopt when the time is 0 or a value is not finite.
    std::optional<std::pair<double, std::vector<double>>> odczyt_wsp_wzorcowanie_2_do_eproom();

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

    // ---- measurements and auto-exposure (device/measurements.cpp) ----
    // One raw frame into the channel's slot; true when this shot stored it (a silent, short or,
    // on channel 2, saturated shot leaves the slot as it was).
    bool measure_1_short_bez_kalibracji();
    bool measure_2_short_bez_kalibracji();
    // The last raw shot of channel 2 read a saturated frame (and so stored none).
    bool last_raw_saturated() const { return get(acquisition_.raw_saturated); }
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
    // The middle, on the steady clock, of the exposures whose frames made the spectrum the last
    // measure_*_mulitiple published (the mean of each exposure's middle): the moment the spectrum
    // stands for when the light changes (a moving goniometer arm). Empty when the last one
    // published none.
    std::optional<std::chrono::steady_clock::time_point> exposure_middle() const {
        return get(acquisition_.exposure_middle);
    }
    // The result slots: a raw frame (288 values) or a calibrated spectrum (500 values).
    std::vector<double> get_pomiar_1() const;
    std::vector<double> get_pomiar_2() const;
    std::vector<double> get_pomiar_2_usredniony() const;
    std::vector<double> delete_dark_2(const std::vector<double>& pomiar_2) const;
    std::vector<double> wzorcowanie_pomiaru_kanal_1(const std::vector<double>& pomiar, int time_1);
    std::vector<double> wzorcowanie_pomiaru_kanal_2(const std::vector<double>& pomiar, int time_2);

    // ---- live acquisition (device/live.cpp) ----
    void start_measure_2_loop();
    void start_measure_1_loop();
    void start_measure_both_loop();
    // Lowers `capture` and waits for the live thread to end.
    void stop_live();
    void set_live_average_n(double n);
    void set_live_average_n(std::string_view n);
    int N_live() const { return get(acquisition_.N_live); }
    // The spectra the live average holds now (up to N_live).
    int live_averaged() const { return static_cast<int>(acquisition_.live_average.history_size()); }
    std::vector<double> update_live_average_2(const std::vector<double>& pomiar);

    Clock& clock() const { return *clock_; }

private:
    template <class T>
    T get(const T& field) const {
        std::lock_guard lock(state_mutex_);
        return field;
    }
    template <class T, class V>
    void set(T& field, V&& value) {
        std::lock_guard lock(state_mutex_);
        field = std::forward<V>(value);
    }
    // Sets the busy flag and returns the value it had.
    bool raise_busy();

    // ---- link session ----
    // The link, or LinkError when there is none. Caller holds _lock.
    Link& link_locked() const;
    void discard_pending(Link& link);
    // After a missed or foreign reply the link is drained until it has been quiet for
    // kQuietTime (at most kDrainLimit) before the next command goes out. Caller holds _lock.
    void resync_if_needed(Link& link);
    // The reply to the command just written: the first line beginning with `letter`; lines of
    // other letters (late replies to earlier commands) are dropped. Empty when none came within
    // the read time-out. A reply missed, cut off or preceded by a foreign line counts as astray
    // and makes the next exchange resynchronise. `heard`: some line came. Caller holds _lock.
    std::string own_reply(Link& link, char letter, bool* heard = nullptr);
    void note_astray_reply();
    // Discards pending input as the command asks, writes it and returns its own reply.
    std::string exchange_line(std::string_view command, bool reset_first, bool discard_first);
    bool answered_command(std::string_view command, bool discard_first);
    bool change_time_locked(double t);
    // The device's time code; nullopt when it did not answer.
    std::optional<std::uint32_t> read_time_code();
    // The real integration time of a channel's time, in µs.
    double exposure(int channel) const;
    bool trigger_locked();
    RawFrame read_channel_locked(bool channel_b);
    void replace_link_locked(std::shared_ptr<Link> link);
    void drop_link_locked();
    void connection_setup(bool compare_eeprom);
    // Offsets, channel and integration time (the first-connect ones when `first`); the time the
    // device was read back to hold, us. Throws LinkError when the device did not take them.
    double send_settings(bool first, bool compare_eeprom);
    // A set-up the device completed: counted, with whether it was a first one and its time.
    void note_connection(bool first, double time_us);
    void revive_held_link();
    // Writes exactly `area_values` values; any other count is refused before the first byte.
    void write_area(unsigned start, const std::vector<double>& values, std::size_t area_values, const char* what);
    // A channel's calibration table written to the device, then taken by the driver.
    void write_calibration_table(int channel, double t_probkowania, const std::vector<double>& table);
    std::vector<double> read_area(unsigned start, std::size_t count, bool pause_each);

    // ---- keep-alive ----
    void start_keep_alive_thread();
    void check_loop(std::stop_token stop);

    // ---- calibration store ----
    void load_calibration();

    // ---- acquisition ----
    struct Look;
    class ReplyWatch;
    ChannelConstants channel_constants(const ChannelCalibration& c) const;
    ChainSwitches chain_switches() const;
    // Channel 1 or 2 throughout.
    std::vector<double> chain(int channel, std::span<const double> frame, const ChainSteps& steps, double dark_t,
                              double cal_t, FrameCheck* check = nullptr);
    // A processed spectrum comes with the check of its frame and the number of spectra it
    // averages; a raw frame with neither.
    void store_slot(int channel, std::vector<double> values, const FrameCheck& check = {}, int spectra = 1);
    void store_processed(int channel, std::span<const double> frame, const ChainSteps& steps, double dark_t,
                         double cal_t, AveragedFrames averaged = AveragedFrames{});
    RawFrame shot(int channel);
    // `publish`: each usable frame replaces the slot (the raw shots and raw searches).
    Look raw_look(int channel, int shots, bool publish);
    Look search(int channel, const SearchRule& rule, int shots, Look look, bool publish);
    bool measure_1_auto_impl();
    bool measure_2_auto_impl(int time_max);
    bool measure_2_auto_LID_impl(int time_max);
    // A fixed-time spectrum at the channel's time; false when no frame came.
    bool fixed(int channel, const ChainSteps& steps, const ReplyWatch& watch);
    void measure_2_average(int N, int time_max, bool point);
    // A live loop's frame: when complete, its spectrum goes into the channel's slot. Returns the
    // reference maximum of the time adaptation.
    double live_publish(int channel, const RawFrame& frame, const ChainSteps& steps);
    void measure_2_loop_short(std::stop_token stop);
    // Before a live loop's exchange: a thread waiting for the link (the keep-alive, a command of
    // the GUI) takes it first, for at most live::kGiveWayLimit; nobody waiting, no pause.
    void give_way();
    void measure_1_loop_short(std::stop_token stop);
    void measure_both_loop_short(std::stop_token stop);
    void start_live(void (spectrometr_new::*loop)(std::stop_token), const char* name);

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<PortEnumerator> ports_;
    SerialOpener open_serial_;
    RecordLoader load_record_;
    double tcp_timeout_;

    // Exchange lock: one command exchange at a time on the link. Re-entrant so that a lease
    // holder can still issue the driver's commands.
    mutable ExchangeMutex _lock;
    // State lock: guards the groups' fields below except where a field names another guard.
    // Never held while waiting for the device.
    mutable std::mutex state_mutex_;

    struct LinkSession {
        std::shared_ptr<Link> ser;  // guarded by _lock
        std::string host;
        int port = kDefaultTcpPort;
        bool czy_wifi_version = true;
        bool czy_connected = false;
        bool czy_cnnected_by_wifi = false;
        bool czy_plug_in = false;
        bool czy_first_connect = true;
        bool czy_jest_port_serial = false;
        bool czy_zgodnosc_wsp_kalibracyjnych = true;
        std::string SERIAL_NUMBER;
        std::string seria_i_nazwa;
        bool czy_trwa_pomiar = false;
        Channel kanal = Channel::Two;
        int time_1 = 200;
        int time_2 = 200;
        // What the device really integrates for them (its 0.2 µs steps): the time of the dark
        // removal and the calibration arithmetic.
        double exposure_1 = exposure_us(200);
        double exposure_2 = exposure_us(200);
        std::uint64_t astray_replies = 0;
        std::uint64_t unready_frames = 0;
        std::uint64_t frames_read = 0;
        std::uint64_t connections = 0;
        bool last_connection_first = true;
        double set_up_time_us = 0.0;
        bool setting_up = false;  // a connection's set-up runs (czy_connected is set for it)
        bool resync = false;  // guarded by _lock
    } session_;
    std::mutex connect_mutex_;  // one connection attempt at a time

    struct KeepAlive {
        bool czy_loop = true;
        bool running = false;
        int generation = 0;
        std::mutex thread_mutex;  // guards the two threads and their start and end
        std::condition_variable ended;
        std::jthread _ping_thread;
        // A thread asked to stop that had not ended within its 2 s; joined at the next start.
        std::jthread parked;
    } keep_alive_;

    struct CalibrationStore {
        ChannelCalibration channel_1;
        ChannelCalibration channel_2;
        CalibrationInfoList sepctrometr_info;
        bool record_loaded = false;
        SensorTable sensors;  // read only after construction
    } calibration_;

    struct Acquisition {
        bool ret = false;
        bool ret_mulitple = false;
        bool czy_break = false;
        bool czy_auto_time = true;
        bool capture = false;
        bool live_running = false;
        int N_live = 1;
        bool czy_delete_dark = true;
        bool czy_kalibracja = true;
        bool czy_denosiing = true;
        bool old_dark_method = true;
        bool raw_saturated = false;
        std::vector<double> pomiar_1;
        std::vector<double> pomiar_2;
        std::vector<double> pomiar_2_usredniony;
        FrameCheck check_1;                                        // of the frame behind pomiar_1
        FrameCheck check_2;                                        // of the frame behind pomiar_2
        int spectra_1 = 1;                                         // spectra averaged into pomiar_1
        int spectra_2 = 1;                                         // spectra averaged into pomiar_2
        std::chrono::steady_clock::time_point last_shot_middle{};  // of the last shot that gave a frame
        std::optional<std::chrono::steady_clock::time_point> exposure_middle;
        LiveAverage live_average;  // its own lock
        std::mutex live_mutex;     // one start or stop of the live thread at a time
        std::jthread thread;       // guarded by live_mutex
    } acquisition_;
};

// Sets the busy flag for its lifetime and puts back the value it found, so a command inside a
// longer operation leaves the flag as that operation set it.
class spectrometr_new::Busy {
public:
    explicit Busy(spectrometr_new& driver) : driver_(driver), previous_(driver.raise_busy()) {}
    ~Busy() { driver_.set_czy_trwa_pomiar(previous_); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    spectrometr_new& driver_;
    bool previous_;
};

}  // namespace q58::device
