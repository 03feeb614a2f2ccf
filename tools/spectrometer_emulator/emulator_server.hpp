#pragma once
// Transports of the emulated spectrometer: a TCP server on 127.0.0.1 (one client at a time,
// like the device's Wi-Fi module) and a pseudo-terminal standing in for its USB serial port.
// Each runs one thread that feeds received bytes to the emulator and writes its replies.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "emulator.hpp"

namespace q58::emulator {

class TcpServer {
public:
    // Listens on 127.0.0.1:port (0: a free port chosen by the system).
    TcpServer(std::shared_ptr<SpectrometerEmulator> emulator, int port = 0);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    int port() const { return port_; }
    // Connections accepted so far.
    int connections() const { return connections_.load(); }
    void stop();

private:
    void run(std::stop_token stop);

    std::shared_ptr<SpectrometerEmulator> emulator_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::jthread thread_;
};

class PtyServer {
public:
    explicit PtyServer(std::shared_ptr<SpectrometerEmulator> emulator);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // The path a client opens, e.g. /dev/pts/3.
    const std::string& path() const { return path_; }
    void stop();

private:
    void run(std::stop_token stop);

    std::shared_ptr<SpectrometerEmulator> emulator_;
    int master_fd_ = -1;
    int slave_fd_ = -1;  // kept open so the terminal survives clients closing it
    int wake_[2] = {-1, -1};
    std::string path_;
    std::jthread thread_;
};

}  // namespace q58::emulator
