// The panel's Wi-Fi manager widget over a fake runner: the list it shows after a scan and a
// failed rescan, and the join it starts from the chosen entry.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "goniometer/ui/wifi_manager.hpp"

namespace q58::goniometer::ui {
namespace {

class ScriptRunner : public ProcessRunner {
public:
    ProcessResult next{true, 0, "Lab\nLab\nGuest\n"};
    std::vector<std::vector<std::string>> calls;
    ProcessResult run(const std::string&, const std::vector<std::string>& args, const std::string&) override {
        calls.push_back(args);
        return next;
    }
};

TEST(WiFiManagerPanel, ListsJoinsAndKeepsTheListWhenARescanFails) {
    auto runner = std::make_shared<ScriptRunner>();
    WiFiManager panel(nullptr, "Linux", runner);
    ASSERT_EQ(panel.combo->count(), 2);
    EXPECT_EQ(panel.combo->currentText(), "Lab");
    EXPECT_EQ(panel.password_entry->echoMode(), QLineEdit::Password);
    EXPECT_EQ(panel.password_entry->placeholderText(), "Wi-Fi Password");

    panel.combo->setCurrentIndex(1);
    panel.password_entry->setText("secret");
    panel.connect_button->click();
    EXPECT_EQ(runner->calls.back(), (std::vector<std::string>{"--ask", "dev", "wifi", "connect", "Guest"}));

    runner->next = {true, 4, ""};
    panel.refresh_button->click();
    EXPECT_EQ(panel.combo->count(), 2);

    WiFiManager mac(nullptr, "Darwin", runner);
    EXPECT_EQ(mac.combo->count(), 0);
}

}  // namespace
}  // namespace q58::goniometer::ui
