#pragma once
// The DMX head driver: owns the DMX512 frame and sends it continuously through a USB-DMX
// adapter from its own sender thread, reads the head's GDTF file into the channel map, and
// owns the store of calibrated heads.
//
// Threads: the GUI thread writes the frame, reads GDTF files and connects or disconnects; the
// sender thread copies the frame once per frame and sends it, reconnecting by itself while
// the adapter is away. The frame has its own lock (DmxFrame); the port is used under
// `link_mutex_`; connection attempts are serialised by `connect_mutex_`. At most one sender
// thread exists.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "device/clock.hpp"
#include "device/link.hpp"
#include "device/serial_link.hpp"
#include "foundations/storage/installation_settings.hpp"
#include "sequencer/calibrated_heads.hpp"
#include "sequencer/dmx_channel_map.hpp"
#include "sequencer/dmx_frame.hpp"
#include "sequencer/gdtf_reader.hpp"

namespace q58::sequencer {

inline constexpr int kFtdiVid = 0x0403;
inline constexpr int kFt232rPid = 0x6001;
inline constexpr int kFtxPid = 0x6015;
inline constexpr int kDmxBaud = 250000;
inline constexpr int kFtxBreakBaud = 57600;
inline constexpr int kDmxSpeeds[] = {250000, 241500, 230400, 9600, 115200};

enum class AdapterKind { Ft232r, FtX };

// The adapter a port list entry stands for, if it is one the driver may open: an FT232R with
// any serial number, or an FT-X whose serial number is the configured one.
std::optional<AdapterKind> dmx_adapter_kind(const device::PortInfo& port, const std::string& ftx_serial);

// An FT-X adapter's USB serial number has nine characters.
inline constexpr std::size_t kFtxSerialLength = 9;

// The FT-X adapter's serial number the driver may open: the installation's "dmx_ftx_serial"
// setting, unless $Q58_DMX_FTX_SERIAL names another (tests, emulators). Empty: no FT-X adapter,
// also when the number given is not nine characters long (a warning in the log says so).
std::string configured_ftx_serial(const foundations::InstallationSettings& settings);

// Opens a port for DMX512 output at `baud`, 8 data bits, no parity, 2 stop bits.
using DmxPortOpener = std::function<std::shared_ptr<device::Link>(const device::PortInfo&, int baud)>;
std::shared_ptr<device::Link> open_dmx_port(const device::PortInfo& port, int baud);

// The machine's serial ports, plus the port named by $Q58_DMX_PORT (an emulator's
// pseudo-terminal) listed as an FT232R adapter.
class DmxPortEnumerator : public device::PortEnumerator {
public:
    std::vector<device::PortInfo> comports() override;
};

struct DmxDriverOptions {
    std::filesystem::path files_dir;                // the store's folder (FILES_DIR)
    std::string ftx_serial;                         // the FT-X adapter's serial number; empty: none
    std::shared_ptr<device::Clock> clock;           // empty: the steady clock
    std::shared_ptr<device::PortEnumerator> ports;  // empty: DmxPortEnumerator
    DmxPortOpener open_port;                        // empty: open_dmx_port
    // How long a disconnect waits for the sender to finish its frame.
    std::chrono::milliseconds sender_join_timeout{2000};
};

// Timing of one frame on the line.
inline constexpr auto kBreakHold = std::chrono::milliseconds(1);
inline constexpr auto kMarkAfterBreak = std::chrono::microseconds(20);
inline constexpr auto kFramePause = std::chrono::milliseconds(50);
inline constexpr auto kReconnectPause = std::chrono::seconds(1);

class ruchoma_glowa {
public:
    explicit ruchoma_glowa(DmxDriverOptions options);
    ~ruchoma_glowa();
    ruchoma_glowa(const ruchoma_glowa&) = delete;
    ruchoma_glowa& operator=(const ruchoma_glowa&) = delete;

    // ---- adapter ----
    // Opens the first port that is an adapter the driver may use, if none is open. A port that
    // is listed but cannot be opened is logged and kept as last_connect_error(). Returns
    // whether an adapter is open. `why`, when given, takes this attempt's attempt_error(), read
    // before the sender's own attempts can replace it.
    bool connect_glowa(std::string* why = nullptr);
    // Closes the port (errors while closing are ignored).
    void disconnect();
    // Starts the sender thread unless one is running (it keeps running, with `capture` set).
    void start_contionus_send_frame();
    // Clears `capture`, asks the sender to stop and waits for it up to the options' time-out;
    // false when it has not ended by then (it ends after its current port operation and is
    // joined later).
    bool stop_sender();
    bool sender_running() const { return sender_running_.load(); }
    // The Connect button's disconnect: stop the sender, then close the port.
    void stop_and_disconnect();

    // The break of one frame.
    void send_break();
    // One frame: copy, break, 513 bytes, wait until sent, 50 ms pause. False when the port
    // failed (the caller disconnects) or when `stop` ended the pause early (the frame was sent).
    bool send_frame(std::stop_token stop = {});

    // The baud rate; changed only while disconnected (false otherwise, or for a rate that is
    // not a whole positive number).
    int speed() const { return speed_.load(); }
    bool set_speed(int baud);
    AdapterKind adapter_kind() const { return adapter_kind_.load(); }
    // The last failure to open a listed port (cleared by a successful opening), and a count
    // that grows with each failure that differs from the one before.
    std::string last_connect_error() const;
    int connect_error_count() const { return connect_errors_.load(); }
    // Why the latest connection attempt opened nothing although an adapter was listed (empty
    // when none was listed or one was opened).
    std::string attempt_error() const;

    // ---- frame ----
    DmxFrame& get_frame() { return frame; }

    // ---- GDTF ----
    // Reads the file whole; on success resets the frame, keeps the path and the description and
    // sets head_name and csv_modes; the channel map's channels and travels are cleared until a
    // mode is chosen. On failure throws GdtfError and changes nothing.
    void read_gdtf_mode(const std::filesystem::path& path);
    // Builds the channel map for dmx_start and nr_mode from the loaded file and puts the
    // defaults into the frame. Requires a loaded file (std::logic_error otherwise).
    void read_gdtf_channel();
    bool has_file() const { return plik.has_value(); }

    // ---- calibrated heads ----
    void add_calibrated_fixture(const std::string& path, const std::string& name, const CalibrationTime& date,
                                const nlohmann::ordered_json& pan_range = 540,
                                const nlohmann::ordered_json& tilt_range = 230,
                                const nlohmann::ordered_json& step_t = 1);

    // ---- fields ----
    std::atomic<bool> czy_connected{false};
    std::atomic<bool> capture{false};
    DmxFrame frame;
    std::filesystem::path sciezka;
    std::optional<GdtfFixture> plik;
    DmxChannelMap map;
    CalibrationDB db;

private:
    bool connect_locked(const std::stop_token* stop);
    void break_locked();  // caller holds link_mutex_
    void sender_loop(std::stop_token stop);

    std::shared_ptr<device::Clock> clock_;
    std::shared_ptr<device::PortEnumerator> ports_;
    DmxPortOpener open_port_;
    std::string ftx_serial_;
    std::chrono::milliseconds join_timeout_;

    std::atomic<int> speed_{kDmxBaud};
    std::atomic<AdapterKind> adapter_kind_{AdapterKind::Ft232r};

    std::mutex connect_mutex_;
    std::mutex link_mutex_;
    std::shared_ptr<device::Link> link_;  // guarded by link_mutex_

    mutable std::mutex error_mutex_;
    std::string last_error_;
    std::string attempt_error_;
    std::atomic<int> connect_errors_{0};

    std::mutex sender_mutex_;  // guards sender_ (start and join, GUI thread)
    std::jthread sender_;
    std::atomic<bool> sender_running_{false};
    std::mutex done_mutex_;
    std::condition_variable done_cv_;
};

}  // namespace q58::sequencer
