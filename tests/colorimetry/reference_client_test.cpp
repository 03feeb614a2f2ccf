// The reference spectroradiometer client against a fake instrument service on 127.0.0.1 and a
// fake adb: the reply read across blocks, its parameters and spectrum, a silent or garbled
// instrument, and the CSV it saves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "colorimetry/reference_spectroradiometer.hpp"
#include "test_support.hpp"

namespace q58::colorimetry {
namespace {

// Stands in for the adb program: each run is recorded in `calls` and answered with `next`, so a
// test sets `next` before connect() to make the forward succeed or fail.
class FakeAdb : public foundations::ProcessRunner {
public:
    foundations::ProcessResult next{true, 0, ""};
    std::vector<std::vector<std::string>> calls;
    foundations::ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                                   const std::string&) override {
        // The client must run the adb path from its settings, which Rig sets to this one.
        EXPECT_EQ(program, "/opt/instrument/adb");
        calls.push_back(args);
        return next;
    }
};

// Accepts one connection and answers the measure request with the given blocks.
class FakeInstrument {
public:
    explicit FakeInstrument(std::vector<std::string> blocks) {
        // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads it
        // back into `port`, which the test hands to the client as its local port.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // The thread serves at most one client and sends the blocks only after the request has
        // arrived.
        thread_ = std::thread([this, blocks = std::move(blocks)] {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            char buf[64] = {};
            std::size_t got = 0;
            // Reads up to 26 bytes, the length of the measure request checked later, so `request`
            // holds it whole even if it arrives in pieces.
            while (got < 26) {
                const auto n = ::recv(c, buf + got, 26 - got, 0);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            request.assign(buf, got);
            for (const auto& b : blocks) {
                ::send(c, b.data(), b.size(), MSG_NOSIGNAL);
                // The pause between blocks makes the client likely to receive the reply in
                // separate reads, so its joining of reads is exercised.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            char drain[16];
            // Reading until the peer closes keeps the connection open until the client
            // disconnects, so no block is cut off by an early close.
            while (::recv(c, drain, sizeof drain, 0) > 0) {
            }
            ::close(c);
        });
    }
    // Shutting down the listener wakes an accept that never got a client, as when connect fails
    // before reaching the socket, so the join can return.
    ~FakeInstrument() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port = 0;
    std::string request;

private:
    int listener_ = -1;
    std::thread thread_;
};

std::string param(const std::string& n, const std::string& v) {
    return "<parameter name=\"" + n + "\" caption=\"" + n + "\">" + v + "</parameter>";
}

// A full reply: Ra and R01 to R14 (fifteen rendering values, no R15), a peak, and four spectrum
// rows, one of them negative and two sharing the largest value.
std::string reply_body() {
    std::string r = "<reply>" + param("Radiometric", "12.5") + param("x2", "0.4") + param("y2", "0.4") +
                    param("Y2", "100") + param("CCT", "3500") + param("Ra", "95.1") + param("R01", "90");
    // For i = 9 the name is "R09" and for i = 10 it is "R10"; the values run from 82 to 94.
    for (int i = 2; i <= 14; ++i) r += param((i < 10 ? "R0" : "R") + std::to_string(i), std::to_string(80 + i));
    r += param("ColPeak", "580");
    r += "<data><interpolation type=\"TR\"/><row nm=\"380\" value=\"0.5\"/><row nm=\"381\" value=\"-0.25\"/>"
         "<row nm=\"382\" value=\"2.5\"/><row nm=\"383\" value=\"2.5\"/></data></reply>";
    return r;
}

struct Rig {
    std::shared_ptr<FakeAdb> adb = std::make_shared<FakeAdb>();
    // The default reply timeout is 5000 ms; the silent case lowers it to 300 ms so its wait ends
    // quickly.
    ReferenceClientSettings settings(int port, int timeout_ms = 5000) {
        ReferenceClientSettings s;
        s.adb = "/opt/instrument/adb";
        s.local_port = port;
        s.reply_timeout = std::chrono::milliseconds(timeout_ms);
        return s;
    }
};

TEST(ReferenceClient, MeasuresAcrossBlocksAndSavesTheSpectrum) {
    const std::string body = reply_body();
    // The reply cut at odd places, the end text glued to the last data.
    FakeInstrument inst({body.substr(0, 100), body.substr(100, 777), body.substr(877) + "<nop />"});
    Rig rig;
    GLOpticSpectis5 client(rig.settings(inst.port), rig.adb);
    ASSERT_TRUE(client.connect());
    // connect() first asks adb to forward the local port to port 13000 on the device.
    EXPECT_EQ(rig.adb->calls.at(0),
              (std::vector<std::string>{"forward", "tcp:" + std::to_string(inst.port), "tcp:13000"}));
    client.measure();
    EXPECT_EQ(inst.request, "<request name=\"measure\" />");
    EXPECT_EQ(client.radiometric, "12.5");
    // X, Y and Z follow from x = y = 0.4 and Y = 100: X = x / y * Y = 100 and Z = (1 - x - y) / y
    // * Y = 0.2 / 0.4 * 100 = 50.
    EXPECT_DOUBLE_EQ(client.X, 100.0);
    EXPECT_DOUBLE_EQ(client.Y, 100.0);
    EXPECT_DOUBLE_EQ(client.Z, 50.0);
    EXPECT_EQ(client.x2, "0.4");
    EXPECT_EQ(client.CCT, "3500");
    EXPECT_EQ(client.peak, "580");
    // Ra fills slot 0 and R01 to R14 fill slots 1 to 14.
    ASSERT_EQ(client.CRI_table.size(), 16u);
    EXPECT_EQ(client.CRI_table[0], "95.1");
    EXPECT_EQ(client.CRI_table[1], "90");
    EXPECT_EQ(client.CRI_table[15], "");  // no R15 in the reply
    EXPECT_EQ(client.SPD_wavelengths, (std::vector<double>{380, 381, 382, 383}));
    // The -0.25 at 381 nm is stored as 0.
    EXPECT_EQ(client.SPD_values, (std::vector<double>{0.5, 0, 2.5, 2.5}));

    q58::test::TempDir dir;
    client.save((dir.path() / "ref").string());
    // save() also finds the largest value and the wavelength it occurs at.
    EXPECT_EQ(client.max_wart, 2.5);
    EXPECT_EQ(client.max_dlugosc, 382);  // the first of equal largest values
    EXPECT_EQ(q58::test::read_text(dir.path() / "ref.csv"),
              "dlugosc;pomiar\r\n380.0;0.5\r\n381.0;0\r\n382.0;2.5\r\n383.0;2.5\r\n");
    client.disconnect();
    // A second disconnect does no harm, and measure afterwards throws.
    client.disconnect();
    EXPECT_FALSE(client.is_connected);
    EXPECT_THROW(client.measure(), std::runtime_error);
}

TEST(ReferenceClient, SilentGarbledOrUnreachableInstrumentGivesClearErrors) {
    Rig rig;
    {
        FakeInstrument silent({"<reply>no end"});
        // With a 300 ms timeout the reply that never ends must give a timeout error, not a hang.
        GLOpticSpectis5 client(rig.settings(silent.port, 300), rig.adb);
        ASSERT_TRUE(client.connect());
        try {
            client.measure();
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("no complete answer"), std::string::npos) << e.what();
        }
    }
    {
        // Leading control bytes and an x2 of "abc", which is not a number, must make measure
        // throw.
        FakeInstrument garbled({"\x01\x02garbage" + param("x2", "abc") + "<nop />"});
        GLOpticSpectis5 client(rig.settings(garbled.port), rig.adb);
        ASSERT_TRUE(client.connect());
        EXPECT_THROW(client.measure(), std::runtime_error);
    }
    {
        // No blocks are needed, because adb fails and the client never opens the socket.
        FakeInstrument inst({});
        rig.adb->next = {true, 1, ""};  // adb could not forward
        GLOpticSpectis5 client(rig.settings(inst.port), rig.adb);
        EXPECT_FALSE(client.connect());
        EXPECT_FALSE(client.is_connected);
        // Even when adb cannot be run at all, connect returns false instead of throwing, and save
        // with no measurement throws.
        rig.adb->next = {false, -1, ""};
        EXPECT_FALSE(client.connect());
        EXPECT_THROW(client.save("x"), std::runtime_error);
    }
}

}  // namespace
}  // namespace q58::colorimetry
