#pragma once
// How the emulated controller is reached: a pseudo-terminal standing in for the USB-UART
// bridge (unplugged and replugged at will), or an in-process link for tests and a virtual lab;
// and a port list naming either with the bridge's USB ids.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller.hpp"
#include "device/link.hpp"
#include "device/serial_link.hpp"

namespace q58::goniometer_emulator {

// The controller's USB-UART bridge (Silicon Labs) as the port list shows it.
inline constexpr int kBridgeVid = 0x10C4;
inline constexpr int kBridgePid = 0xEA60;
inline constexpr const char* kBridgeSerial = "EMU0001";

// Something a port list can name while it is plugged in.
class Bridge {
public:
    virtual ~Bridge() = default;
    virtual std::optional<std::string> device() const = 0;
};

class ControllerPty : public Bridge {
public:
    explicit ControllerPty(std::shared_ptr<GoniometerController> controller);
    ~ControllerPty() override;
    ControllerPty(const ControllerPty&) = delete;
    ControllerPty& operator=(const ControllerPty&) = delete;

    std::optional<std::string> device() const override;
    // The terminal's path (the last one while unplugged).
    std::string path() const;
    // The bridge goes away: the terminal is closed, the driver's reads and writes fail.
    void unplug();
    // A new terminal (under a new name) and the controller's start-up events.
    void replug();
    bool plugged() const;
    void stop();

private:
    void open_terminal();
    void close_terminal();
    void run(std::stop_token stop);

    std::shared_ptr<GoniometerController> controller_;
    mutable std::mutex m_;
    int master_fd_ = -1;
    int slave_fd_ = -1;  // kept open so the terminal survives clients closing it
    std::string path_;
    std::string unsent_;
    std::jthread thread_;
};

class InProcessBridge : public Bridge, public std::enable_shared_from_this<InProcessBridge> {
public:
    explicit InProcessBridge(std::shared_ptr<GoniometerController> controller,
                             std::string name = "emulated-goniometer");

    std::optional<std::string> device() const override;
    // A link to the controller, as opening the port gives it; throws device::LinkError when the
    // bridge is unplugged or `device` is not its name.
    std::shared_ptr<device::Link> open_link(const std::string& device, double read_timeout = 0.1);
    void unplug();
    void replug();
    bool plugged() const { return plugged_.load(); }
    // Counts plug-ins, so a link opened before an unplug stays dead after the replug.
    int generation() const { return generation_.load(); }
    GoniometerController& controller() { return *controller_; }

private:
    std::shared_ptr<GoniometerController> controller_;
    std::string name_;
    std::atomic<bool> plugged_{true};
    std::atomic<int> generation_{0};
};

// The machine's ports as a test wants them: the emulated bridges (while plugged in) and any
// other ports, in the order added.
class EmulatorPorts : public device::PortEnumerator {
public:
    void add(std::shared_ptr<Bridge> bridge, std::string serial = kBridgeSerial, int vid = kBridgeVid,
             int pid = kBridgePid);
    void add_port(device::PortInfo port);
    std::vector<device::PortInfo> comports() override;

private:
    struct Entry {
        std::shared_ptr<Bridge> bridge;
        device::PortInfo port;
    };
    std::mutex m_;
    std::vector<Entry> entries_;
};

}  // namespace q58::goniometer_emulator
