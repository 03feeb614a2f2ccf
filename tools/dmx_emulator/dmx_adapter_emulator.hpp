#pragma once
// An emulated USB-DMX adapter: a pseudo-terminal standing in for the adapter's serial port,
// listed by a fake port enumerator with the adapter's USB ids. It cuts the received bytes into
// frames at the pauses between them, records each frame (its bytes, the break byte of the FT-X
// form, the line settings, the timing) and hands valid frames to a virtual moving head.
//
// A pseudo-terminal carries no break condition: the FT232R's break shows only as the pause
// before a frame, while the FT-X's break byte arrives as the frame's first byte. So a frame
// ends after a pause, or once it holds a whole frame's bytes (513, or 514 for the FT-X), since
// a busy machine may read two frames at once or see a pause inside one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/serial_link.hpp"
#include "virtual_moving_head.hpp"

namespace q58::emulator {

inline constexpr int kFtdiVendor = 0x0403;
inline constexpr int kFt232rProduct = 0x6001;
inline constexpr int kFtxProduct = 0x6015;

struct DmxAdapterConfig {
    int product = kFt232rProduct;      // kFt232rProduct or kFtxProduct
    std::string serial = "A9DMX0001";  // USB serial number (nine characters, as FTDI's)
    double frame_gap_s = 0.02;         // a pause this long ends a frame
    std::function<double()> clock;     // seconds; empty: the steady clock
    MovingHeadModel head;
    std::size_t keep_frames = 0;  // frames kept for frames(); 0: all
};

struct DmxFrameRecord;
// Called on the emulator's thread for every frame received.
using DmxFrameListener = std::function<void(const DmxFrameRecord&)>;

struct DmxFrameRecord {
    double t_start = 0;               // first byte received (emulator clock, s)
    double t_end = 0;                 // last byte received
    double gap_before = -1;           // pause since the previous frame's last byte; -1 for the first
    std::string bytes;                // everything received for the frame
    bool break_byte = false;          // FT-X form: a leading 0x00 sent as the break
    // Start code and slots (the bytes after the break byte); not named `slots`, which Qt
    // defines as a macro.
    std::vector<std::uint8_t> slot_bytes;
    // 513 slots with start code 0.
    bool valid() const { return slot_bytes.size() == 513 && slot_bytes[0] == 0; }
    // Line settings of the driver's side of the terminal when the frame ended.
    int baud = 0;
    int data_bits = 0;
    bool parity = false;
    int stop_bits = 0;
};

class DmxAdapterEmulator {
public:
    explicit DmxAdapterEmulator(DmxAdapterConfig config = {});
    ~DmxAdapterEmulator();
    DmxAdapterEmulator(const DmxAdapterEmulator&) = delete;
    DmxAdapterEmulator& operator=(const DmxAdapterEmulator&) = delete;

    // The terminal a driver opens (a new one after each plug()).
    std::string path() const;
    // The port list entry of the adapter (its ids and serial number).
    device::PortInfo port_info() const;
    bool plugged() const { return plugged_.load(); }
    // The adapter is pulled out: its terminal goes away, the driver's writes fail and the port
    // list no longer names it.
    void unplug();
    // The adapter comes back on a new terminal.
    void plug();

    std::vector<DmxFrameRecord> frames() const;
    std::size_t frame_count() const;
    void clear_frames();
    // Waits (real time) until at least n frames are recorded; false on time-out.
    bool wait_for_frames(std::size_t n, double timeout_s) const;

    std::shared_ptr<VirtualMovingHead> head() const { return head_; }
    void set_frame_listener(DmxFrameListener listener);
    const DmxAdapterConfig& config() const { return config_; }

private:
    void open_terminal();
    void close_terminal();
    void run(std::stop_token stop);
    // Records the first `size` pending bytes (all by default) as a frame.
    void finish_frame(std::size_t size = std::string::npos);
    std::size_t frame_bytes() const;
    double now() const;

    DmxAdapterConfig config_;
    std::shared_ptr<VirtualMovingHead> head_;
    std::atomic<bool> plugged_{false};

    mutable std::mutex terminal_mutex_;
    int master_fd_ = -1;
    int slave_fd_ = -1;  // kept open so the terminal survives a driver closing it
    std::string path_;
    int wake_[2] = {-1, -1};

    mutable std::mutex frames_mutex_;
    mutable std::condition_variable frames_cv_;
    std::vector<DmxFrameRecord> frames_;
    DmxFrameListener listener_;

    // Reader-thread state.
    std::string pending_;
    double pending_start_ = 0;
    double pending_last_ = 0;
    double last_frame_end_ = -1;

    std::jthread thread_;
};

// A port list holding the plugged emulated adapters (and any other entries added), in order.
class FakeDmxPortEnumerator : public device::PortEnumerator {
public:
    void add(std::shared_ptr<DmxAdapterEmulator> adapter);
    void add_port(device::PortInfo port);
    std::vector<device::PortInfo> comports() override;

private:
    std::mutex mutex_;
    struct Entry {
        std::shared_ptr<DmxAdapterEmulator> adapter;
        device::PortInfo port;
    };
    std::vector<Entry> entries_;
};

}  // namespace q58::emulator
