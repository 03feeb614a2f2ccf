// The goniometer window's Wi-Fi button: the "Wifi Manager" window made once and then only shown
// and hidden, and the internet check that keeps colouring the border once it was opened.
#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "goniometer/ui/wifi_manager.hpp"
#include "window_rig.hpp"

namespace q58::goniometer::ui {
namespace {

class ListRunner : public foundations::ProcessRunner {
public:
    std::atomic<int> scans{0};
    std::atomic<bool> fail{false};  // the tool ends with an error
    foundations::ProcessResult run(const std::string&, const std::vector<std::string>&, const std::string&) override {
        ++scans;
        if (fail) return {true, 10, ""};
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

// A system tool that takes its time: each run waits until let go (or 5 s).
class SlowRunner : public foundations::ProcessRunner {
public:
    foundations::ProcessResult run(const std::string&, const std::vector<std::string>& args,
                                   const std::string&) override {
        std::unique_lock lock(m_);
        ++started_;
        cv_.notify_all();
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return let_go_ > 0; });
        if (let_go_ > 0) --let_go_;
        calls.push_back(args);
        return {true, 0, "Lab\nGuest\n"};
    }
    void let_one_go() {
        std::lock_guard lock(m_);
        ++let_go_;
        cv_.notify_all();
    }
    // Ends the waiting run at once, as the real runner kills its program.
    void cancel() override {
        std::lock_guard lock(m_);
        cancelled = true;
        let_go_ += 100;
        cv_.notify_all();
    }
    void resume() override {
        std::lock_guard lock(m_);
        cancelled = false;
        let_go_ = 0;
    }
    std::atomic<bool> cancelled{false};
    int started() {
        std::lock_guard lock(m_);
        return started_;
    }
    std::vector<std::vector<std::string>> calls;

private:
    std::mutex m_;
    std::condition_variable cv_;
    int started_ = 0;
    int let_go_ = 0;
};

// The window with the panel's tools faked, as on Linux.
std::function<void(WindowServices&, const std::filesystem::path&)> linux_tools(
    std::shared_ptr<foundations::ProcessRunner> runner) {
    return [runner](WindowServices& s, const std::filesystem::path&) {
        s.wifi_tools = runner;
        s.wifi_system = "Linux";
    };
}

// The worker's answer takes real time to come back, however slow the machine.
void wait_until_answered(test::WindowRig& rig, const WiFiManager& panel) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (panel.busy() && std::chrono::steady_clock::now() < end) {
        rig.run_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(GoniometerWifi, TheWindowStaysLiveWhileTheToolsWork) {
    using Wall = std::chrono::steady_clock;
    auto runner = std::make_shared<SlowRunner>();
    test::WindowRig rig({}, true, linux_tools(runner));
    rig.settle();
    auto& w = *rig.window;

    const auto opened = Wall::now();
    w.button_wifi->click();  // builds the panel, which scans at once
    // Far below the tool's 5 s, so a click that waited for it shows, and loose enough for a
    // loaded machine.
    const auto prompt = std::chrono::seconds(2);
    EXPECT_LT(Wall::now() - opened, prompt);
    auto* panel = w.wifi_window()->findChild<WiFiManager*>();
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < 5000 && runner->started() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(panel->busy());
    EXPECT_FALSE(panel->refresh_button->isEnabled());
    EXPECT_FALSE(panel->connect_button->isEnabled());

    // The poll goes on, and STOP goes out at once.
    const int passes = w.supervisor().passes();
    rig.run_for(std::chrono::milliseconds(500));
    EXPECT_GE(w.supervisor().passes() - passes, 4);
    const auto pressed = Wall::now();
    w.button_stop->click();
    rig.run_for(std::chrono::milliseconds(20));
    EXPECT_LT(Wall::now() - pressed, prompt);
    const auto sent = rig.sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "STOP"), sent.end());

    // The scan's answer arrives on the GUI thread and frees the buttons.
    runner->let_one_go();
    wait_until_answered(rig, *panel);
    EXPECT_FALSE(panel->busy());
    EXPECT_TRUE(panel->connect_button->isEnabled());
    EXPECT_EQ(panel->combo->count(), 2);

    // A join the same way.
    panel->password_entry->setText("secret");
    const auto joined = Wall::now();
    panel->connect_button->click();
    EXPECT_LT(Wall::now() - joined, prompt);
    EXPECT_TRUE(panel->busy());
    panel->connect_button->click();  // no second join meanwhile
    runner->let_one_go();
    wait_until_answered(rig, *panel);
    EXPECT_FALSE(panel->busy());
    EXPECT_EQ(runner->started(), 2);
}

TEST(GoniometerWifi, ClosingThePanelEndsAToolStillRunning) {
    auto runner = std::make_shared<SlowRunner>();
    auto panel = std::make_unique<WiFiManager>(nullptr, "Linux", runner);  // scans at once
    for (int i = 0; i < 5000 && runner->started() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(runner->started(), 1);
    panel.reset();  // the window closes while the scan runs: the tool is ended, not waited for
    EXPECT_TRUE(runner->cancelled);
    EXPECT_EQ(runner->calls.size(), 1u);
}

// The operator closes the Wi-Fi window while a scan waits on its tool: the tool is ended then,
// not left to run on, and the panel opened again scans and joins as before.
TEST(GoniometerWifi, ClosingTheWindowEndsItsToolAndTheNextScanRuns) {
    auto runner = std::make_shared<SlowRunner>();
    test::WindowRig rig({}, true, linux_tools(runner));
    auto& w = *rig.window;
    w.button_wifi->click();
    QWidget* wifi = w.wifi_window();
    auto* panel = wifi->findChild<WiFiManager*>();
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < 5000 && runner->started() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(runner->started(), 1);

    wifi->close();
    EXPECT_FALSE(wifi->isVisible());
    EXPECT_TRUE(runner->cancelled);
    wait_until_answered(rig, *panel);
    EXPECT_FALSE(panel->busy());
    EXPECT_TRUE(panel->status_label->text().isEmpty());  // ended on purpose: no error shown

    w.button_wifi->click();
    panel->refresh_button->click();
    for (int i = 0; i < 5000 && runner->started() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(runner->started(), 2);
    runner->let_one_go();
    wait_until_answered(rig, *panel);
    EXPECT_EQ(panel->combo->count(), 2);
}

// A scan that fails: the window says so below its buttons, whole within its 400 x 200.
TEST(GoniometerWifi, AFailedScanIsShownInTheWindow) {
    auto runner = std::make_shared<ListRunner>();
    runner->fail = true;
    test::WindowRig rig({}, true, linux_tools(runner));
    rig.window->button_wifi->click();
    QWidget* wifi = rig.window->wifi_window();
    auto* panel = wifi->findChild<WiFiManager*>();
    ASSERT_NE(panel, nullptr);
    wait_until_answered(rig, *panel);
    ASSERT_FALSE(panel->busy());
    EXPECT_EQ(panel->status_label->text(), "Scan Network Error");
    EXPECT_TRUE(panel->status_label->isVisible());
    rig.run_for(std::chrono::milliseconds(10));  // the layout takes the new text in on the next turn of the event loop
    const QRect label(panel->status_label->mapTo(wifi, QPoint(0, 0)), panel->status_label->size());
    EXPECT_TRUE(wifi->rect().contains(label));
    EXPECT_GE(label.height(), panel->status_label->sizeHint().height());
}

}  // namespace
}  // namespace q58::goniometer::ui
