#include "emulator_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "pseudo_terminal.hpp"

namespace q58::emulator {

namespace {

void write_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = ::write(fd, bytes.data() + sent, bytes.size() - sent);
            if (w > 0) {
                sent += static_cast<std::size_t>(w);
            } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
            } else {
                return;
            }
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return;
        }
    }
}

// Waits for the delay unless the wake pipe says stop; false when stopping.
bool pause(int wake_fd, std::chrono::milliseconds delay) {
    if (delay.count() <= 0) return true;
    pollfd p{wake_fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(delay.count())) == 0;
}

// Waits until `when` (to the microsecond) unless the wake pipe says stop; false when stopping.
bool pause_until(int wake_fd, LinePacing::Clock::time_point when) {
    for (;;) {
        const auto left = when - LinePacing::Clock::now();
        if (left <= LinePacing::Clock::duration::zero()) return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd p{wake_fd, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r > 0) return false;
        if (r < 0 && errno != EINTR) return true;
    }
}

// A paced line keeps its times to a few microseconds, not the default 50 µs of timer slack.
void precise_timers(const LinePacing& pacing) {
    if (pacing.paced()) ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
}

// A paced reply goes out in small pieces, each when its last character would have: a reader
// never has a character before the line could have brought it.
constexpr std::size_t kPacedPiece = 16;

// The replies to the bytes that had arrived by `arrived`. A paced reply starts on the line as soon
// as the device has its command (or after its delay): the time this process took to work out the
// answer is not the device's.
void send_replies(int fd, int wake_fd, const ProcessResult& result, LinePacing& pacing,
                  LinePacing::Clock::time_point arrived) {
    for (const auto& r : result.replies) {
        if (!pacing.paced()) {
            if (!pause(wake_fd, r.delay)) return;
            write_all(fd, r.bytes);
            continue;
        }
        if (r.bytes.empty()) continue;
        const auto start = pacing.schedule_reply(arrived + r.delay, r.bytes.size());
        for (std::size_t at = 0; at < r.bytes.size(); at += kPacedPiece) {
            const std::size_t n = std::min(kPacedPiece, r.bytes.size() - at);
            if (!pause_until(wake_fd, start + pacing.char_time() * static_cast<long>(at + n))) return;
            write_all(fd, r.bytes.substr(at, n));
        }
    }
}

// Waits until the line has brought the received bytes, so that the emulator is fed them then;
// the moment they were all there, or nothing when stopping.
std::optional<LinePacing::Clock::time_point> receive(int wake_fd, LinePacing& pacing, std::string_view bytes) {
    if (!pacing.paced()) return LinePacing::Clock::now();
    const auto arrived = pacing.arrival(LinePacing::Clock::now(), bytes.size());
    if (!pause_until(wake_fd, arrived)) return std::nullopt;
    return arrived;
}

}  // namespace

LinePacing::Clock::duration LinePacing::char_time() const {
    if (!paced()) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / baud_));
}

LinePacing::Clock::time_point LinePacing::arrival(Clock::time_point now, std::size_t n) {
    in_free_ = std::max(now, in_free_) + char_time() * static_cast<long>(n);
    return in_free_;
}

LinePacing::Clock::time_point LinePacing::schedule_reply(Clock::time_point earliest, std::size_t n) {
    const auto start = std::max(earliest, out_free_);
    out_free_ = start + char_time() * static_cast<long>(n);
    return start;
}

TcpServer::TcpServer(std::shared_ptr<SpectrometerEmulator> emulator, int port, double baud)
    : emulator_(std::move(emulator)), pacing_(baud) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 4) != 0) {
        const std::string err = std::strerror(errno);
        ::close(listen_fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + err);
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

TcpServer::~TcpServer() {
    stop();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void TcpServer::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    const char c = 's';
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    thread_.join();
}

void TcpServer::run(std::stop_token stop) {
    precise_timers(pacing_);
    int client = -1;
    char buf[4096];
    // After a drop with `down_for`: connections are closed at once until then, as a network that
    // is away refuses them.
    std::chrono::steady_clock::time_point down_until{};
    while (!stop.stop_requested()) {
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}, {client, POLLIN, 0}};
        const int n = ::poll(fds, client >= 0 ? 3 : 2, 200);
        if (n < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0 && std::chrono::steady_clock::now() < down_until) {
                ::close(c);
            } else if (c >= 0) {
                // One client at a time: a new connection replaces the old one.
                if (client >= 0) ::close(client);
                client = c;
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                connections_.fetch_add(1);
            }
        }
        if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(client, buf, sizeof buf, 0);
            if (got <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            const std::string_view bytes(buf, static_cast<std::size_t>(got));
            const auto arrived = receive(wake_[0], pacing_, bytes);
            if (!arrived) break;
            const auto result = emulator_->process(bytes);
            send_replies(client, wake_[0], result, pacing_, *arrived);
            if (result.drop_connection) {
                ::shutdown(client, SHUT_RDWR);
                ::close(client);
                client = -1;
                down_until = std::chrono::steady_clock::now() + emulator_->faults().down_for;
            }
        }
    }
    if (client >= 0) ::close(client);
}

PtyServer::PtyServer(std::shared_ptr<SpectrometerEmulator> emulator, double baud)
    : emulator_(std::move(emulator)), pacing_(baud) {
    const PseudoTerminal terminal = open_raw_pty(false);
    master_fd_ = terminal.master;
    slave_fd_ = terminal.slave;
    path_ = terminal.path;
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

PtyServer::~PtyServer() {
    stop();
    if (master_fd_ >= 0) ::close(master_fd_);
    ::close(slave_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void PtyServer::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    const char c = 's';
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    thread_.join();
}

void PtyServer::run(std::stop_token stop) {
    precise_timers(pacing_);
    char buf[4096];
    while (!stop.stop_requested() && master_fd_ >= 0) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master_fd_, POLLIN, 0}};
        const int n = ::poll(fds, 2, 200);
        if (n < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (!(fds[1].revents & POLLIN)) continue;
        const ssize_t got = ::read(master_fd_, buf, sizeof buf);
        if (got <= 0) continue;
        const std::string_view bytes(buf, static_cast<std::size_t>(got));
        const auto arrived = receive(wake_[0], pacing_, bytes);
        if (!arrived) break;
        const auto result = emulator_->process(bytes);
        send_replies(master_fd_, wake_[0], result, pacing_, *arrived);
        if (result.drop_connection) {
            // A serial device that goes away: the terminal is gone for good.
            ::close(master_fd_);
            master_fd_ = -1;
        }
    }
}

}  // namespace q58::emulator
