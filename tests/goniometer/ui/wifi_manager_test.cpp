// The panel's Wi-Fi manager widget over a fake runner: the list it shows after a scan and a
// failed rescan, and the join it starts from the chosen entry.
#include <gtest/gtest.h>

#include <optional>

#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QThread>
#include <QLineEdit>
#include <QPushButton>

#include "goniometer/ui/wifi_manager.hpp"

namespace q58::goniometer::ui {
namespace {

class ScriptRunner : public ProcessRunner {
public:
    // The default answer lists "Lab" twice and "Guest"; the panel is expected to show two entries,
    // so a repeated name appears only once.
    ProcessResult next{true, 0, "Lab\nLab\nGuest\n"};
    std::vector<std::vector<std::string>> calls;
    ProcessResult run(const std::string&, const std::vector<std::string>& args, const std::string&) override {
        calls.push_back(args);
        return next;
    }
};

// The tools run on a worker: wait for the answer to reach the panel.
void wait_for(WiFiManager& panel) {
    // Gives the worker up to 10000 rounds of queued events with a 1 ms sleep each, at least about
    // 10 s, before the assertion fails on a panel still busy.
    for (int i = 0; i < 10000 && panel.busy(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    ASSERT_FALSE(panel.busy());
}

TEST(WiFiManagerPanel, ListsJoinsAndKeepsTheListWhenARescanFails) {
    auto runner = std::make_shared<ScriptRunner>();
    WiFiManager panel(nullptr, "Linux", runner);
    wait_for(panel);
    ASSERT_EQ(panel.combo->count(), 2);
    EXPECT_EQ(panel.combo->currentText(), "Lab");
    EXPECT_EQ(panel.password_entry->echoMode(), QLineEdit::Password);
    EXPECT_EQ(panel.password_entry->placeholderText(), "Wi-Fi Password");

    // Index 1 is "Guest", since the repeated "Lab" was shown once.
    panel.combo->setCurrentIndex(1);
    panel.password_entry->setText("secret");
    panel.connect_button->click();
    wait_for(panel);
    // The join's arguments carry the chosen network's name; the typed password is not among the
    // recorded arguments.
    EXPECT_EQ(runner->calls.back(), (std::vector<std::string>{"--ask", "dev", "wifi", "connect", "Guest"}));

    // Exit code 4 with no output makes the rescan fail, and the count check below shows the
    // earlier list is kept.
    runner->next = {true, 4, ""};
    panel.refresh_button->click();
    wait_for(panel);
    EXPECT_EQ(panel.combo->count(), 2);

    // With "Darwin" the list stays empty; the second test shows it reports no Wi-Fi tool instead
    // of scanning.
    WiFiManager mac(nullptr, "Darwin", runner);
    wait_for(mac);
    EXPECT_EQ(mac.combo->count(), 0);
}

TEST(WiFiManagerPanel, SaysHowTheLastScanOrJoinWent) {
    struct Case {
        const char* system;
        ProcessResult scan;
        std::optional<ProcessResult> join;  // none: no join pressed
        const char* shown;
    };
    // A started tool with a nonzero exit and a tool that never ran (false, -1) both give the same
    // error text.
    const Case cases[] = {
        {"Linux", {true, 0, "Lab\n"}, std::nullopt, ""},
        {"Linux", {true, 10, ""}, std::nullopt, "Scan Network Error"},
        {"Linux", {false, -1, ""}, std::nullopt, "Scan Network Error"},  // no nmcli on the panel
        {"Darwin", {true, 0, "Lab\n"}, std::nullopt, "No Wi-Fi tool on this system"},
        {"Linux", {true, 0, "Lab\n"}, ProcessResult{true, 4, ""}, "Connection Error"},
        {"Linux", {true, 0, "Lab\n"}, ProcessResult{false, -1, ""}, "Connection Error"},
        {"Linux", {true, 0, "Lab\n"}, ProcessResult{true, 0, ""}, "Connected"},
    };
    for (const auto& c : cases) {
        // Each failure is labelled with the expected status text, which is empty for the first
        // case.
        SCOPED_TRACE(c.shown);
        auto runner = std::make_shared<ScriptRunner>();
        runner->next = c.scan;
        WiFiManager panel(nullptr, c.system, runner);
        wait_for(panel);
        if (c.join) {
            // The join's answer replaces the scan's only after the scan is done, so each call gets
            // its own result.
            runner->next = *c.join;
            panel.password_entry->setText("secret");
            panel.connect_button->click();
            wait_for(panel);
        }
        EXPECT_EQ(panel.status_label->text(), c.shown);
    }
}

}  // namespace
}  // namespace q58::goniometer::ui
