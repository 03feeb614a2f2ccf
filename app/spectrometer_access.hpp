#pragma once
// What the main window's tick and connection display need of the spectrometer driver, behind a
// small interface so that their rules are tested against a fake. DriverAccess forwards to the
// real driver.
#include <cstdint>
#include <string>

namespace q58::device {
class spectrometr_new;
}

namespace q58::app {

// The driver's state as one consistent reading.
struct SpectrometerStatus {
    bool czy_connected = false;
    // A connection's set-up runs: the flag above is set for its commands, but the device has not
    // answered it yet (a silent one never does).
    bool setting_up = false;
    bool czy_cnnected_by_wifi = false;
    bool czy_plug_in = false;
    bool czy_zgodnosc_wsp_kalibracyjnych = true;
    bool live_running = false;
    std::string host;
    // Connections the device answered the set-up of; whether the last one set the device up as
    // new (channel 2) rather than setting the channel in force again; that channel's name.
    std::uint64_t connections = 0;
    bool last_connection_first = true;
    std::string channel;
    // The integration time that set-up sent and read back from the device, us.
    double set_up_time_us = 0.0;
    // Connected and set up: a run's point may use the device. A connection attempt that reaches
    // the device's socket shows connected for a moment before its set-up fails.
    bool usable() const { return czy_connected && !setting_up; }
};

class SpectrometerAccess {
public:
    virtual ~SpectrometerAccess() = default;
    virtual SpectrometerStatus status() const = 0;
    // The address of the next connection attempt; the link in use is kept.
    virtual void set_host(const std::string& host) = 0;
    // Connects and starts the keep-alive (blocks while the connection is attempted).
    virtual void start_ping_thread() = 0;
    // Stops the keep-alive and closes the link.
    virtual void end_ping_thread() = 0;
};

class DriverAccess : public SpectrometerAccess {
public:
    explicit DriverAccess(device::spectrometr_new& driver) : driver_(driver) {}
    SpectrometerStatus status() const override;
    void set_host(const std::string& host) override;
    void start_ping_thread() override;
    void end_ping_thread() override;

private:
    device::spectrometr_new& driver_;
};

}  // namespace q58::app
