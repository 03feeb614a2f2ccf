/*
 * Serves the Link operations over a TCP connection that is always driven without blocking. open
 * resolves the host and connects within the timeout. Reads first move whatever the socket already
 * holds into buffer_ through recv_to_buf, and then hand bytes out from there. state_mutex_ guards
 * fd_ and buffer_, and waiting readers release it during their 1 ms sleeps. write_mutex_
 * serializes writers, which copy fd_ under state_mutex_ and then send without holding it. When the
 * peer closes the connection, fd_ becomes -1, but bytes already received stay readable until
 * close.
 */
#include "device/socket_io.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace q58::device {

namespace {

using SteadyTime = std::chrono::steady_clock;

// Tries each resolved address in turn and stops at the first that connects. The returned
// descriptor stays non-blocking. If every address fails, the message carries the last failure. The
// timeout is in seconds and applies to each address, so 0.6 gives up to 600 ms per address.
int connect_with_timeout(const std::string& host, int port, double timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) throw LinkError("cannot resolve " + host + ": " + ::gai_strerror(rc));
    std::string last_error = "no address";
    int result = -1;
    for (addrinfo* ai = found; ai != nullptr && result < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            last_error = std::strerror(errno);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int err = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                const int ms = static_cast<int>(timeout * 1000.0);
                const int n = ::poll(&p, 1, ms);
                if (n == 0) {
                    err = ETIMEDOUT;
                } else if (n < 0) {
                    err = errno;
                } else {
                    // Once poll reports the socket writable, SO_ERROR tells whether the connection
                    // actually succeeded: 0 means connected.
                    socklen_t len = sizeof err;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
        }
        if (err == 0) {
            result = fd;
        } else {
            last_error = std::strerror(err);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (result < 0) throw LinkError("cannot connect to " + host + ":" + service + ": " + last_error);
    return result;
}

}  // namespace

SocketIO::SocketIO(std::string host, int port, double timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout) {}

SocketIO::~SocketIO() { close(); }

std::string SocketIO::description() const { return "tcp://" + host_ + ":" + std::to_string(port_); }

// Reports false once the peer has closed, because recv_to_buf sets fd_ to -1.
bool SocketIO::is_open() const {
    std::lock_guard lock(state_mutex_);
    return fd_ >= 0;
}

void SocketIO::open() {
    std::lock_guard lock(state_mutex_);
    if (fd_ >= 0) return;
    fd_ = connect_with_timeout(host_, port_, timeout_);
}

void SocketIO::close() {
    std::lock_guard lock(state_mutex_);
    close_locked();
}

// Must be called with state_mutex_ held. Unlike a closure by the peer, this also drops the
// buffered bytes.
void SocketIO::close_locked() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

// Takes what the socket already holds; never blocks. The peer closing, or an error,
// closes the link.
void SocketIO::recv_to_buf() {
    char chunk[4096];
    while (fd_ >= 0) {
        // MSG_DONTWAIT keeps the read non-blocking. The loop keeps reading until the socket
        // reports no more data, so one call takes everything already received.
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        // Peer closed (n == 0) or a socket error: the link is gone, but bytes already
        // received stay readable until the next close.
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

// May close the link as a side effect if the peer has gone, but still counts the bytes received
// before that.
std::size_t SocketIO::in_waiting() {
    std::lock_guard lock(state_mutex_);
    recv_to_buf();
    return buffer_.size();
}

void SocketIO::reset_input_buffer() {
    // Drops stale replies: whatever already arrived is forgotten.
    std::lock_guard lock(state_mutex_);
    // Takes in what has already arrived before clearing, so replies sitting in the socket are
    // discarded as well.
    recv_to_buf();
    buffer_.clear();
}

void SocketIO::write(std::string_view bytes) {
    std::lock_guard wlock(write_mutex_);
    int fd;
    {
        std::lock_guard lock(state_mutex_);
        fd = fd_;
    }
    if (fd < 0) throw LinkError("Socket not open");
    std::size_t sent = 0;
    // The write deadline is four times the read timeout: the default of 0.6 s gives 2.4 s, and a
    // timeout of zero or less gives 2 s.
    const auto deadline = SteadyTime::now() + std::chrono::duration<double>(timeout_ > 0 ? timeout_ * 4 : 2.0);
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; the failure comes back as an
        // error instead. A send that returns 0, or fails with any other error, throws.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && SteadyTime::now() < deadline) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        throw LinkError("Socket connection broken");
    }
}

// Waits until some bytes arrive, the link closes or timeout_ passes, then returns at most n bytes.
// It returns an empty string on timeout or when closed, and it waits even when n is 0.
std::string SocketIO::read(std::size_t n) {
    const auto deadline = SteadyTime::now() + std::chrono::duration<double>(timeout_);
    std::unique_lock lock(state_mutex_);
    while (buffer_.empty() && fd_ >= 0 && SteadyTime::now() < deadline) {
        recv_to_buf();
        if (buffer_.empty()) {
            // The lock is released while sleeping so that writers copying fd_ and other callers
            // are not held up.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
    }
    const std::size_t take = std::min(n, buffer_.size());
    std::string out = buffer_.substr(0, take);
    buffer_.erase(0, take);
    return out;
}

// Returns one line including '\n'. On timeout, or once the peer has closed, it returns whatever is
// buffered without a line end, which may be empty.
std::string SocketIO::readline() {
    const auto deadline = SteadyTime::now() + std::chrono::duration<double>(timeout_);
    std::unique_lock lock(state_mutex_);
    for (;;) {
        const auto lf = buffer_.find('\n');
        if (lf != std::string::npos) {
            std::string line = buffer_.substr(0, lf + 1);
            buffer_.erase(0, lf + 1);
            return line;
        }
        if (fd_ < 0 || SteadyTime::now() >= deadline) break;
        recv_to_buf();
        // Sleeps only when no line has arrived and the link is still open. Otherwise the loop
        // returns at once on its next pass.
        if (buffer_.find('\n') == std::string::npos && fd_ >= 0) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
    }
    std::string rest;
    rest.swap(buffer_);
    return rest;
}

}  // namespace q58::device
