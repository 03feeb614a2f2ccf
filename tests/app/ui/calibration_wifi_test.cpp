// The calibration-download prompt and the Wi-Fi provisioning window on the offscreen platform,
// against the spectrometer emulator over TCP on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <cstdlib>

#include "app/tick.hpp"
#include "app/ui/app.hpp"
#include "app/ui/calibration_controller.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/wifi_configurator.hpp"
#include "device/calibration_files.hpp"
#include "device/socket_io.hpp"
#include "emulator.hpp"
#include "emulator_server.hpp"
#include "panels_fixture.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"

using namespace q58::app;
using namespace q58::app::ui;
using namespace std::chrono_literals;
using q58::test::TempDir;
using q58::test::write_text;
namespace fs = std::filesystem;

using q58::app::ui::test::PanelsRun;
using q58::app::ui::test::QuickClock;
using q58::app::ui::test::label_text;
using CalibrationPrompt = PanelsRun;

TEST_F(CalibrationPrompt, YesDownloadsTheDevicesCalibrationAndWritesTheLocalFiles) {
    App app(options());
    wait_connected(app);
    // Clearing the agreement flag sets up the mismatch that the prompt reports. The wait further
    // down ends only once the download sets this flag back to true.
    app.spectrometr()->set_czy_zgodnosc_wsp_kalibracyjnych(false);
    app.calibration()->offer_calibration_download();
    QDialog* prompt = app.calibration()->continue_window;
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), "  Information");
    EXPECT_EQ(prompt->size(), QSize(400, 200));
    EXPECT_TRUE(label_text(prompt).contains("Incorrect calibration data!"));
    // The flag is set while the prompt is offered, and the successful download clears it again.
    EXPECT_TRUE(app.state().czy_otoworzono_okno_info);
    // A screenshot of the prompt is saved only when Q58_PREVIEW_DIR is set. Otherwise the test
    // skips this step.
    if (const QString dir = qEnvironmentVariable("Q58_PREVIEW_DIR"); !dir.isEmpty())
        prompt->grab().save(dir + "/download_prompt.png");

    QTest::mouseClick(prompt_button(app, "button_yes"), Qt::LeftButton);
    // The long limit covers reading the whole calibration back from the emulator over its TCP link
    // before the flag turns true.
    Q58_ASSERT_WAIT(app.spectrometr()->czy_zgodnosc_wsp_kalibracyjnych(), 60000);
    Q58_ASSERT_WAIT(!app.state().czy_otoworzono_okno_info, 10000);
    EXPECT_TRUE(app.status_line()->text().contains("Calibration downloaded")) << app.status_line()->text().toStdString();
    EXPECT_TRUE(fs::exists(calibration() / q58::device::kCustomRecordFile));
    // Six coefficients in the second calibration show that the device's record replaced what the
    // driver held.
    EXPECT_EQ(app.spectrometr()->calibration_2().wsp_kali.size(), 6u);
    // quits counts requests to leave the program. The download must leave it running.
    EXPECT_EQ(quits, 0);
}

TEST_F(CalibrationPrompt, AFailedOrDeclinedDownloadKeepsTheProgramAndOffersItAgainAfterConnect) {
    App app(options());
    wait_connected(app);
    // The calibration is copied before any attempt, so the failed download below can be shown to
    // change nothing.
    const auto before = app.spectrometr()->calibration_2();

    // Declined.
    app.calibration()->offer_calibration_download();
    // button_quite is the prompt's decline button. Declining keeps the local calibration instead
    // of quitting.
    QTest::mouseClick(prompt_button(app, "button_quite"), Qt::LeftButton);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(app.status_line()->text().contains("local calibration is used"));
    // After declining, the flag stays set so the prompt is not raised again at once. Only
    // connect_pressed clears it.
    EXPECT_TRUE(app.state().czy_otoworzono_okno_info) << "not offered again at once";
    app.calibration()->connect_pressed();
    EXPECT_FALSE(app.state().czy_otoworzono_okno_info);

    // The device's calibration is erased: the download fails and nothing changes.
    emulator->erase_eeprom();
    app.calibration()->offer_calibration_download();
    QTest::mouseClick(prompt_button(app, "button_yes"), Qt::LeftButton);
    Q58_ASSERT_WAIT(app.status_line()->text().contains("Calibration download failed"), 60000);
    // Waiting for the job to end first keeps the comparisons below from racing the download
    // worker.
    Q58_ASSERT_WAIT(!app.calibration()->job_running(), 10000);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(app.spectrometr()->calibration_2().wsp_kali, before.wsp_kali);
    EXPECT_FALSE(fs::exists(calibration() / q58::device::kCustomRecordFile));
    // A failed download leaves the flag set, just as a refusal does.
    EXPECT_TRUE(app.state().czy_otoworzono_okno_info);
    // A lost link and its return re-arm the prompt.
    app.calibration()->follow_link(false);
    EXPECT_FALSE(app.state().czy_otoworzono_okno_info);
}

TEST_F(CalibrationPrompt, TheWifiButtonBuildsTheWindowOnceWithoutALinkOverWifi) {
    App app(options());
    wait_connected(app);
    // The Wi-Fi window is built lazily, so no window exists before the first press.
    EXPECT_EQ(app.window_wifi(), nullptr);
    app.on_off_wifi();
    WifiConfigurator* w = app.window_wifi();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // ser is false because the emulator is reached over TCP rather than a serial link, and
    // scanning stays disabled without one.
    EXPECT_FALSE(w->ser) << "the emulator's TCP link is the Wi-Fi one";
    EXPECT_FALSE(w->button_scan->isEnabled());
    w->close();
    EXPECT_FALSE(w->isVisible());
    // Pressing again after closing shows the same window object; no second window is built.
    app.on_off_wifi();
    EXPECT_EQ(app.window_wifi(), w);
    EXPECT_TRUE(w->isVisible());
}

namespace {

// The window's link: a TCP connection to the emulator, as the USB link would be.
class TcpHold : public q58::device::wifi::LinkHold {
public:
    // The connection is opened in the constructor, so the window receives a link that is already
    // open.
    explicit TcpHold(int port) : link_("127.0.0.1", port, 0.2) { link_.open(); }
    // The returned pointer refers into this hold, so it stays valid only while the hold lives.
    q58::device::Link* link() override { return &link_; }

private:
    q58::device::SocketIO link_;
};

}  // namespace

TEST(WifiWindow, ScanSelectJoinAndShowIpAgainstTheEmulatorsModule) {
    q58::emulator::EmulatorOptions eo;
    // Both passwords hold a double quote, which tests how the pass phrase is quoted in the
    // module's commands. Lab has the stronger signal and is expected in row 0.
    eo.wifi.networks = {{"Guest", -72, 11, "aa:bb:cc:00:00:02", ""}, {"Lab", -48, 1, "aa:bb:cc:00:00:01", "se\"cret"}};
    auto emu = std::make_shared<q58::emulator::SpectrometerEmulator>(eo);
    // Port 0 lets the server pick a free port, which port() then reads back.
    q58::emulator::TcpServer server(emu, 0);
    const int port = server.port();
    // Each call of the factory opens a new TCP connection to the emulator for the window.
    WifiConfigurator w([port] { return std::make_unique<TcpHold>(port); }, nullptr, std::make_shared<QuickClock>());
    w.show();
    EXPECT_EQ(w.size(), QSize(1000, 650));
    EXPECT_TRUE(w.button_scan->isEnabled());

    // Scanning disables its button until the scan ends, so re-enabling marks the end.
    w.scan();
    EXPECT_FALSE(w.button_scan->isEnabled());
    Q58_ASSERT_WAIT(w.button_scan->isEnabled(), 30000);
    ASSERT_EQ(w.table->rowCount(), 2);
    EXPECT_EQ(w.table->item(0, 0)->text(), "●●●●");
    EXPECT_EQ(w.table->item(0, 1)->text(), "Lab");
    EXPECT_EQ(w.table->item(1, 2)->text(), "-72 dBm");
    EXPECT_TRUE(w.log_box->toPlainText().contains("[OK] The End of Scan. Found: 2"));
    // Selecting a row copies its SSID into the entry that connect_to_wifi uses.
    w.table->selectRow(0);
    EXPECT_EQ(w.entry_ssid->text(), "Lab");

    // A wrong pass phrase: the module's answer is shown masked.
    w.entry_password->setText("wr\"ong");
    w.connect_to_wifi();
    Q58_ASSERT_WAIT(!w.busy() && w.button_connect->isEnabled(), 30000);
    ASSERT_TRUE(w.info_window);
    EXPECT_TRUE(label_text(w.info_window).startsWith("Comuniaction Error:!"));
    EXPECT_FALSE(label_text(w.info_window).contains("wr\"ong"));
    EXPECT_FALSE(label_text(w.info_window).contains("wr\\\"ong"));
    EXPECT_FALSE(w.log_box->toPlainText().contains("ong"));
    // nowe_ip stays false because a failed join reports no new address.
    EXPECT_FALSE(w.nowe_ip);
    w.info_window->close();

    w.entry_password->setText("se\"cret");
    w.connect_to_wifi();
    Q58_ASSERT_WAIT(w.nowe_ip, 30000);
    EXPECT_EQ(w.ip, "192.168.1.57");
    EXPECT_EQ(label_text(w.info_window), "Connected!\n\nDevice IP: 192.168.1.57");
    Q58_ASSERT_WAIT(!w.busy(), 10000);

    // Resetting nowe_ip means the wait below can only be ended by show_ip's own query.
    w.nowe_ip = false;
    w.show_ip();
    Q58_ASSERT_WAIT(w.nowe_ip, 30000);
    EXPECT_TRUE(w.log_box->toPlainText().contains("AT+CIPSTA?"));
    Q58_ASSERT_WAIT(!w.busy(), 10000);

    // Without a link every command does nothing.
    w.ser = nullptr;
    w._set_connected_state(false);
    w.scan();
    EXPECT_FALSE(w.busy());
    const QString preview = qEnvironmentVariable("Q58_PREVIEW_DIR");
    if (!preview.isEmpty()) w.grab().save(preview + "/wifi_configurator.png");
}
