// The main window at its smallest size on the X server: what the layout gives each region there
// is what the screen shows, so a region pushed past the window's edge is cut for real.
#include <gtest/gtest.h>

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QTest>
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
#include "device/serial_link.hpp"
#include "screen_pixels.hpp"
#include "test_support.hpp"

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
    q58::app::ui::AppOptions options() const {
        q58::app::ui::AppOptions o;
        o.local_dir = local();
        o.home = tmp.path() / "home";
        o.driver.ports = std::make_shared<NoSerialPorts>();
        o.driver.tcp_timeout = 0.2;
        o.timings = {10ms, 60ms, 10ms, 150ms, 50ms};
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

}  // namespace

// At 1280 x 720, in every mode and sub-panel a person can open (the calibration panel asks the
// most height), the status line at the bottom lies wholly inside the window, nothing covers it,
// and its text is on the screen in the window's own pixels.
TEST(MainWindowSize, TheStatusLineIsWhollyVisibleAtTheSmallestSize) {
    SmallestWindowHome home;
    // The service edition, so the calibration panel is offered.
    q58::test::write_text(home.files() / "Calibration_data" / "add_file.txt", "1\r\n192.168.4.1\r\n1\r\n0\r\n0\r\n0\r\n");
    q58::app::ui::App app(home.options());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.built() && app.root()->isVisible(); }, 15000));
    dt::settle(300);  // the start-up maximises the window first
    q58::app::ui::MainWindow* window = app.root();
    window->showNormal();
    dt::show_and_settle(*window, QSize(1280, 720));
    ASSERT_EQ(window->size(), QSize(1280, 720)) << "the window is not at its smallest size";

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
    for (const Shown& state : states) {
        SCOPED_TRACE(state.name);
        state.open();
        app.update_log_label(std::string("Status line at the smallest size: ") + state.name, "red");
        dt::settle();
        ASSERT_EQ(window->size(), QSize(1280, 720));
        q58::app::ui::StatusLine* line = app.status_line();
        ASSERT_TRUE(line->isVisible());
        const QRect area(line->mapTo(window, QPoint(0, 0)), line->size());
        EXPECT_TRUE(window->rect().contains(area))
            << "the line spans y " << area.top() << ".." << area.bottom() << " of a window 720 high";
        EXPECT_EQ(line->visibleRegion(), QRegion(line->rect())) << "another region covers part of the line";
        const QImage shot = dt::screen_pixels(*window);
        const int text = red_pixels(shot, area);
        if (text < 50) dt::keep_image(shot, QStringLiteral("main_window_1280x720"));
        EXPECT_GE(text, 50) << "the line's text is not on the screen";
    }
}
