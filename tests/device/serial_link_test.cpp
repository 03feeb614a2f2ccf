// The serial link over a pseudo-terminal: reads, line ends and discarding pending input.
#include "device/serial_link.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "pseudo_terminal.hpp"

namespace q58::device {
namespace {

class PtyPair {
public:
    PtyPair() {
        const emulator::PseudoTerminal terminal = emulator::open_raw_pty(false);
        master_ = terminal.master;
        slave_ = terminal.slave;
        path_ = terminal.path;
    }
    ~PtyPair() {
        ::close(master_);
        ::close(slave_);
    }
    const std::string& path() const { return path_; }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Waits (5 s at most) until the link reports n bytes waiting.
bool waiting_reaches(SerialLink& link, std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (link.in_waiting() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SerialLink, ReadingAllWaitingBytesTakesThoseBehindAnEarlierLineToo) {
    PtyPair pty;
    SerialLink link(pty.path());
    link.open();
    pty.send("a\nb");
    EXPECT_EQ(link.readline(), "a\n");  // "b" is now held by the link
    pty.send("cd\n");
    ASSERT_TRUE(waiting_reaches(link, 4));
    const std::size_t n = link.in_waiting();
    EXPECT_EQ(link.read(n), "bcd\n");
    EXPECT_EQ(link.in_waiting(), 0u);
}

}  // namespace
}  // namespace q58::device
