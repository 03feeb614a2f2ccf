// The main window on the smallest screen a person uses, framed by a window manager: what the
// screen shows of it, so a region pushed past the window's or the screen's edge is cut for real.
#include <gtest/gtest.h>

#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QSize>
#include <QString>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/app.hpp"
#include "app/ui/custom_panel.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "app/ui/ui_helpers.hpp"
#include "device/serial_link.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/screen_fit.hpp"
#include "managed_frame.hpp"
#include "qt_wait.hpp"
#include "reports/ui/color_report_window.hpp"
#include "screen_pixels.hpp"
#include "test_support.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace {

namespace dt = q58::display_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NoSerialPorts : public q58::device::PortEnumerator {
public:
    std::vector<q58::device::PortInfo> comports() override { return {}; }
};

// The main window over a copy of the installation's files, with no spectrometer.
struct SmallestWindowHome {
    SmallestWindowHome() {
        fs::create_directories(files());
        fs::copy(fs::path(Q58_SOURCE_DIR) / "files", files(), fs::copy_options::recursive);
    }
    fs::path local() const { return tmp.path() / "Q58 Spectrometer"; }
    fs::path files() const { return local() / "files"; }
    q58::app::ui::AppOptions options(q58::app::ui::AppTimings timings = {10ms, 60ms, 10ms, 150ms, 50ms}) const {
        q58::app::ui::AppOptions o;
        o.local_dir = local();
        o.home = tmp.path() / "home";
        o.driver.ports = std::make_shared<NoSerialPorts>();
        o.driver.tcp_timeout = 0.2;
        o.timings = timings;
        o.quit = [] {};
        o.show_startup_problems = [](const QString&) {};
        return o;
    }
    q58::test::TempDir tmp;
};

// Pixels of `area` in a strong red (the status line's "red" text, anti-aliased edges aside).
int red_pixels(const QImage& image, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++n;
        }
    return n;
}

// Waits, up to `ms`, until the window manager has framed `window` in the state asked for, Qt has
// heard where the manager put it (the layout inside follows Qt's view) and the frame the manager
// has set lies inside `available`, and that has held for half a second: the manager takes its
// steps one after another (state, frame, place) and the program fits the window after them, so
// a moment between two steps may look settled. Then reads the frame as it is.
dt::ManagedFrame framed_on_screen(const QWidget& window, bool maximised, const QRect& available, int ms) {
    const auto settled = [&](const dt::ManagedFrame& f) {
        return f.framed && f.maximised == maximised && f.client == window.geometry() && available.contains(f.outer());
    };
    QElapsedTimer held;
    (void)QTest::qWaitFor(
        [&] {
            if (!settled(dt::managed_frame(window))) {
                held.invalidate();
                return false;
            }
            if (!held.isValid()) held.start();
            return held.elapsed() >= 500;
        },
        ms);
    return dt::managed_frame(window);
}

std::string spans(const QRect& r) {
    return "x " + std::to_string(r.left()) + ".." + std::to_string(r.right()) + ", y " + std::to_string(r.top()) +
           ".." + std::to_string(r.bottom());
}

}  // namespace

// On a 1280 x 720 screen under a window manager, maximised as the program starts (a quick start,
// maximised before it is first shown, and a slow one) and then as a normal window: the window with
// the frame the window manager has set, title bar and borders included, lies inside the screen's
// available area, and in every mode and sub-panel a person can open (the calibration panel asks
// the most height) the status line lies wholly on the screen, nothing covers it, and its text is
// among the screen's pixels.
TEST(SmallScreen, TheStatusLineIsWhollyOnTheScreen) {
    // A quick start maximises the window before it is first shown; a slow one shows it first.
    const struct StartUp {
        const char* name;
        q58::app::ui::AppTimings timings;  // build, finish, maximize, start, tick
    } start_ups[] = {
        {"maximised before it is shown", {10ms, 1500ms, 10ms, 150ms, 50ms}},
        {"shown, then maximised", {10ms, 10ms, 400ms, 150ms, 50ms}},
    };
    for (const StartUp& start_up : start_ups) {
        SCOPED_TRACE(start_up.name);
        SmallestWindowHome home;
        // The service edition, so the calibration panel is offered.
        q58::test::write_text(home.files() / "Calibration_data" / "add_file.txt",
                              "1\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n0\r\n");
        q58::app::ui::App app(home.options(start_up.timings));
        Q58_ASSERT_WAIT(app.built() && app.root()->isVisible(), 15000);
        q58::app::ui::MainWindow* window = app.root();
        const QRect available = window->screen()->availableGeometry();
        ASSERT_LE(available.height(), 720) << "run on the 1280 x 720 screen of scripts/display_tests.sh";

        auto choose = [](QComboBox* combo, const char* entry) {
            const int i = combo->findText(QString::fromUtf8(entry));
            ASSERT_GE(i, 0) << entry;
            combo->setCurrentIndex(i);
            emit combo->activated(i);
        };
        q58::app::ui::MeasurePanel* measure = app.mode_column()->frame7_left_measure;
        q58::app::ui::CustomPanel* custom = app.mode_column()->frame7_left_custom;
        struct Shown {
            const char* name;
            std::function<void()> open;
        } states[] = {
            {"the start", [] {}},
            {"Measure, measurements",
             [&] {
                 QTest::mouseClick(app.top_bar()->button_measure, Qt::LeftButton);
                 choose(measure->type_measurement_spinbox, "-- Measurements --");
             }},
            {"Measure, filter", [&] { choose(measure->type_measurement_spinbox, "-- Filter Measurements --"); }},
            {"Measure, calibration", [&] { choose(measure->type_measurement_spinbox, "-- Calibration --"); }},
            {"File", [&] { QTest::mouseClick(app.top_bar()->button_file, Qt::LeftButton); }},
            {"Custom, stability",
             [&] {
                 QTest::mouseClick(app.top_bar()->button_custom, Qt::LeftButton);
                 choose(custom->type_measurement_spinbox_custom, "Stability in Time");
             }},
        };
        for (const bool maximised : {true, false}) {
            SCOPED_TRACE(maximised ? "maximised" : "normal window");
            if (!maximised) window->showNormal();
            // The frame the window manager has set, with its title bar, on the screen; once more
            // after every panel has been opened (nothing moved it off since).
            const auto expect_framed_on_screen = [&](const char* when) {
                const dt::ManagedFrame f = framed_on_screen(*window, maximised, available, 10000);
                EXPECT_TRUE(f.framed && f.extents.top() > 0) << when << ": no title bar";
                EXPECT_EQ(f.maximised, maximised) << when;
                EXPECT_TRUE(available.contains(f.outer()))
                    << when << ": the window with its frame spans " << spans(f.outer()) << " of a screen area "
                    << spans(available) << " (frame " << f.extents.left() << ", " << f.extents.top() << ", "
                    << f.extents.right() << ", " << f.extents.bottom() << ")";
            };
            expect_framed_on_screen("shown");
            dt::settle(300);
            for (const Shown& state : states) {
                SCOPED_TRACE(state.name);
                state.open();
                app.update_log_label(std::string("Status line on a small screen: ") + state.name, "red");
                dt::settle();
                q58::app::ui::StatusLine* line = app.status_line();
                ASSERT_TRUE(line->isVisible());
                // Where the line is on the screen: the window's place as the server has it.
                const QRect on_screen(dt::managed_frame(*window).client.topLeft() + line->mapTo(window, QPoint(0, 0)),
                                      line->size());
                EXPECT_TRUE(available.contains(on_screen))
                    << "the line spans " << spans(on_screen) << " of a screen area " << spans(available);
                EXPECT_EQ(line->visibleRegion(), QRegion(line->rect())) << "another region covers part of the line";
                const QImage shot = dt::screen_area(on_screen);
                const int text = red_pixels(shot, shot.rect());
                EXPECT_GE(text, 50)
                    << "the line's text is not on the screen: "
                    << dt::keep_image(dt::screen_area(available), QStringLiteral("main_window_1280x720")).toStdString();
            }
            expect_framed_on_screen("after the panels");
            // Back to the start's panels for the next window state.
            QTest::mouseClick(app.top_bar()->button_custom, Qt::LeftButton);
            dt::settle();
        }
    }
}

// On a 1280 x 720 screen under a window manager, over a maximised main window: the colorimetric
// "Measurement Report" and the LID visualiser (each asking 1200 x 800) open with their title
// bars and whole frames inside the screen's available area, and their smallest sizes still fit
// it, title bar included.
TEST(SmallScreen, ChildWindowsFitTheScreenWithTheirTitleBars) {
    SmallestWindowHome home;
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 10000));
    const QRect available = main.screen()->availableGeometry();
    ASSERT_LE(available.height(), 720) << "run on the 1280 x 720 screen of scripts/display_tests.sh";
    struct Child {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    } children[] = {
        {"Measurement Report",
         [&] {
             return std::make_unique<q58::reports::ui::rapot_color>(home.local() / "reports", nullptr, home.files());
         }},
        {"LID visualiser",
         [&] {
             return std::make_unique<q58::visualiser::ui::app_raprot>(home.local().string(), nullptr, home.files());
         }},
    };
    for (const Child& c : children) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> child = c.make();
        child->show();
        child->raise();
        const QRect asked = q58::app::ui::place_child_window(main, *child);
        // What the program asks of the window manager fits the screen with a title bar: some
        // managers shrink a window too tall for the screen, others leave its top off it.
        EXPECT_TRUE(available.contains(asked)) << "asked for " << spans(asked);
        EXPECT_TRUE(asked.contains(child->geometry()))
            << "the window's own area " << spans(child->geometry()) << " is not where it was asked for";
        // The frame the window manager has set, title bar included.
        const dt::ManagedFrame f = framed_on_screen(*child, false, available, 10000);
        EXPECT_TRUE(f.framed && f.extents.top() > 0) << "no title bar";
        EXPECT_TRUE(available.contains(f.outer()))
            << "the window with its frame spans " << spans(f.outer()) << " of a screen area " << spans(available)
            << ": "
            << dt::keep_image(dt::screen_area(available), QStringLiteral("child_window_1280x720")).toStdString();
        EXPECT_LE(child->minimumHeight() + f.extents.top() + f.extents.bottom(), available.height());
        EXPECT_LE(child->minimumWidth() + f.extents.left() + f.extents.right(), available.width());
    }
}

// The visualiser at its own size on the 1280 x 720 screen under a window manager: the left
// column has the width its frame asks for and each of its buttons and text boxes lies whole
// inside it (they were cut at their right edge); maximised, it stays maximised and fills the
// screen's area while a file loads and after.
TEST(SmallScreen, VisualiserLeftColumnIsWholeAndAMaximisedWindowStaysSo) {
    q58::foundations::ui::apply_dark_appearance(*qApp);  // as the program starts
    SmallestWindowHome home;
    q58::visualiser::ui::app_raprot w(home.local().string(), nullptr, home.files());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 10000));
    Q58_ASSERT_WAIT(w.frameGeometry().top() < w.geometry().top(), 10000);
    dt::settle(800);
    const QRect available = w.screen()->availableGeometry();
    const auto whole_left_column = [&](const char* when) {
        QFrame* left = w.parameter_frame;
        const QString image =
            dt::keep_image(dt::screen_area(available), QStringLiteral("visualiser_left_%1").arg(when));
        EXPECT_GE(left->width(), 300) << when << " " << image.toStdString();
        for (QWidget* child : left->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible()) continue;
            const QRect r = child->geometry();
            EXPECT_TRUE(left->rect().contains(r))
                << when << ": " << child->metaObject()->className() << " " << r.x() << ".." << r.right()
                << " in a column 0.." << left->width() - 1 << " " << image.toStdString();
            EXPECT_GE(r.width(), child->minimumSizeHint().width()) << when << ": " << child->metaObject()->className();
        }
        // Nothing of the window lies past its right edge: the tab view ends inside it.
        EXPECT_LE(w.tabview_all->geometry().right(), w.width() - 1) << when << " " << image.toStdString();
    };
    whole_left_column("normal");

    w.showMaximized();
    Q58_ASSERT_WAIT(w.isMaximized() && w.frameGeometry().width() >= available.width() - 2, 10000);
    dt::settle(600);
    QSignalSpy done(w.loader(), &q58::visualiser::ui::LidLoader::finished);
    w.load_ies(QString::fromStdString((fs::path(Q58_TEST_DATA_DIR) / "ies" / "lm63_2019.ies").string()));
    ASSERT_TRUE(done.wait(120000));
    ASSERT_TRUE(done.front().front().toBool());
    dt::settle(800);
    EXPECT_TRUE(w.isMaximized());
    EXPECT_GE(w.frameGeometry().width(), available.width() - 2)
        << dt::keep_image(dt::screen_area(available), QStringLiteral("visualiser_maximised")).toStdString();
    EXPECT_GE(w.frameGeometry().height(), available.height() - 2);
    whole_left_column("maximised");

    // Back to its own size with a file loaded, on every tab.
    w.showNormal();
    Q58_ASSERT_WAIT(!w.isMaximized(), 10000);
    dt::settle(600);
    for (const QString& tab : w.tabview_frames) {
        w.select_tab(tab);
        dt::settle(300);
        whole_left_column(qPrintable(QStringLiteral("loaded_%1").arg(tab.trimmed())));
    }
}
