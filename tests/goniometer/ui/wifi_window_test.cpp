// The goniometer window's Wi-Fi button: the "Wifi Manager" window made once and then only shown
// and hidden, and the internet check that keeps colouring the border once it was opened.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <atomic>

#include "goniometer/ui/wifi_manager.hpp"
#include "window_rig.hpp"

namespace q58::goniometer::ui {
namespace {

class ListRunner : public foundations::ProcessRunner {
public:
    std::atomic<int> scans{0};
    foundations::ProcessResult run(const std::string&, const std::vector<std::string>&, const std::string&) override {
        ++scans;
        return {true, 0, "Lab\n"};
    }
};

TEST(GoniometerWifi, WindowIsKeptAndTheCheckRepeatsAfterTheFirstOpening) {
    auto runner = std::make_shared<ListRunner>();
    auto checks = std::make_shared<std::atomic<int>>(0);
    test::WindowRig rig({}, true, [&](WindowServices& s, const std::filesystem::path&) {
        s.wifi_tools = runner;
        s.wifi_system = "Linux";
        s.internet_check = [checks] {
            ++*checks;
            return true;
        };
    });
    rig.run_for(std::chrono::milliseconds(50));
    const int before = checks->load();
    rig.run_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(checks->load(), before);  // no chain before the first opening

    rig.window->button_wifi->click();
    QWidget* wifi = rig.window->wifi_window();
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(wifi->windowTitle(), "Wifi Manager");
    auto* panel = wifi->findChild<WiFiManager*>();
    ASSERT_NE(panel, nullptr);
    panel->password_entry->setText("typed");
    for (int i = 0; i < 400 && checks->load() < before + 3; ++i) rig.run_for(std::chrono::milliseconds(50));
    EXPECT_GE(checks->load(), before + 3);
    EXPECT_EQ(rig.window->internet_ok(), true);

    wifi->close();
    EXPECT_FALSE(wifi->isVisible());
    rig.window->button_wifi->click();
    EXPECT_EQ(rig.window->wifi_window(), wifi);
    EXPECT_EQ(panel->password_entry->text(), "typed");
    EXPECT_EQ(runner->scans.load(), 1);  // reopening makes no new scan
}

}  // namespace
}  // namespace q58::goniometer::ui
