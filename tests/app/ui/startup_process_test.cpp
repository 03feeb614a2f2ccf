// Starts the q58 program as a process with its own home and data folders and a small
// installation tree, and checks what it leaves in the data folders.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.hpp"

using q58::test::read_text;
using q58::test::TempDir;
using q58::test::write_text;
namespace fs = std::filesystem;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        write_text(install() / "Calibration_data/add_file.txt", "0\n0\n0\n0\n0\n192.168.4.1\n");
        write_text(install() / "libs/ip_adress.txt", "192.168.4.1\n");
        fs::create_directories(install() / "libs/gonio");
        fs::copy_file(fs::path(Q58_SOURCE_DIR) / "files/installation_settings.json",
                      install() / "installation_settings.json");
        fs::create_directories(work());
    }

    fs::path install() const { return tmp.path() / "install/files"; }
    fs::path data() const { return tmp.path() / "data"; }
    fs::path main_dir() const { return data() / "Q58 Spectrometer"; }
    fs::path vis_dir() const { return data() / "Q58_VEV_Idazereriz"; }
    fs::path work() const { return tmp.path() / "work"; }

    QProcessEnvironment environment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString((tmp.path() / "home").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString(data().string()));
        env.insert("Q58_INSTALL_FILES", QString::fromStdString(install().string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Starts the program and waits until the main data folder's hooks are in place: the log's
    // record of them, and the fault log's header, written a moment after it.
    void start(QProcess& p) const {
        const fs::path log = main_dir() / "logs/app.log", faults = main_dir() / "logs/faulthandler.log";
        const std::string ready = "Logs in: " + (main_dir() / "logs").string(), header = "FAULTHANDLER ENABLED";
        const auto seen = [](const fs::path& file, const std::string& text) {
            return fs::exists(file) ? count(read_text(file), text) : std::size_t{0};
        };
        const std::size_t before = seen(log, ready), headers_before = seen(faults, header);
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(QString::fromStdString(work().string()));
        p.setProgram(QString::fromStdString((fs::path(Q58_BIN_DIR) / "q58").string()));
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
        for (int i = 0; i < 200; ++i) {
            if (seen(log, ready) > before && seen(faults, header) > headers_before) return;
            p.waitForFinished(50);
            ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        }
        FAIL() << "the program did not prepare its data folder";
    }

    static void stop(QProcess& p) {
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    // Runs the program once until its data folders are ready, then stops it.
    void run_once() const {
        QProcess p;
        ASSERT_NO_FATAL_FAILURE(start(p));
        stop(p);
    }

    TempDir tmp;
};

}  // namespace

TEST_F(Startup, FirstStartPreparesBothDataFolders) {
    QProcess p;
    ASSERT_NO_FATAL_FAILURE(start(p));
    // The spectrum strip image goes into the main data folder, after the data folders.
    for (int i = 0; i < 200 && !fs::exists(main_dir() / "new_bg.png"); ++i) p.waitForFinished(50);
    stop(p);
    EXPECT_TRUE(fs::exists(main_dir() / "new_bg.png"));
    // Nothing lands in the folder the program was started in, and the terminal stays quiet:
    // what the preparation notes is in the log.
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "");
    EXPECT_NE(read_text(main_dir() / "logs/app.log").find("DEBUG [root] Pierwsze uruchomienie"), std::string::npos);
    for (const auto& dir : {main_dir(), vis_dir()}) {
        EXPECT_EQ(read_text(dir / "files/libs/ip_adress.txt"), "192.168.4.1\n") << dir;
        EXPECT_TRUE(fs::is_directory(dir / "files/libs/gonio")) << dir;
        EXPECT_TRUE(fs::exists(dir / "logs/app.log")) << dir;
        EXPECT_FALSE(fs::exists(dir / "logs/errors_unhandled.log")) << dir;
        EXPECT_EQ(count(read_text(dir / "logs/faulthandler.log"), "FAULTHANDLER ENABLED"), 1u) << dir;
        EXPECT_TRUE(fs::exists(dir / "files/key.key")) << dir;
        EXPECT_TRUE(fs::exists(dir / "files/mail_credentials.encrypted")) << dir;
    }
    // Records written after the main folder's set-up reach both process logs.
    std::string vis_log = read_text(vis_dir() / "logs/app.log");
    EXPECT_NE(vis_log.find("Logs in: " + (main_dir() / "logs").string()), std::string::npos);
}

// A program killed while a report's PDF was being made left the hidden folder it was made in
// beside the report, and the note that names it in the data folder: the next start removes both.
TEST_F(Startup, AStartRemovesThePdfFolderAKilledProgramLeftBesideItsReport) {
    run_once();
    const fs::path reports = tmp.path() / "Q58 Spectrometer reports";
    const fs::path left = reports / ".q58-pdf-Ab12Cd";
    write_text(left / "Raport 1.pdf", "%PDF-1.4 half");
    write_text(reports / "Raport 1.docx", "docx");
    // Named after the killed program's process, which has ended.
    QProcess ended;
    ended.start("sleep", {"0.1"});
    ASSERT_TRUE(ended.waitForStarted(5000));
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(5000));
    const fs::path note = main_dir() / "office-profile" / "pdf-work" / (std::to_string(pid) + "-0.note");
    write_text(note, left.string());

    QProcess p;
    ASSERT_NO_FATAL_FAILURE(start(p));
    for (int i = 0; i < 100 && fs::exists(left); ++i) p.waitForFinished(50);
    stop(p);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(note));
    EXPECT_EQ(read_text(reports / "Raport 1.docx"), "docx");
}

TEST_F(Startup, LaterStartsRestoreDeletedFilesAndKeepSavedSettings) {
    run_once();
    fs::remove(main_dir() / "files/libs/ip_adress.txt");
    write_text(main_dir() / "files/Calibration_data/add_file.txt", "1\n0\n0\n0\n0\n10.0.0.7\n");
    write_text(vis_dir() / "files/libs/ip_adress.txt", "changed\n");

    run_once();
    EXPECT_EQ(read_text(main_dir() / "files/libs/ip_adress.txt"), "192.168.4.1\n");
    EXPECT_EQ(read_text(vis_dir() / "files/libs/ip_adress.txt"), "changed\n");
    EXPECT_EQ(read_text(main_dir() / "files/Calibration_data/add_file.txt"), "1\n0\n0\n0\n0\n10.0.0.7\n");
    EXPECT_EQ(count(read_text(main_dir() / "logs/faulthandler.log"), "FAULTHANDLER ENABLED"), 2u);

    // An updated installation copy replaces the local one in the main data folder only.
    write_text(install() / "Calibration_data/add_file.txt", "0\n1\n0\n0\n0\n192.168.4.1\n");
    run_once();
    EXPECT_EQ(read_text(main_dir() / "files/Calibration_data/add_file.txt"), "0\n1\n0\n0\n0\n192.168.4.1\n");
    EXPECT_EQ(read_text(vis_dir() / "files/Calibration_data/add_file.txt"), "0\n0\n0\n0\n0\n192.168.4.1\n");
}

TEST_F(Startup, MissingInstallationTreeOnFirstStartEndsWithAMessage) {
    fs::remove_all(install());
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(QString::fromStdString(work().string()));
    p.start(QString::fromStdString((fs::path(Q58_BIN_DIR) / "q58").string()), {});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("installation tree"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(vis_dir() / "files"));
}

// A sensor table with a value that is not a number stops the build: the log names the file and
// its line, and the program ends with a failure status.
TEST_F(Startup, AWindowThatCannotBeBuiltEndsWithAFailureStatus) {
    write_text(install() / "Calibration_data/WSP_KALIB_DLUGOSC_CZUJNIKOW_SPEKTROMETRU.csv",
               "Sensors\r\nName;A0;A1;A2;A3;A4;A5\r\nS1;300;1,5;0;0;0;0\r\nS2;300;nan;0;0;0;0\r\n");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(QString::fromStdString(work().string()));
    p.start(QString::fromStdString((fs::path(Q58_BIN_DIR) / "q58").string()), {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const std::string log = read_text(main_dir() / "logs/app.log");
    EXPECT_NE(log.find("The main window could not be built"), std::string::npos) << log;
    EXPECT_NE(log.find("WSP_KALIB_DLUGOSC_CZUJNIKOW_SPEKTROMETRU.csv line 4"), std::string::npos) << log;
}

TEST_F(Startup, MissingInstallationTreeLaterRunsOnWithTheWorkingCopy) {
    run_once();
    fs::remove_all(install());
    QProcess p;
    ASSERT_NO_FATAL_FAILURE(start(p));
    EXPECT_EQ(p.state(), QProcess::Running);
    stop(p);
    EXPECT_TRUE(fs::exists(main_dir() / "files/libs/ip_adress.txt"));
}

TEST_F(Startup, StackDumpOnRequestLeavesTheProgramRunning) {
    QProcess p;
    ASSERT_NO_FATAL_FAILURE(start(p));
    const fs::path fault_log = main_dir() / "logs/faulthandler.log";
    const auto pid = static_cast<pid_t>(p.processId());
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGUSR1);
    bool dumped = false;
    for (int i = 0; i < 100 && !dumped; ++i) {
        p.waitForFinished(50);
        dumped = read_text(fault_log).find("Stack dump on request (SIGUSR1):") != std::string::npos;
    }
    EXPECT_TRUE(dumped);
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_EQ(read_text(vis_dir() / "logs/faulthandler.log").find("Stack dump"), std::string::npos);
    stop(p);
}

// A logout, a service stop or Ctrl+C in the terminal closes the program as its window's close
// does: the normal end runs (the outside programs stopped, the files written) and the exit is a
// clean one, not a death by the signal.
TEST_F(Startup, SigtermAndSigintEndTheProgramAsItsCloseDoes) {
    // The whole installation: the window is built.
    fs::copy(fs::path(Q58_BIN_DIR) / "files", install(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        const fs::path log = main_dir() / "logs/app.log";
        const auto logged = [&](const char* what) { return fs::exists(log) ? count(read_text(log), what) : 0; };
        const std::size_t built = logged("Main window built");
        const std::size_t closes = logged("The main window closes: the program ends");
        QProcess p;
        ASSERT_NO_FATAL_FAILURE(start(p));
        for (int i = 0; i < 300 && logged("Main window built") == built; ++i) p.waitForFinished(50);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString() << read_text(log);
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(15000)) << "still running after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal, its end skipped";
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(logged("The main window closes: the program ends"), closes + 1);
    }
}

// Every copy of a file that holds a key, a password or a code is readable by its owner only,
// in both data folders, also after a later start.
TEST_F(Startup, FilesHoldingSecretsAreOwnerOnly) {
    fs::copy_file(fs::path(Q58_SOURCE_DIR) / "files/libs/gonio/goniometer_settings.json",
                  install() / "libs/gonio/goniometer_settings.json");
    const std::set<std::string> secrets = {"installation_settings.json", "goniometer_settings.json", "key.key",
                                           "mail_credentials.encrypted"};
    const auto list_secrets = [&] {
        std::vector<std::pair<std::string, fs::perms>> found;
        for (const auto& e : fs::recursive_directory_iterator(data()))
            if (e.is_regular_file() && secrets.contains(e.path().filename().string()))
                found.emplace_back(fs::relative(e.path(), data()).string(), e.status().permissions() & fs::perms::mask);
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
    // Runs until the start-up is through (the strip image comes after every data-folder step).
    const auto run_through_start = [&] {
        fs::remove(main_dir() / "new_bg.png");
        QProcess p;
        ASSERT_NO_FATAL_FAILURE(start(p));
        for (int i = 0; i < 200 && !fs::exists(main_dir() / "new_bg.png"); ++i) p.waitForFinished(50);
        stop(p);
        ASSERT_TRUE(fs::exists(main_dir() / "new_bg.png"));
    };
    ASSERT_NO_FATAL_FAILURE(run_through_start());
    fs::permissions(main_dir() / "files/installation_settings.json", fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    ASSERT_NO_FATAL_FAILURE(run_through_start());
    const auto found = list_secrets();
    std::string listed;
    for (const auto& [file, mode] : found) listed += file + "\n";
    EXPECT_EQ(found.size(), 8u) << listed;
    for (const auto& [file, mode] : found) EXPECT_EQ(mode, owner_only) << file;
}

// Started from the build folder, the program takes its installation tree from the copy beside
// it; what it writes never reaches the source checkout.
TEST_F(Startup, RunFromTheBuildFolderLeavesTheCheckoutAlone) {
    const fs::path beside = fs::path(Q58_BIN_DIR) / "files";
    const fs::path source = fs::path(Q58_SOURCE_DIR) / "files";
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(beside)));
    EXPECT_FALSE(fs::equivalent(beside, source));
    EXPECT_EQ(read_text(beside / "Calibration_data/add_file.txt"), read_text(source / "Calibration_data/add_file.txt"));

    const auto checkout_status = [] {
        QProcess git;
        git.start("git", {"-C", QString::fromStdString(Q58_SOURCE_DIR), "status", "--porcelain"});
        if (!git.waitForFinished(20000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
            return std::optional<std::string>();
        return std::optional<std::string>(git.readAllStandardOutput().toStdString());
    };
    const auto before = checkout_status();
    if (!before) GTEST_SKIP() << "the sources are not a git checkout";
    const fs::path strip = fs::path(Q58_SOURCE_DIR) / "new_bg.png";
    const auto strip_time = [&] {
        return fs::exists(strip) ? std::optional(fs::last_write_time(strip)) : std::nullopt;
    };
    const auto strip_before = strip_time();

    auto env = environment();
    env.remove("Q58_INSTALL_FILES");
    const auto run = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(Q58_SOURCE_DIR));
        p.start(QString::fromStdString((fs::path(Q58_BIN_DIR) / "q58").string()), {});
        ASSERT_TRUE(p.waitForStarted(10000));
        for (int i = 0; i < 200 && !fs::exists(main_dir() / "new_bg.png"); ++i) p.waitForFinished(50);
        ASSERT_TRUE(fs::exists(main_dir() / "new_bg.png"));
        stop(p);
    };
    ASSERT_NO_FATAL_FAILURE(run());
    // The service edition and another address, as the settings write them, then a second start.
    write_text(main_dir() / "files/Calibration_data/add_file.txt", "1\n10.0.0.7\n0\n0\n0\n0\n");
    write_text(main_dir() / "files/libs/ip_adress.txt", "10.0.0.7");
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(checkout_status(), before);
    EXPECT_TRUE(strip_time() == strip_before);
}
