// The program ends when its main window is closed, by its close box as the window manager asks
// or by the program, or when it is sent SIGTERM, whatever else is open or running: the LID
// visualiser and the colorimetric "Measurement Report" shown, a report waiting for an office
// program that hangs. The windows only hide when closed themselves and the report's progress
// window holds the report window; none of them may hold the main window or keep the program
// alive, and no office program of ours may outlive it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "app/ui/app.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/startup.hpp"
#include "app/ui/status_line.hpp"
#include "device/serial_link.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "qt_wait.hpp"
#include "reports/ui/color_report_plugin.hpp"
#include "reports/ui/color_report_window.hpp"
#include "reports/ui/lid_report_service.hpp"
#include "test_support.hpp"
#include "visualiser/ui/report_hooks.hpp"
#include "visualiser/ui/visualiser_plugin.hpp"
#include "window_click.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NoPorts : public q58::device::PortEnumerator {
public:
    std::vector<q58::device::PortInfo> comports() override { return {}; }
};

// Sets an environment variable for the test's life.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The close box of `window`: the message a window manager sends when it is pressed
// (WM_PROTOCOLS with WM_DELETE_WINDOW), sent through the X server to the program.
void press_close_box(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "not on an X server";
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Counts the mouse presses that reach a widget of `window`.
class PressCounter : public QObject {
public:
    explicit PressCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_)
            ++presses;
        return false;
    }

private:
    QWidget* window_;
};

// The processes other than this one that carry `mark` in their environment: every program this
// test started, their children included.
std::vector<std::string> processes_marked(const std::string& mark) {
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        std::ifstream env(e.path() / "environ", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
        if (text.find(mark) == std::string::npos) continue;
        std::ifstream cmd(e.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        for (char& c : line)
            if (c == '\0') c = ' ';
        found.push_back(pid + " " + line);
    }
    return found;
}

// The installation, the data folders and an office program that never gets ready and never
// converts: a launcher that waits for a child of its own, as the office suite's does.
struct ProgramHome {
    ProgramHome()
        : mark("Q58_DISPLAY_TEST_MARK=" + std::to_string(::getpid()) + "-" + std::to_string(++runs)),
          data_env("XDG_DATA_HOME", (tmp / "data").string()),
          install_env("Q58_INSTALL_FILES", (fs::path(Q58_BIN_DIR) / "files").string()),
          path_env("PATH", (tmp / "bin").string() + ":" + std::getenv("PATH")) {
        fs::create_directories(files());
        fs::copy(fs::path(Q58_SOURCE_DIR) / "files", files(), fs::copy_options::recursive);
        q58::test::write_text(tmp / "bin" / "soffice", "#!/bin/sh\nsleep 600 &\nwait\n");
        fs::permissions(tmp / "bin" / "soffice", fs::perms::owner_all);
        ::putenv(mark.data());
    }
    ~ProgramHome() { ::unsetenv("Q58_DISPLAY_TEST_MARK"); }

    fs::path local() const { return tmp / "data" / "Q58 Spectrometer"; }
    fs::path files() const { return local() / "files"; }
    q58::app::ui::AppOptions options() const {
        q58::app::ui::AppOptions o;
        o.local_dir = local();
        o.home = tmp / "home";
        o.driver.ports = std::make_shared<NoPorts>();
        o.driver.tcp_timeout = 0.2;
        o.timings = {10ms, 60ms, 10ms, 150ms, 50ms};
        o.show_startup_problems = [](const QString&) {};
        // As the program: the visualiser and the colorimetric report plugged in; quit is the
        // program's own (the event loop ends).
        o.plugins.lid_visualiser = q58::visualiser::ui::lid_visualiser_factory();
        o.plugins.color_report = q58::reports::ui::color_report_factory();
        return o;
    }

    static inline int runs = 0;
    q58::test::TempDir tmp;
    std::string mark;
    ScopedEnv data_env, install_env, path_env;
};

}  // namespace

TEST(ProgramEnd, TheMainWindowsCloseOrSigtermEndsItWithEverythingOpen) {
    q58::visualiser::ui::set_report_services(q58::reports::ui::lid_report_services());
    // The visualiser's data folder is prepared once per process, as in the program: the second
    // run's visualiser uses the one in the first run's home, which therefore lives until the
    // test ends (removed after the first run, it was made again by the second and left behind
    // in the temporary folder). The second home lies within its life, so the variables they
    // set are put back in order.
    std::optional<ProgramHome> first_home, later_home;
    for (const char* how : {"close box", "close", "SIGTERM"}) {
        SCOPED_TRACE(how);
        later_home.reset();
        ProgramHome& home = first_home ? later_home.emplace() : first_home.emplace();
        auto app = std::make_unique<q58::app::ui::App>(home.options());
        q58::app::ui::close_on_termination_signals(*app);
        Q58_ASSERT_WAIT(app->built() && app->root()->isVisible(), 15000);

        // The LID visualiser with a distribution, as "Load IES" opens it.
        app->load_ies_file_path((fs::path(Q58_TEST_DATA_DIR) / "ies" / "lm63_2019.ies").string());
        Q58_ASSERT_WAIT(app->window_ies_raport() && app->window_ies_raport()->root()->isVisible(), 15000);

        // The colorimetric report of a measurement, as "Generate Report" opens it, writing a
        // report whose PDF never comes.
        auto& state = app->state();
        state.measured_wavelenght.clear();
        state.measured_values.clear();
        for (int nm = 360; nm <= 830; ++nm) {
            state.measured_wavelenght.push_back(nm);
            state.measured_values.push_back(1.0 + 0.001 * nm);
        }
        app->show_measure_results_window();
        ASSERT_NE(app->measure_raport(), nullptr);
        auto* report = qobject_cast<q58::reports::ui::rapot_color*>(app->measure_raport()->root());
        ASSERT_NE(report, nullptr);
        Q58_ASSERT_WAIT(report->isVisible(), 5000);
        report->ask_save_path = [&](const QString&, const QString&) {
            return QString::fromStdString((home.tmp / "report").string());
        };
        report->generate_color_report();
        Q58_ASSERT_WAIT(!processes_marked(home.mark).empty(), 10000);
        const auto progress_shown = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<q58::foundations::ui::ProgressDialog*>(w) && w->isVisible()) return true;
            return false;
        };
        Q58_ASSERT_WAIT(progress_shown(), 5000);

        // The main window goes on meanwhile: a click on it is taken.
        {
            PressCounter counter(app->root());
            QTest::qWait(50);
            q58::test::click_through_window(app->status_line());
            EXPECT_TRUE(QTest::qWaitFor([&] { return counter.presses > 0; }, 2000)) << "the main window took no click";
        }

        // The close as the window manager asks for it, or the signal; the event loop must end
        // by itself within 2 s.
        QElapsedTimer clock;
        QTimer give_up;
        give_up.setSingleShot(true);
        QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        QTimer::singleShot(0, [&, how] {
            clock.start();
            give_up.start(2000);
            if (std::string(how) == "close box")
                press_close_box(app->root());
            else if (std::string(how) == "close")
                app->root()->close();
            else
                ::kill(::getpid(), SIGTERM);
        });
        const int status = QCoreApplication::exec();
        give_up.stop();
        EXPECT_EQ(status, 0) << "the event loop still ran 2 s after the " << how;
        std::printf("%s: event loop ended after %lld ms\n", how, static_cast<long long>(clock.elapsed()));

        // The program's own end: its windows and workers go.
        app.reset();
        std::vector<std::string> left;
        for (int i = 0; i < 100 && !(left = processes_marked(home.mark)).empty(); ++i) QTest::qWait(50);
        EXPECT_TRUE(left.empty()) << "still running: " << (left.empty() ? std::string() : left.front());
        for (const std::string& p : left) {
            const pid_t pid = std::stoi(p);  // not left for the next tests
            ::kill(pid, SIGKILL);
        }
    }
}
