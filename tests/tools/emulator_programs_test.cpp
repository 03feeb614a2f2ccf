// The emulator programs as scripts run them: the line that says where they serve, a clean end on
// SIGTERM, and a command line they refuse.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "sequencer/gdtf_reader.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

std::string program(const std::string& name) { return (fs::path(Q58_BIN_DIR) / name).string(); }

bool accepts_connection(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// One program to start and its arguments. The first argument, when there is one, decides which
// announcement line the test waits for.
struct ProgramRun {
    const char* program;
    std::vector<std::string> args;
};

// For each run, the program must print the line that says where it serves. The endpoint it names
// must work: a port that takes a connection, or a path that is a character device. Stopping it
// with a limit of 20000 must give exit code 0.
TEST(EmulatorPrograms, SayWhereTheyServeAndEndCleanlyOnSigterm) {
    const ProgramRun runs[] = {
        {"spectrometer_emulator", {"--tcp", "0"}},
        {"spectrometer_emulator", {"--pty"}},
        {"goniometer_emulator", {}},
        {"dmx_emulator", {}},
    };
    for (const ProgramRun& r : runs) {
        // The trace joins the program and its first argument, e.g. "spectrometer_emulator --tcp".
        // This tells the two spectrometer runs apart in a failure.
        SCOPED_TRACE(std::string(r.program) + (r.args.empty() ? "" : " " + r.args.front()));
        q58::test::ChildProcess p(program(r.program), r.args);
        // Only a first argument of exactly "--tcp" selects TCP. Every other run expects a
        // pseudo-terminal under /dev/: the pty spectrometer and the two emulators started with no
        // arguments.
        const bool tcp = !r.args.empty() && r.args.front() == "--tcp";
        // An empty result means no such line was seen. The assertion below turns that into a
        // failure whose message is everything the program printed.
        const std::string line = p.line_starting_with(tcp ? "tcp 127.0.0.1:" : "pty /dev/");
        ASSERT_FALSE(line.empty()) << p.seen();
        if (tcp) {
            EXPECT_TRUE(accepts_connection(std::stoi(line.substr(line.rfind(':') + 1)))) << line;
        } else {
            // Dropping the four characters "pty " leaves the device path, e.g. "/dev/pts/3", which
            // must exist as a character device.
            EXPECT_TRUE(fs::is_character_file(line.substr(4))) << line;
        }
        EXPECT_EQ(p.stop(20000), 0) << p.seen();
    }
}

// virtual_lab runs twice: once with a Gaussian luminaire, once as a moving head. In both runs it
// must print the addresses of its spectrometer, goniometer and DMX device, then "ready".
TEST(EmulatorPrograms, TheVirtualLabPrintsTheEnvironmentOfItsThreeDevices) {
    q58::test::TempDir tmp;
    // The head's GDTF file, in a folder with blanks that does not exist yet.
    const fs::path gdtf_folder = tmp.path() / "Q58 Spectrometer lab" / "head files";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--luminaire", "gauss30"},
          std::vector<std::string>{"--moving-head", "--gdtf", gdtf_folder.string()}}) {
        SCOPED_TRACE(args.front());
        q58::test::ChildProcess p(program("virtual_lab"), args);
        // Only the moving-head argument list has more than two entries, so only that run checks
        // the GDTF line.
        if (args.size() > 2) {
            const std::string line = p.line_starting_with("GDTF_FILE=");
            const fs::path file = gdtf_folder / "MH 5.gdtf";
            // The whole line must equal "GDTF_FILE=" followed by the full path. The blanks in the
            // folder and in "MH 5.gdtf" are kept as they are, with no quoting.
            EXPECT_EQ(line, "GDTF_FILE=" + file.string()) << p.seen();
            // The program's own reader takes it: the head and mode a measurement chooses.
            const q58::sequencer::GdtfFixture fixture = q58::sequencer::read_gdtf_file(file);
            EXPECT_EQ(fixture.name, "MH 5");
            ASSERT_EQ(fixture.modes.size(), 1u);
            EXPECT_EQ(fixture.modes[0].name, "Standard 6ch");
            EXPECT_EQ(fixture.modes[0].channels.size(), 4u);
        }
        const std::string spectrometer = p.line_starting_with("Q58_SPECTROMETER_ADDRESS=127.0.0.1:");
        const std::string goniometer = p.line_starting_with("Q58_GONIOMETER_PORT=/dev/");
        const std::string dmx = p.line_starting_with("Q58_DMX_PORT=/dev/");
        // EXPECT_EQ on the returned line means "ready" must be the whole line, not merely its
        // start.
        ASSERT_EQ(p.line_starting_with("ready"), "ready") << p.seen();
        ASSERT_FALSE(spectrometer.empty() || goniometer.empty() || dmx.empty()) << p.seen();
        EXPECT_TRUE(accepts_connection(std::stoi(spectrometer.substr(spectrometer.rfind(':') + 1)))) << spectrometer;
        // The value starts after the first '=': "Q58_GONIOMETER_PORT=/dev/pts/4" gives
        // "/dev/pts/4".
        EXPECT_TRUE(fs::is_character_file(goniometer.substr(goniometer.find('=') + 1))) << goniometer;
        EXPECT_TRUE(fs::is_character_file(dmx.substr(dmx.find('=') + 1))) << dmx;
        EXPECT_EQ(p.stop(20000), 0) << p.seen();
    }
}

// A client of the emulator's TCP link: one command line out, one reply line back.
class LinkClient {
public:
    // Connects to the loopback address at construction. `connected_` records whether connect
    // succeeded, and send refuses everything when it did not. The destructor closes the descriptor
    // either way.
    explicit LinkClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~LinkClient() { ::close(fd_); }
    bool send(const std::string& line) {
        // MSG_NOSIGNAL makes a send on a link the emulator has closed return an error instead of
        // raising SIGPIPE, which would end the test process. The send counts as a success only
        // when the whole line goes out in one call.
        return connected_ && ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    }
    // The reply line; "closed" when the emulator closed the link, "" when nothing came within `ms`.
    std::string reply(int ms) {
        // Reads until a newline is somewhere in the buffer. Each poll waits up to `ms` afresh, so
        // a reply that arrives in pieces can take longer than `ms` in all. A timeout returns
        // whatever arrived so far. An orderly close (recv 0) or an error returns "closed" and
        // discards any partial line. The returned text keeps its newline.
        std::string got;
        while (got.find('\n') == std::string::npos) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0) return got;
            char buf[512];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return "closed";
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int fd_;
    bool connected_ = false;
};

int served_port(q58::test::ChildProcess& p) {
    const std::string line = p.line_starting_with("tcp 127.0.0.1:");
    return line.empty() ? -1 : std::stoi(line.substr(line.rfind(':') + 1));
}

// The faults a person or a script plays with the program: a link dropped in the middle of a run of
// commands (here the third EEPROM write) with the network away for a while, a stall, a late reply.
TEST(EmulatorPrograms, TheSpectrometerEmulatorPlaysADroppedLinkAStallAndALateReply) {
    using Clock = std::chrono::steady_clock;
    const std::string write_byte = "H03001500ff\n";  // one EEPROM byte at address 21
    {
        // Only commands starting with H count towards --drop-after 2. The two writes are answered,
        // and the third drops the link. The emulator then refuses connections for 1500 ms.
        q58::test::ChildProcess p(program("spectrometer_emulator"),
                                  {"--tcp", "0", "--fault-commands", "H", "--drop-after", "2", "--down-for", "1500"});
        const int port = served_port(p);
        ASSERT_GT(port, 0) << p.seen();
        LinkClient link(port);
        ASSERT_TRUE(link.send("I\n"));
        EXPECT_EQ(link.reply(5000).substr(0, 1), "i") << "other commands do not count";
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(link.send(write_byte));
            EXPECT_EQ(link.reply(5000).substr(0, 1), "h");
        }
        ASSERT_TRUE(link.send(write_byte));
        // "closed" means recv saw the end of the link instead of a reply to the third write.
        EXPECT_EQ(link.reply(5000), "closed");
        const auto dropped = Clock::now();
        // Refused while the network is away, served again afterwards.
        std::string answer;
        Clock::time_point back;
        // Each attempt opens a new link and sends I. The loop ends at a reply starting with 'i' or
        // after 20 s. `back` is set after every attempt, so when the loop ends it holds the time
        // service answered again.
        while (answer.substr(0, 1) != "i" && Clock::now() - dropped < std::chrono::seconds(20)) {
            LinkClient again(port);
            again.send("I\n");
            answer = again.reply(5000);
            back = Clock::now();
        }
        EXPECT_EQ(answer.substr(0, 1), "i");
        // The bound is 100 ms under the 1500 of --down-for.
        EXPECT_GE(back - dropped, std::chrono::milliseconds(1400));
        EXPECT_EQ(p.stop(20000), 0) << p.seen();
    }
    {
        q58::test::ChildProcess p(program("spectrometer_emulator"), {"--tcp", "0", "--stall-after", "1"});
        LinkClient link(served_port(p));
        ASSERT_TRUE(link.send("I\n"));
        EXPECT_EQ(link.reply(5000).substr(0, 1), "i");
        ASSERT_TRUE(link.send("I\n"));
        EXPECT_EQ(link.reply(500), "") << "a stalled device answers nothing";
        EXPECT_EQ(p.stop(20000), 0) << p.seen();
    }
    {
        // With --late 400 --late-replies 1, the first reply is held back 400 ms. The check allows
        // it to come 10 ms sooner.
        q58::test::ChildProcess p(program("spectrometer_emulator"),
                                  {"--tcp", "0", "--late", "400", "--late-replies", "1"});
        LinkClient link(served_port(p));
        const auto sent = Clock::now();
        ASSERT_TRUE(link.send("I\n"));
        EXPECT_EQ(link.reply(5000).substr(0, 1), "i");
        EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(390));
        EXPECT_EQ(p.stop(20000), 0) << p.seen();
    }
}

// Each bad command line must print its message as a whole line and a line starting with "usage: "
// and the program's name, then exit with code 2.
TEST(EmulatorPrograms, AnOptionWithoutItsValueIsRefusedWithTheUsage) {
    struct Refusal {
        ProgramRun run;
        const char* message;
    };
    const Refusal refusals[] = {
        {{"spectrometer_emulator", {"--noise"}}, "spectrometer_emulator: --noise needs a value"},
        {{"spectrometer_emulator", {"--drop-after", "-1"}},
         "spectrometer_emulator: --drop-after needs a whole number of 0 or more"},
        {{"spectrometer_emulator", {"--late", "soon"}}, "spectrometer_emulator: --late needs a whole number of 0 or more"},
        {{"spectrometer_emulator", {"--tcp", "192.168.1.2:2323"}},
         "spectrometer_emulator: the emulator listens on 127.0.0.1 only"},
        {{"goniometer_emulator", {"--slow"}}, "--slow needs a value"},
        {{"dmx_emulator", {"--slots"}}, "--slots needs a value"},
        {{"dmx_emulator", {"--slots", "1,2"}}, "--slots needs four slot numbers"},
        {{"virtual_lab", {"--luminaire", "gauss"}},
         "virtual_lab: unknown luminaire \"gauss\" (cosine, gaussN with N the beam's width in degrees, batwing)"},
        {{"virtual_lab", {"--distance", "0"}}, "virtual_lab: --distance needs a distance above 0"},
        {{"virtual_lab", {"--pace", "0"}}, "virtual_lab: --pace needs a factor above 0"},
        {{"virtual_lab", {"--detector", "middle"}}, "virtual_lab: --detector needs calibration or centre"},
        {{"virtual_lab", {"--gdtf", ""}}, "virtual_lab: --gdtf needs a folder"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        q58::test::ChildProcess p(program(r.run.program), r.run.args);
        // The found line must equal the message exactly, not just start with it.
        EXPECT_EQ(p.line_starting_with(r.message), r.message) << p.seen();
        EXPECT_FALSE(p.line_starting_with(std::string("usage: ") + r.run.program).empty()) << p.seen();
        EXPECT_EQ(p.exit_code(20000), 2);
    }
}

}  // namespace
