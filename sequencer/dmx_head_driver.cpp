/*
 * Finds a permitted USB-DMX adapter among the listed serial ports, opens it, and streams the
 * shared frame to it from a background thread that reconnects by itself. connect_locked is the
 * single opening path: connect_glowa calls it under connect_mutex_, and sender_loop calls it
 * between pauses. send_frame copies the frame, then under link_mutex_ sends a break and the bytes;
 * a port failure makes the loop disconnect and go back to reconnecting. stop_sender and the
 * destructor end the thread before disconnect closes the port. GDTF data reaches the map in two
 * steps: read_gdtf_mode, then read_gdtf_channel once a mode is chosen.
 */
#include "sequencer/dmx_head_driver.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <stdexcept>

#include "foundations/platform/data_folders.hpp"
#include "foundations/platform/error_hooks.hpp"

namespace q58::sequencer {

std::optional<AdapterKind> dmx_adapter_kind(const device::PortInfo& port, const std::string& ftx_serial) {
    if (port.vid != kFtdiVid) return std::nullopt;
    if (port.pid == kFt232rPid) return AdapterKind::Ft232r;
    // An empty configured serial never matches, so with no FT-X serial configured only FT232R
    // ports qualify.
    if (port.pid == kFtxPid && !ftx_serial.empty() && port.serial_number == ftx_serial) return AdapterKind::FtX;
    return std::nullopt;
}

std::string configured_ftx_serial(const foundations::InstallationSettings& settings) {
    std::string serial = settings.dmx_ftx_serial;
    std::string origin = "the installation setting \"dmx_ftx_serial\"";
    // The variable wins only when it is set and non-empty; an empty value falls back to the
    // installation setting.
    if (const char* chosen = std::getenv("Q58_DMX_FTX_SERIAL"); chosen && *chosen) {
        serial = chosen;
        origin = "Q58_DMX_FTX_SERIAL";
    }
    // A wrong length disables FT-X use entirely rather than trying a partial match, e.g. an
    // 8-character value returns "".
    if (serial.empty() || serial.size() == kFtxSerialLength) return serial;
    spdlog::warn("The FT-X USB-DMX adapter's serial number \"{}\" ({}) is not {} characters long: no FT-X "
                 "adapter is used",
                 serial, origin, kFtxSerialLength);
    return {};
}

std::shared_ptr<device::Link> open_dmx_port(const device::PortInfo& port, int baud) {
    device::SerialSettings settings;
    settings.baudrate = baud;
    settings.stop_bits = 2;
    settings.read_timeout = 0.0;  // nothing is ever read
    settings.write_timeout = 1.0;
    auto link = std::make_shared<device::SerialLink>(port.device, settings);
    // Failures from open() propagate; connect_locked catches them and moves on to the next listed
    // port.
    link->open();
    return link;
}

std::vector<device::PortInfo> DmxPortEnumerator::comports() {
    std::vector<device::PortInfo> ports = device::SerialPortEnumerator().comports();
    if (const char* emulated = std::getenv("Q58_DMX_PORT"); emulated && *emulated) {
        device::PortInfo p;
        p.device = emulated;
        p.vid = kFtdiVid;
        p.pid = kFt232rPid;
        p.serial_number = "Q58DMXEMU";
        p.description = "DMX adapter emulator";
        // Put first because connect_locked opens the first matching port; as an FTDI FT232R entry
        // it qualifies whatever FT-X serial is configured.
        ports.insert(ports.begin(), p);
    }
    return ports;
}

namespace {

std::filesystem::path default_files_dir() { return foundations::get_local_dir(foundations::kMainAppName) / "files"; }

}  // namespace

// Each empty option is replaced by its default, so tests can inject a clock, a port list or an
// opener independently.
ruchoma_glowa::ruchoma_glowa(DmxDriverOptions options)
    : db((options.files_dir.empty() ? default_files_dir() : options.files_dir) / kCalibratedFixturesFile),
      clock_(options.clock ? options.clock : device::steady_clock()),
      ports_(options.ports ? options.ports : std::make_shared<DmxPortEnumerator>()),
      open_port_(options.open_port ? options.open_port : open_dmx_port),
      ftx_serial_(std::move(options.ftx_serial)),
      join_timeout_(options.sender_join_timeout) {}

ruchoma_glowa::~ruchoma_glowa() {
    // Cleared first so the loop condition fails even if the thread is between stop checks; the
    // join here has no time-out, unlike stop_sender.
    capture = false;
    {
        std::lock_guard lock(sender_mutex_);
        if (sender_.joinable()) {
            sender_.request_stop();
            sender_.join();
        }
    }
    // Runs only after the sender is joined, so no frame is being written while the port closes.
    disconnect();
}

// ---- adapter ----

bool ruchoma_glowa::connect_glowa(std::string* why) {
    std::lock_guard lock(connect_mutex_);
    const bool opened = connect_locked(nullptr);
    // Read while connect_mutex_ is still held, so a sender retry cannot clear or replace this
    // attempt's error first.
    if (why) *why = attempt_error();
    return opened;
}

bool ruchoma_glowa::connect_locked(const std::stop_token* stop) {
    if (czy_connected) return true;
    {
        std::lock_guard elock(error_mutex_);
        // Cleared up front, so an attempt that lists no usable adapter reports an empty reason.
        attempt_error_.clear();
    }
    std::vector<device::PortInfo> ports;
    try {
        ports = ports_->comports();
    } catch (const std::exception& e) {
        spdlog::warn("Listing serial ports for the DMX adapter failed: {}", e.what());
        // A listing failure is only logged; it neither sets attempt_error_ nor counts in
        // connect_errors_.
        return false;
    }
    for (const auto& port : ports) {
        const auto kind = dmx_adapter_kind(port, ftx_serial_);
        if (!kind) continue;
        // Checked before each opening so a stop request cannot leave a freshly opened port behind.
        if (stop && stop->stop_requested()) return false;
        std::shared_ptr<device::Link> link;
        try {
            link = open_port_(port, speed_.load());
        } catch (const std::exception& e) {
            // Retried every second by the sender: a failure is logged and counted when it is
            // not the one already reported.
            const std::string text = "Cannot open USB-DMX converter " + port.device + ": " + e.what();
            std::lock_guard elock(error_mutex_);
            attempt_error_ = text;
            // Deduplicates the one-second retries: the same port failing the same way ten times
            // logs once and raises the count once.
            if (text != last_error_) {
                spdlog::error("{}", text);
                last_error_ = text;
                ++connect_errors_;
            }
            continue;
        }
        if (!link) continue;
        {
            std::lock_guard llock(link_mutex_);
            // link_ is stored before czy_connected is set, so the sender never sees the flag
            // without a link to write to.
            link_ = std::move(link);
        }
        adapter_kind_ = *kind;
        czy_connected = true;
        {
            std::lock_guard elock(error_mutex_);
            last_error_.clear();  // the same failure later is news again
        }
        spdlog::info("USB-DMX converter open on {}", port.device);
        return true;
    }
    return false;
}

void ruchoma_glowa::disconnect() {
    std::lock_guard lock(link_mutex_);
    if (link_) {
        try {
            // A failing close is ignored, and the flag below is cleared even when no link was
            // open.
            link_->close();
        } catch (const std::exception&) {
        }
        link_.reset();
    }
    czy_connected = false;
}

std::string ruchoma_glowa::last_connect_error() const {
    std::lock_guard lock(error_mutex_);
    return last_error_;
}

std::string ruchoma_glowa::attempt_error() const {
    std::lock_guard lock(error_mutex_);
    return attempt_error_;
}

bool ruchoma_glowa::set_speed(int baud) {
    // Only positivity is checked here (the handlers restrict to kDmxSpeeds). While connected the
    // port was opened at the old rate, and break_locked restores speed_ after each FT-X break.
    if (czy_connected || baud <= 0) return false;
    speed_ = baud;
    return true;
}

// ---- sender ----

void ruchoma_glowa::start_contionus_send_frame() {
    std::lock_guard lock(sender_mutex_);
    capture = true;
    if (sender_.joinable()) {
        // A live sender that has not been asked to stop is reused; a stopped or stopping one is
        // joined, possibly waiting for its current port operation, and then replaced.
        if (sender_running_ && !sender_.get_stop_token().stop_requested()) return;
        // A sender asked to stop ends after its current port operation; wait for it.
        sender_.join();
    }
    sender_running_ = true;
    sender_ = std::jthread(foundations::guarded("DMX sender", [this](std::stop_token st) { sender_loop(st); }));
}

void ruchoma_glowa::sender_loop(std::stop_token stop) {
    // The guard clears sender_running_ on every exit, exceptions included. It takes done_mutex_ so
    // stop_sender's predicate check and wait cannot miss the notification.
    struct Finished {
        ruchoma_glowa* self;
        ~Finished() {
            {
                std::lock_guard lock(self->done_mutex_);
                self->sender_running_ = false;
            }
            self->done_cv_.notify_all();
        }
    } finished{this};
    while (!stop.stop_requested() && capture) {
        if (czy_connected) {
            // After a failed frame the loop falls to the reconnect branch, so the next attempt
            // comes after a kReconnectPause sleep.
            if (!send_frame(stop)) disconnect();
            continue;
        }
        // A false return from the interruptible sleep, or a cleared capture, ends the thread
        // without another attempt.
        if (!clock_->sleep_for(kReconnectPause, stop) || !capture) break;
        std::lock_guard lock(connect_mutex_);
        connect_locked(&stop);
    }
}

bool ruchoma_glowa::stop_sender() {
    // Cleared before taking sender_mutex_, so the loop can see it even while another caller holds
    // that lock.
    capture = false;
    std::lock_guard lock(sender_mutex_);
    if (!sender_.joinable()) return true;
    sender_.request_stop();
    {
        std::unique_lock done(done_mutex_);
        // Bounded wait: a sender blocked in a port write (write time-out is 1 s) may outlast
        // join_timeout_.
        done_cv_.wait_for(done, join_timeout_, [this] { return !sender_running_.load(); });
    }
    if (sender_running_) {
        spdlog::warn("The DMX sender has not ended within {} ms; it ends after its current port operation",
                     join_timeout_.count());
        // The thread stays joinable; start_contionus_send_frame or the destructor joins it later.
        return false;
    }
    sender_.join();
    return true;
}

void ruchoma_glowa::stop_and_disconnect() {
    stop_sender();
    disconnect();
}

void ruchoma_glowa::send_break() {
    std::lock_guard lock(link_mutex_);
    break_locked();
}

void ruchoma_glowa::break_locked() {
    // Thrown rather than returned so send_frame's catch turns it into a failed frame and a
    // disconnect.
    if (!link_) throw device::LinkError("USB-DMX converter not connected");
    if (adapter_kind_ == AdapterKind::FtX) {
        // The FT-X cannot hold a break long enough: one zero byte at a quarter of the rate
        // keeps the line low for its start bit and eight data bits.
        link_->set_baudrate(kFtxBreakBaud);
        link_->write(std::string(1, '\0'));
        link_->drain();
        // The port rate is set back to speed_ before the frame bytes go out at the normal rate.
        link_->set_baudrate(speed_.load());
    } else {
        link_->set_break(true);
        clock_->sleep_for(kBreakHold);
        link_->set_break(false);
    }
    clock_->sleep_for(kMarkAfterBreak);
}

bool ruchoma_glowa::send_frame(std::stop_token stop) {
    // Copied before link_mutex_ is taken, so the frame lock and the link lock are never held
    // together and GUI writes do not wait on port I/O.
    const DmxFrameBytes bytes = frame.copy();
    try {
        std::lock_guard lock(link_mutex_);
        break_locked();
        // The whole frame, slot 0 included, goes out in one write right after the break.
        link_->write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        link_->drain();
    } catch (const std::exception& e) {
        spdlog::warn("DMX frame not sent: {}", e.what());
        return false;
    }
    // Outside link_mutex_, so disconnect or send_break can take the port during the pause; a stop
    // request cuts it short.
    clock_->sleep_for(kFramePause, stop);
    return true;
}

// ---- GDTF ----

void ruchoma_glowa::read_gdtf_mode(const std::filesystem::path& path) {
    // Read before anything is changed: if it throws, the frame, path and map are left as they
    // were.
    GdtfFixture fixture = read_gdtf_file(path);
    frame.reset();
    sciezka = path;
    map.head_name = fixture.name;
    map.csv_modes.clear();
    // Modes keep the file's order; change_mode turns a mode's position into nr_mode.
    for (const auto& m : fixture.modes) map.csv_modes.push_back(m.name);
    // What a mode of the previous file gave no longer describes the head until a mode of this
    // one is chosen: no channels, no travels (a run refuses travels that are not above 1).
    map.csv_kanaly.clear();
    map.csv_glowa.clear();
    map.zakres_Pan = -1;
    map.zakres_Tilt = -1;
    map.pan_kalmin = 0;
    map.pan_kalmax = 0;
    plik = std::move(fixture);
}

void ruchoma_glowa::read_gdtf_channel() {
    if (!plik) throw std::logic_error("No GDTF file is loaded");
    // Built from the current map, so dmx_start and nr_mode must be set before the call; the frame
    // is replaced wholesale with the mode's defaults.
    ChannelMapResult result = build_channel_map(*plik, map);
    map = std::move(result.map);
    frame.assign(result.frame);
}

void ruchoma_glowa::add_calibrated_fixture(const std::string& path, const std::string& name,
                                           const CalibrationTime& date, const nlohmann::ordered_json& pan_range,
                                           const nlohmann::ordered_json& tilt_range,
                                           const nlohmann::ordered_json& step_t) {
    db.add_record(path, name, date, pan_range, tilt_range, step_t);
}

}  // namespace q58::sequencer
