#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <vector>

#include "foundations/platform/error_hooks.hpp"
#include "foundations/ui/gui_application.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"

using q58::test::read_text;
using q58::test::TempDir;

TEST(GuiErrorHooks, CallbackErrorIsLoggedAndTheWindowStaysUsable) {
    TempDir tmp;
    q58::foundations::setup_error_handlers(tmp.path());
    QPushButton button("Measure");
    q58::foundations::ui::install_gui_exception_hook(&button);
    button.setCheckable(true);
    // Handlers as the program connects them; the error ends at the handler's edge, so Qt's delivery
    // of the click is not unwound (under the address sanitizer, the mouse event's copy that Qt makes
    // for the button was lost and reported as a leak at exit).
    int clicks = 0;
    std::vector<bool> checked;
    QObject::connect(&button, &QPushButton::clicked, &button, q58::foundations::ui::gui_handler([&] {
                         ++clicks;
                         if (clicks == 1) throw std::runtime_error("handler failed");
                     }));
    // A handler taking the signal's argument receives it.
    QObject::connect(&button, &QPushButton::clicked, &button,
                     q58::foundations::ui::gui_handler([&](bool on) { checked.push_back(on); }));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(checked, (std::vector<bool>{true, false}));

    bool timer_ran = false;
    QTimer::singleShot(0, &button, [] { throw std::logic_error("timer failed"); });
    QTimer::singleShot(1, &button, [&] { timer_ran = true; });
    Q58_ASSERT_WAIT(timer_ran, 2000);

    std::string log = read_text(tmp / "app.log");
    EXPECT_NE(log.find(" ERROR [root] QT CALLBACK EXC: handler failed\nstd::runtime_error: handler failed"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" ERROR [root] QT CALLBACK EXC: timer failed"), std::string::npos);
    std::string entries = read_text(tmp / "errors_unhandled.log");
    std::regex kind(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - QT CALLBACK EXCEPTION\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(entries.begin(), entries.end(), kind), std::sregex_iterator()), 2)
        << entries;
}

// The application object adopts the user's locale; numbers read and written through the C
// library must keep the decimal point whatever that locale says. The check runs in a child
// process started in pl_PL.UTF-8 (provided by scripts/setup.sh), whose application object is
// made under that locale.
TEST(GuiApplication, NumberConversionsStayInTheCLocale) {
    if (qEnvironmentVariableIsSet("Q58_LOCALE_CHILD")) {
        // The user's locale was adopted (monetary values follow it), numbers were not.
        EXPECT_STREQ(std::setlocale(LC_MONETARY, nullptr), "pl_PL.UTF-8");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 2.5);
        EXPECT_STREQ(buf, "2.5");
        EXPECT_EQ(std::strtod("1.25", nullptr), 1.25);
        return;
    }
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool available = std::setlocale(LC_ALL, "pl_PL.UTF-8") != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(available) << "the locale pl_PL.UTF-8 is missing";

    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "pl_PL.UTF-8");
    env.insert("Q58_LOCALE_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=GuiApplication.NumberConversionsStayInTheCLocale"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
