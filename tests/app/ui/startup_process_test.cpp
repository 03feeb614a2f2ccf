// Starts the q58 program as a process with its own home and data folders and a small
// installation tree, and checks what it leaves in the data folders.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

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

    // Starts the program and waits until the main data folder's hooks are in place.
    void start(QProcess& p) const {
        const fs::path log = main_dir() / "logs/app.log";
        const std::string ready = "Logs in: " + (main_dir() / "logs").string();
        const std::size_t before = fs::exists(log) ? count(read_text(log), ready) : 0;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(QString::fromStdString(work().string()));
        p.setProgram(QString::fromStdString((fs::path(Q58_BIN_DIR) / "q58").string()));
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
        for (int i = 0; i < 200; ++i) {
            if (fs::exists(log) && count(read_text(log), ready) > before) return;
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
    // The spectrum strip image goes into the working folder, after the data folders.
    for (int i = 0; i < 200 && !fs::exists(work() / "new_bg.png"); ++i) p.waitForFinished(50);
    stop(p);
    EXPECT_TRUE(fs::exists(work() / "new_bg.png"));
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
