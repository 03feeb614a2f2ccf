#pragma once
// TCP client to the spectrometer's Wi-Fi module with the operations of a serial port: a
// connect time-out, a non-blocking socket and reads that wait up to `timeout` in 1 ms steps.
#include <mutex>
#include <string>

#include "device/link.hpp"

namespace q58::device {

class SocketIO : public Link {
public:
    SocketIO(std::string host, int port, double timeout = 0.6);
    ~SocketIO() override;
    SocketIO(const SocketIO&) = delete;
    SocketIO& operator=(const SocketIO&) = delete;

    void write(std::string_view bytes) override;
    std::string readline() override;
    std::string read(std::size_t n) override;
    std::size_t in_waiting() override;
    void reset_input_buffer() override;
    bool is_open() const override;
    void open() override;
    void close() override;
    std::string description() const override;

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    double timeout() const { return timeout_; }

private:
    void recv_to_buf();
    void close_locked();

    std::string host_;
    int port_;
    double timeout_;
    mutable std::mutex state_mutex_;  // socket and buffer
    std::mutex write_mutex_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace q58::device
