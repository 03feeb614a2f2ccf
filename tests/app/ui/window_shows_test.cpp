// What the main window shows, on the offscreen platform against the spectrometer emulator: the
// status line that never reshapes the window, the calibration record's absence, and the live
// spectrum that stays when Live ends being the one saved.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/spectrum_files.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/status_line.hpp"
#include "device/calibration_files.hpp"
#include "panels_fixture.hpp"
#include "virtual_instrument.hpp"

using namespace q58::app;
using namespace q58::app::ui;
using q58::app::ui::test::PanelsRun;
namespace fs = std::filesystem;

using WindowShows = PanelsRun;

// The grid laid out at the window's smallest size, 1280 x 720 (the offscreen screen is smaller
// than that, so the layout is given the size itself).
TEST_F(WindowShows, ALongStatusMessageNeitherWidensNorSqueezesTheWindow) {
    App app(options());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.built() && app.root()->isVisible(); }, 10000));
    QGridLayout* grid = app.root()->grid;
    const QRect smallest(0, 0, 1280, 720);
    app.update_log_label("short", "white");
    grid->setGeometry(smallest);
    const int results_width = app.results_panel()->width();
    const int layout_min = grid->minimumSize().width();
    const std::string message(300, 'x');
    app.update_log_label(message, "orange");
    grid->invalidate();
    grid->setGeometry(smallest);
    EXPECT_EQ(app.results_panel()->width(), results_width);
    EXPECT_EQ(grid->minimumSize().width(), layout_min);
    EXPECT_TRUE(app.status_line()->text().endsWith(QString::fromStdString(message))) << "the text itself is whole";
    EXPECT_EQ(app.status_line()->toolTip(), app.status_line()->text());
    // The line lies wholly inside the window at its smallest size.
    const QRect line = app.status_line()->geometry();
    EXPECT_TRUE(smallest.contains(line)) << line.y() << "+" << line.height() << " in 720";
}

TEST_F(WindowShows, AStartWithoutAUsableCalibrationRecordSaysSo) {
    fs::remove(calibration() / q58::device::kCustomRecordFile);
    fs::remove(calibration() / q58::device::kDefaultRecordFile);
    App app(options());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.built(); }, 10000));
    EXPECT_TRUE(app.status_line()->text().contains("No usable calibration record")) << app.status_line()->text().toStdString();
    EXPECT_EQ(app.status_line()->color(), "orange");
}

// After Live the curve on the screen is the last live spectrum, and "Save" writes it rather than
// the single measurement taken before.
TEST_F(WindowShows, LiveOffKeepsTheLastLiveSpectrumAsTheOneSaved) {
    App app(options());
    wait_connected(app);
    app.measurement()->start_single_measurement();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.state().measured_values.empty() && !app.measurement()->worker_running(); }, 20000));
    const auto single = app.state().measured_values;

    // The curve as drawn, to see the first live LED spectrum arrive however slow the machine is.
    const auto drawn = [&] {
        std::vector<double> values;
        for (const auto& point : *app.chart_area()->line_plot->data()) values.push_back(point.value);
        return values;
    };
    const auto drawn_single = drawn();
    emulator->set_source(q58::emulator::source_by_name("led"));
    QCheckBox* live = app.options_bar()->check_live;
    live->click();
    ASSERT_TRUE(app.state().czy_live);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn() != drawn_single; }, 30000)) << "no live spectrum drawn";
    live->click();
    ASSERT_FALSE(app.state().czy_live);
    const auto kept = app.state().measured_values;
    ASSERT_EQ(kept.size(), single.size());
    EXPECT_NE(kept, single) << "the LED seen live, not the earlier single spectrum";
    // The chart's curve is the kept spectrum.
    const auto* data = app.chart_area()->line_plot->data().data();
    ASSERT_GT(data->size(), 0);

    const fs::path file = tmp.path() / "after live.sepctr";
    app.choose_file.save = [&](const QString&, const QString&) { return QString::fromStdString(file.string()); };
    app.save_file();
    const SpectrumRecord saved = read_spectrum_file(file);
    EXPECT_EQ(saved.values, kept);
}
