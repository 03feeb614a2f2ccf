/*
 * Turns a pseudo-terminal into an emulated DMX adapter. The constructor opens the terminal and
 * starts a reader thread. That thread polls the master side together with a self-pipe, gathers
 * bytes in pending_ and cuts them into frames. finish_frame records each frame with the line
 * settings read back from the master, moves the virtual head on valid frames, stores the record
 * and wakes waiters and the listener. unplug and plug close and reopen the terminal only while the
 * thread is stopped or about to be woken, so a closed descriptor is never polled. terminal_mutex_
 * guards the descriptors and path, frames_mutex_ guards the records and listener, and only the
 * reader thread touches pending_.
 */
#include "dmx_adapter_emulator.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "line_settings.hpp"
#include "pseudo_terminal.hpp"

namespace q58::emulator {

DmxAdapterEmulator::DmxAdapterEmulator(DmxAdapterConfig config)
    : config_(std::move(config)), head_(std::make_shared<VirtualMovingHead>(config_.head)) {
    // The pipe must exist before the thread starts, since run polls wake_[0] from its first pass;
    // non-blocking ends let the drain loops stop at an empty pipe instead of blocking.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    open_terminal();
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

DmxAdapterEmulator::~DmxAdapterEmulator() {
    // A stop request alone does not end a poll already waiting up to 200 ms; the byte written to
    // the pipe wakes it so join returns at once.
    thread_.request_stop();
    const char c = 's';
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    if (thread_.joinable()) thread_.join();
    // The terminal is closed only after the join, so the thread never polls a closed descriptor.
    close_terminal();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

double DmxAdapterEmulator::now() const {
    // An injected clock lets tests set frame times; otherwise seconds on the steady clock are
    // used.
    if (config_.clock) return config_.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void DmxAdapterEmulator::open_terminal() {
    std::lock_guard lock(terminal_mutex_);
    // Already open: a second plug() keeps the current terminal and path.
    if (master_fd_ >= 0) return;
    const PseudoTerminal terminal = open_raw_pty(true);
    master_fd_ = terminal.master;
    slave_fd_ = terminal.slave;
    path_ = terminal.path;
    plugged_ = true;
}

void DmxAdapterEmulator::close_terminal() {
    std::lock_guard lock(terminal_mutex_);
    if (master_fd_ >= 0) ::close(master_fd_);
    if (slave_fd_ >= 0) ::close(slave_fd_);
    // -1 marks the terminal closed; run then polls only the wake pipe and finish_frame skips
    // reading line settings.
    master_fd_ = slave_fd_ = -1;
    plugged_ = false;
}

std::string DmxAdapterEmulator::path() const {
    std::lock_guard lock(terminal_mutex_);
    return path_;
}

device::PortInfo DmxAdapterEmulator::port_info() const {
    device::PortInfo p;
    p.device = path();
    p.vid = kFtdiVendor;
    p.pid = config_.product;
    p.serial_number = config_.serial;
    p.manufacturer = "FTDI";
    p.description = config_.product == kFtxProduct ? "FT-X USB UART (emulated)" : "FT232R USB UART (emulated)";
    return p;
}

void DmxAdapterEmulator::unplug() {
    // The reader thread may be polling the terminal: stop it, close, start it again, so no
    // closed descriptor is ever polled.
    thread_.request_stop();
    const char c = 'u';
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    if (thread_.joinable()) thread_.join();
    // Wake bytes left in the pipe are drained so the restarted thread begins with an empty pipe.
    char drain[16];
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
    close_terminal();
    // A new thread is started because a jthread's stop request cannot be withdrawn.
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

void DmxAdapterEmulator::plug() {
    open_terminal();
    const char c = 'p';
    // Wakes run so its next pass loads the new master_fd_ and polls it.
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
}

void DmxAdapterEmulator::set_frame_listener(DmxFrameListener listener) {
    std::lock_guard lock(frames_mutex_);
    listener_ = std::move(listener);
}

std::vector<DmxFrameRecord> DmxAdapterEmulator::frames() const {
    std::lock_guard lock(frames_mutex_);
    return frames_;
}

std::size_t DmxAdapterEmulator::frame_count() const {
    std::lock_guard lock(frames_mutex_);
    return frames_.size();
}

void DmxAdapterEmulator::clear_frames() {
    std::lock_guard lock(frames_mutex_);
    frames_.clear();
}

bool DmxAdapterEmulator::wait_for_frames(std::size_t n, double timeout_s) const {
    std::unique_lock lock(frames_mutex_);
    // The predicate is rechecked on each notify from finish_frame and on spurious wakeups; e.g.
    // wait_for_frames(3, 0.5) with 2 recorded waits at most half a second for the third.
    return frames_cv_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] { return frames_.size() >= n; });
}

// FT232R frames are 513 bytes (start code plus 512 slots); the FT-X form adds its leading break
// byte.
std::size_t DmxAdapterEmulator::frame_bytes() const { return config_.product == kFtxProduct ? 514 : 513; }

void DmxAdapterEmulator::finish_frame(std::size_t size) {
    // A pause with no bytes received records no empty frame.
    if (pending_.empty()) return;
    DmxFrameRecord r;
    r.t_start = pending_start_;
    r.t_end = pending_last_;
    // The first frame gets -1; later ones get the time from the previous frame's last byte to this
    // frame's first.
    r.gap_before = last_frame_end_ < 0 ? -1 : pending_start_ - last_frame_end_;
    // With the default npos size all pending bytes form the frame; surplus bytes after a full
    // frame stay in pending_ for the next one.
    r.bytes = pending_.substr(0, size);
    pending_.erase(0, r.bytes.size());
    // Leftover bytes arrived in the same read that ended this frame, so that read's time becomes
    // the next frame's start.
    pending_start_ = pending_last_;
    std::size_t first = 0;
    // Only a full 514-byte FT-X frame led by 0x00 counts as break byte plus frame; anything else
    // keeps all its bytes as slots.
    if (config_.product == kFtxProduct && r.bytes.size() == 514 && r.bytes[0] == '\0') {
        r.break_byte = true;
        first = 1;
    }
    r.slot_bytes.assign(r.bytes.begin() + static_cast<std::ptrdiff_t>(first), r.bytes.end());
    LineSettings line;
    {
        std::lock_guard lock(terminal_mutex_);
        // Settings are read as each frame ends, so a driver changing baud between frames shows per
        // frame; a failed read leaves the record's zeros.
        if (master_fd_ >= 0 && read_line_settings(master_fd_, line)) {
            r.baud = line.baud;
            r.data_bits = line.data_bits;
            r.parity = line.parity;
            r.stop_bits = line.stop_bits;
        }
    }
    last_frame_end_ = r.t_end;
    // The head moves only on valid frames, timed at the frame's last byte.
    if (r.valid()) head_->apply_frame(r.slot_bytes, r.t_end);
    DmxFrameListener listener;
    {
        std::lock_guard lock(frames_mutex_);
        listener = listener_;
        // Trims so that, with the new record, at most keep_frames remain; e.g. keep_frames 1 with
        // one stored erases 1 - 1 + 1 = 1 record before the push.
        if (config_.keep_frames > 0 && frames_.size() >= config_.keep_frames) {
            frames_.erase(frames_.begin(),
                          frames_.begin() + static_cast<std::ptrdiff_t>(frames_.size() - config_.keep_frames + 1));
        }
        frames_.push_back(r);
    }
    // Notify and listener run after frames_mutex_ is released, so a listener may call frames() or
    // frame_count() without deadlock.
    frames_cv_.notify_all();
    if (listener) listener(r);
}

void DmxAdapterEmulator::run(std::stop_token stop) {
    // Pause threshold in whole milliseconds for poll, at least 1: the default 0.02 s gives 20 ms.
    const int gap_ms = std::max(1, static_cast<int>(std::lround(config_.frame_gap_s * 1000)));
    char buf[4096];
    while (!stop.stop_requested()) {
        int fd;
        {
            std::lock_guard lock(terminal_mutex_);
            // The copy stays open while polled because unplug stops this thread before closing it.
            fd = master_fd_;
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        // With nothing pending the 200 ms timeout only bounds the wait; with bytes pending, a poll
        // timing out after gap_ms is the pause that ends a frame.
        const int n = ::poll(fds, fd >= 0 ? 2 : 1, pending_.empty() ? 200 : gap_ms);
        // EINTR goes round again; any other poll error ends the thread.
        if (n < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char drain[16];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
            // A wake restarts the loop to recheck the stop request and reload master_fd_.
            continue;
        }
        if (fd >= 0 && (fds[1].revents & POLLIN)) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                const double t = now();
                if (pending_.empty()) pending_start_ = t;
                pending_last_ = t;
                pending_.append(buf, static_cast<std::size_t>(got));
                while (pending_.size() >= frame_bytes()) finish_frame(frame_bytes());
                continue;
            }
        }
        // The FT-X's break byte is followed by its frame, however late that comes.
        const bool break_byte_only = config_.product == kFtxProduct && pending_ == std::string(1, '\0');
        // Only a poll timeout (n == 0) ends a partial frame; a lone FT-X break byte waits for the
        // frame bytes after it.
        if (n == 0 && !break_byte_only) finish_frame();
    }
    // Bytes still pending when the thread stops become one last frame.
    finish_frame();
}

void FakeDmxPortEnumerator::add(std::shared_ptr<DmxAdapterEmulator> adapter) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(adapter), {}});
}

void FakeDmxPortEnumerator::add_port(device::PortInfo port) {
    std::lock_guard lock(mutex_);
    // A plain port entry has no adapter; adapter entries take their port live from the adapter
    // instead.
    entries_.push_back({nullptr, std::move(port)});
}

std::vector<device::PortInfo> FakeDmxPortEnumerator::comports() {
    std::lock_guard lock(mutex_);
    std::vector<device::PortInfo> out;
    for (const auto& e : entries_) {
        // Plain ports are always listed; adapters only while plugged, with their current path.
        if (!e.adapter) {
            out.push_back(e.port);
        } else if (e.adapter->plugged()) {
            out.push_back(e.adapter->port_info());
        }
    }
    return out;
}

}  // namespace q58::emulator
