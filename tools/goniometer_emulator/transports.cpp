/*
 * Connects the controller to its two transports and to a port list. The pseudo-terminal's
 * background thread reads bytes from the master side and passes them to `feed`, then collects
 * `take_output` into a pending buffer and writes it back. An in-process link does the same on the
 * caller's own thread, pulling the controller's output into its buffer on each read. Unplugging
 * closes the terminal or clears the bridge's plugged flag. Replugging opens a new terminal or
 * bumps the generation, then calls `power_on`, so the start-up events are queued for the new
 * connection.
 */
#include "transports.hpp"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "pseudo_terminal.hpp"

namespace q58::goniometer_emulator {

namespace {

// Used both as the poll timeout and as the idle sleep, so the loop wakes at least this often to
// send timed output (delayed replies, the live stream) even when no input arrives.
constexpr auto kTick = std::chrono::milliseconds(2);
// The pending output is capped at 64 KiB; while nobody reads the slave side, the oldest bytes are
// dropped and the newest 65536 are kept.
constexpr std::size_t kMaxUnsent = 1 << 16;

}  // namespace

// ---------------------------------------------------------------- pseudo-terminal

ControllerPty::ControllerPty(std::shared_ptr<GoniometerController> controller) : controller_(std::move(controller)) {
    // The terminal is opened before the thread starts, because `run` reads `master_fd_` right
    // away.
    open_terminal();
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

// `stop` joins the thread first, so closing the descriptors cannot race with `run` using them.
ControllerPty::~ControllerPty() {
    stop();
    std::lock_guard lock(m_);
    close_terminal();
}

void ControllerPty::open_terminal() {
    const emulator::PseudoTerminal terminal = emulator::open_raw_pty(true);
    master_fd_ = terminal.master;
    slave_fd_ = terminal.slave;
    path_ = terminal.path;
    // Output left pending for the old terminal is never written to the new one.
    unsent_.clear();
}

void ControllerPty::close_terminal() {
    if (master_fd_ >= 0) ::close(master_fd_);
    if (slave_fd_ >= 0) ::close(slave_fd_);
    // -1 marks the bridge as unplugged for `device`, `plugged` and `run`; a second unplug closes
    // nothing.
    master_fd_ = slave_fd_ = -1;
}

// Returns nullopt while unplugged, so `EmulatorPorts::comports` leaves this port out.
std::optional<std::string> ControllerPty::device() const {
    std::lock_guard lock(m_);
    if (master_fd_ < 0) return std::nullopt;
    return path_;
}

std::string ControllerPty::path() const {
    std::lock_guard lock(m_);
    return path_;
}

bool ControllerPty::plugged() const {
    std::lock_guard lock(m_);
    return master_fd_ >= 0;
}

void ControllerPty::unplug() {
    std::lock_guard lock(m_);
    close_terminal();
}

void ControllerPty::replug() {
    {
        std::lock_guard lock(m_);
        // A replug while plugged does nothing, and in that case no start-up events are sent.
        if (master_fd_ >= 0) return;
        open_terminal();
    }
    // Called after `m_` is released; the queued start-up events are written to the new terminal on
    // `run`'s next pass.
    controller_->power_on();
}

void ControllerPty::stop() {
    // After a join the thread is no longer joinable, so the destructor's call after an explicit
    // `stop` returns at once.
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void ControllerPty::run(std::stop_token stop) {
    char buf[4096];
    while (!stop.stop_requested()) {
        int fd;
        {
            std::lock_guard lock(m_);
            // The descriptor is copied under the lock and the poll runs without it, so `unplug`
            // and `replug` are not blocked during the wait.
            fd = master_fd_;
        }
        if (fd < 0) {
            // Output is drained and thrown away while unplugged, so replies and events from that
            // time never reach the next terminal.
            controller_->take_output();  // a controller without its bridge talks to nobody
            std::this_thread::sleep_for(kTick);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(kTick.count()));
        std::lock_guard lock(m_);
        // If the terminal was closed or replaced during the poll, `fd` is stale; this pass is
        // skipped.
        if (master_fd_ != fd) continue;  // unplugged meanwhile
        if (p.revents & POLLIN) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            // A read of zero bytes or an error is ignored, and the next pass tries again.
            if (got > 0) controller_->feed(std::string_view(buf, static_cast<std::size_t>(got)));
        }
        unsent_ += controller_->take_output();
        if (unsent_.size() > kMaxUnsent) unsent_.erase(0, unsent_.size() - kMaxUnsent);
        while (!unsent_.empty()) {
            // Writes may be partial: written bytes are erased, and a zero or failed write leaves
            // the rest for the next pass.
            const ssize_t n = ::write(fd, unsent_.data(), unsent_.size());
            if (n <= 0) break;
            unsent_.erase(0, static_cast<std::size_t>(n));
        }
    }
}

// ---------------------------------------------------------------- in-process link

namespace {

class ControllerLink : public device::Link {
public:
    // The generation is captured when the link is opened; `alive` compares it so a link opened
    // before an unplug stays dead after a replug.
    ControllerLink(std::shared_ptr<InProcessBridge> bridge, int generation, double read_timeout)
        : bridge_(std::move(bridge)), generation_(generation), timeout_(read_timeout) {}

    // Feeds the controller on the caller's thread; `check` throws `LinkError` when the link is
    // closed or the bridge is unplugged or replugged since.
    void write(std::string_view bytes) override {
        check();
        bridge_->controller().feed(bytes);
    }
    // Pulls output every 1 ms of the controller's clock until an LF or the deadline (0.1 s gives
    // now + 100 ms). On timeout it returns the partial bytes collected so far, possibly empty, and
    // empties the buffer.
    std::string readline() override {
        std::string line;
        const auto deadline = clock().now() + timeout();
        for (;;) {
            pull();
            const auto lf = input_.find('\n');
            if (lf != std::string::npos) {
                line = input_.substr(0, lf + 1);
                input_.erase(0, lf + 1);
                return line;
            }
            if (clock().now() >= deadline) break;
            clock().sleep_for(std::chrono::milliseconds(1));
        }
        line.swap(input_);
        return line;
    }
    // Waits only until some byte is there, then returns at most `n`, so it may return fewer.
    std::string read(std::size_t n) override {
        const auto deadline = clock().now() + timeout();
        pull();
        while (input_.empty() && clock().now() < deadline) {
            clock().sleep_for(std::chrono::milliseconds(1));
            pull();
        }
        std::string out = input_.substr(0, n);
        input_.erase(0, out.size());
        return out;
    }
    std::size_t in_waiting() override {
        pull();
        return input_.size();
    }
    // Pulls first, so output already queued in the controller is discarded as well.
    void reset_input_buffer() override {
        pull();
        input_.clear();
    }
    bool is_open() const override { return open_; }
    void open() override {
        if (!alive()) throw device::LinkError("device not present");
        open_ = true;
    }
    void close() override { open_ = false; }
    std::string description() const override { return "emulated goniometer controller"; }

private:
    bool alive() const { return bridge_->plugged() && bridge_->generation() == generation_; }
    void check() const {
        if (!open_) throw device::LinkError("Port not open");
        if (!alive()) throw device::LinkError("device disconnected");
    }
    void pull() {
        check();
        input_ += bridge_->controller().take_output();
    }
    device::Clock& clock() { return bridge_->controller().clock(); }
    // Seconds as a double become the clock's duration: 0.1 gives 100 ms.
    device::Clock::duration timeout() const {
        return std::chrono::duration_cast<device::Clock::duration>(std::chrono::duration<double>(timeout_));
    }

    std::shared_ptr<InProcessBridge> bridge_;
    int generation_;
    double timeout_;
    // A link is returned already open.
    bool open_ = true;
    std::string input_;
};

}  // namespace

InProcessBridge::InProcessBridge(std::shared_ptr<GoniometerController> controller, std::string name)
    : controller_(std::move(controller)), name_(std::move(name)) {}

std::optional<std::string> InProcessBridge::device() const {
    if (!plugged_) return std::nullopt;
    return name_;
}

std::shared_ptr<device::Link> InProcessBridge::open_link(const std::string& device, double read_timeout) {
    if (!plugged_ || device != name_) throw device::LinkError("cannot open " + device);
    // `shared_from_this` needs the bridge to be owned by a `shared_ptr`; the link keeps the bridge
    // alive.
    return std::make_shared<ControllerLink>(shared_from_this(), generation_.load(), read_timeout);
}

void InProcessBridge::unplug() { plugged_ = false; }

void InProcessBridge::replug() {
    if (plugged_) return;
    // The generation is bumped before `plugged_` is set, so links from before the unplug fail
    // `alive`.
    ++generation_;
    plugged_ = true;
    controller_->power_on();
}

// ---------------------------------------------------------------- port list

void EmulatorPorts::add(std::shared_ptr<Bridge> bridge, std::string serial, int vid, int pid) {
    device::PortInfo p;
    p.vid = vid;
    p.pid = pid;
    p.serial_number = std::move(serial);
    p.description = "CP2102N USB to UART Bridge Controller";
    std::lock_guard lock(m_);
    entries_.push_back({std::move(bridge), std::move(p)});
}

void EmulatorPorts::add_port(device::PortInfo port) {
    std::lock_guard lock(m_);
    entries_.push_back({nullptr, std::move(port)});
}

std::vector<device::PortInfo> EmulatorPorts::comports() {
    std::lock_guard lock(m_);
    std::vector<device::PortInfo> out;
    for (const auto& e : entries_) {
        // Plain ports are always listed. Bridge entries appear only while `device()` names them,
        // with the path filled in at listing time, so a replugged terminal's new path shows.
        if (!e.bridge) {
            out.push_back(e.port);
        } else if (auto d = e.bridge->device()) {
            device::PortInfo p = e.port;
            p.device = *d;
            out.push_back(std::move(p));
        }
    }
    return out;
}

}  // namespace q58::goniometer_emulator
