#pragma once
// Transports of the emulated spectrometer: a TCP server on 127.0.0.1 (one client at a time,
// like the device's Wi-Fi module) and a pseudo-terminal standing in for its USB serial port.
// Each runs one thread that feeds received bytes to the emulator and writes its replies.
//
// A server may pace its line like a serial link of the given speed: a command reaches the
// emulator when its last character would have arrived, and each reply character goes out one
// character time after the one before (8N1: ten bits a character). Baud 0 sends at once.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "emulator.hpp"

namespace q58::emulator {

// The device's USB serial link runs at this speed.
inline constexpr double kLinkBaud = 460800.0;

// Times the characters of a paced line, in each direction (the line is full duplex).
class LinePacing {
public:
    using Clock = std::chrono::steady_clock;
    explicit LinePacing(double baud = 0.0) : baud_(baud) {}
    bool paced() const { return baud_ > 0; }
    // One character on the wire: a start bit, eight data bits and a stop bit.
    Clock::duration char_time() const;
    // When the last of `n` characters written at `now` has arrived.
    Clock::time_point arrival(Clock::time_point now, std::size_t n);
    // When a reply of `n` characters that may start at `earliest` starts; its character i has
    // gone out at start + (i + 1) character times.
    Clock::time_point schedule_reply(Clock::time_point earliest, std::size_t n);

private:
    double baud_;
    Clock::time_point in_free_{};
    Clock::time_point out_free_{};
};

class TcpServer {
public:
    // Listens on 127.0.0.1:port (0: a free port chosen by the system).
    TcpServer(std::shared_ptr<SpectrometerEmulator> emulator, int port = 0, double baud = 0.0);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    int port() const { return port_; }
    // Connections accepted so far (not those refused while the link is down).
    int connections() const { return connections_.load(); }
    void stop();

private:
    void run(std::stop_token stop);

    std::shared_ptr<SpectrometerEmulator> emulator_;
    LinePacing pacing_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::jthread thread_;
};

class PtyServer {
public:
    explicit PtyServer(std::shared_ptr<SpectrometerEmulator> emulator, double baud = 0.0);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // The path a client opens, e.g. /dev/pts/3.
    const std::string& path() const { return path_; }
    void stop();

private:
    void run(std::stop_token stop);

    std::shared_ptr<SpectrometerEmulator> emulator_;
    LinePacing pacing_;
    int master_fd_ = -1;
    int slave_fd_ = -1;  // kept open so the terminal survives clients closing it
    int wake_[2] = {-1, -1};
    std::string path_;
    std::jthread thread_;
};

}  // namespace q58::emulator
