// The Service tab offscreen: the login, the log view, the export to a folder standing in for
// the stick, the LID speeds, the maintenance plan and its due-services panel, the self-tests.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include "foundations/storage/fernet.hpp"
#include "foundations/ui/appearance.hpp"
#include "goniometer/ui/goniometer_keypad.hpp"
#include "goniometer/ui/goniometer_progress_window.hpp"
#include "goniometer/ui/service_app.hpp"
#include "goniometer/ui/service_login_window.hpp"
#include "window_rig.hpp"

namespace q58::goniometer::ui {
namespace {

using namespace std::chrono_literals;
using test::WindowRig;
namespace fs = std::filesystem;

// A UsbStickFinder whose find returns whatever path the test sets, or nothing while stick is
// empty.
class FolderStick : public UsbStickFinder {
public:
    std::optional<fs::path> stick;
    std::optional<fs::path> find() override { return stick; }
};

// Setup hook for WindowRig: it writes the given JSON as the goniometer settings under the files
// folder it is handed.
std::function<void(WindowServices&, const fs::path&)> with_settings(const std::string& json) {
    return [json](WindowServices&, const fs::path& files) {
        q58::test::write_text(files / "libs" / "gonio" / "goniometer_settings.json", json);
    };
}

// Types a code as a technician would: open the keypad, clear it, press each character, then submit
// with set_value.
void sign_in(ServiceLoginWindow& login, const QString& code) {
    login.open_keyboard();
    login.keyboard->clear_text();
    for (const QChar c : code) login.keyboard->update_text(QString(c));
    login.keyboard->set_value();
}

TEST(ServiceLogin, TheExactCodeOpensTheServiceTabUntilAnotherTabIsRaised) {
    // The service code 4711 comes from the settings file.
    WindowRig rig({}, true, with_settings(R"({"service_code": "4711"})"));
    auto& w = *rig.window;
    w.otworz_okno_logowania();
    ASSERT_TRUE(w.login_window);
    ServiceLoginWindow& login = *w.login_window;
    EXPECT_EQ(login.windowTitle(), "Tryb serwisowy");
    EXPECT_EQ(login.size(), QSize(400, 200));
    EXPECT_EQ(login.entry->echoMode(), QLineEdit::Password);
    w.otworz_okno_logowania();  // one login window at a time
    EXPECT_EQ(w.login_window.data(), &login);

    // Near misses of the code are refused, and the typed text stays in the entry.
    for (const char* wrong : {"4711.", " 4711"}) {
        sign_in(login, wrong);
        EXPECT_EQ(login.message->text(), "❌ Błędne hasło");
        EXPECT_EQ(login.entry->text(), wrong);  // kept
        EXPECT_FALSE(w.czy_serwice_open);
    }
    sign_in(login, "4711");
    EXPECT_TRUE(w.czy_serwice_open);
    // The right code opens service mode and raises the service tab.
    EXPECT_EQ(w.tabs->currentWidget(), w.service_tab);
    // The login window is deleted later; once deferred deletes run, the guarded pointer reads
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.login_window);

    w.otworz_okno_logowania();  // shown already: no login
    EXPECT_FALSE(w.login_window);
    // Raising another tab ends service mode, so the login can open again.
    w.show_settings();
    EXPECT_FALSE(w.czy_serwice_open);
    w.otworz_okno_logowania();
    EXPECT_TRUE(w.login_window);
}

TEST(ServiceLogin, RepeatedWrongCodesMakeTheTechnicianWait) {
    // login_first_wait_s sets the first wait to 10 s, and the third wrong code starts it.
    WindowRig rig({}, true, with_settings(R"({"service_code": "4711", "login_first_wait_s": 10})"));
    auto& w = *rig.window;
    w.otworz_okno_logowania();
    ServiceLoginWindow& login = *w.login_window;
    sign_in(login, "1");
    sign_in(login, "2");
    sign_in(login, "3");
    EXPECT_EQ(login.message->text(), "❌ Błędne hasło – odczekaj 10 s");
    login.close_login();  // a new login window does not start afresh
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The reopened window shares the wait, so even 4711 is refused until the rig clock passes 10
    // s.
    w.otworz_okno_logowania();
    sign_in(*w.login_window, "4711");
    EXPECT_FALSE(w.czy_serwice_open);
    rig.clock->advance(11s);
    sign_in(*w.login_window, "4711");
    EXPECT_TRUE(w.czy_serwice_open);
}

TEST(ServiceLogin, ClosingTheKeypadBeforeSetValueEmptiesTheEntry) {
    WindowRig rig;
    auto& w = *rig.window;
    w.otworz_okno_logowania();
    ServiceLoginWindow& login = *w.login_window;
    login.open_keyboard();
    // The keypad stands beside the login: the code, "Sign In" and the answer stay in sight.
    EXPECT_FALSE(login.keyboard->frameGeometry().intersects(login.frameGeometry()));
    login.keyboard->update_text("1");
    EXPECT_EQ(login.entry->text(), "1");
    // Closing the keypad without set_value discards what was typed.
    login.keyboard->close();
    EXPECT_EQ(login.entry->text(), "");
}

TEST(ServiceLogin, KeypadGoesBesideWithinTheScreen) {
    // The screen is 1024 by 600 and the keypad 240 by 300, with a 10 px gap. First case: the
    // login's right edge is 712, so the keypad goes at 722. Second: 1000 + 10 + 240 = 1250 is past
    // 1024, so it goes left at 600 - 10 - 240 = 350. Third: 450 + 300 overruns 600, so y becomes
    // 600 - 300 = 300.
    const QRect screen(0, 0, 1024, 600);
    const QSize keypad(240, 300);
    struct Case {
        QRect login;
        QPoint at;
    };
    const Case cases[] = {
        {QRect(312, 200, 400, 200), QPoint(722, 200)},  // right of it
        {QRect(600, 200, 400, 200), QPoint(350, 200)},  // no room on the right: left of it
        {QRect(312, 450, 400, 200), QPoint(722, 300)},  // kept above the screen's bottom
    };
    for (const auto& c : cases) {
        EXPECT_EQ(place_beside(c.login, keypad, screen), c.at) << c.login.x() << "," << c.login.y();
        // Whichever side is chosen, the keypad never covers the login.
        EXPECT_FALSE(QRect(c.at, keypad).intersects(c.login));
    }
}

TEST(ServiceTab, LogViewShowsTheDaysFileThenEveryNewLine) {
    WindowRig fresh;
    // With no log file for the day, the box shows the placeholder text.
    EXPECT_EQ(fresh.window->log_box->toPlainText(), "No logs.");

    WindowRig rig({}, true, [](WindowServices&, const fs::path& files) {
        // The rig writes the log file GoniometerLog names for now, before the window loads it.
        q58::test::write_text(files / "LOGS" / GoniometerLog::file_name_for(std::chrono::system_clock::now()),
                              "[2024-03-09 08:00:00] earlier\n");
    });
    auto& w = *rig.window;
    // The file's trailing newline is not shown.
    EXPECT_EQ(w.log_box->toPlainText(), "[2024-03-09 08:00:00] earlier");
    w.log_error("now");
    // A new entry is appended after the file's content with its own timestamp.
    EXPECT_TRUE(w.log_box->toPlainText().startsWith("[2024-03-09 08:00:00] earlier\n["));
    EXPECT_TRUE(w.log_box->toPlainText().endsWith("] now"));
    // The three views, one at a time.
    w.change_view_logs_plans(3);
    // View 3 shows frame_seciurity and checks its radio button. A radio click also switches the
    // view.
    EXPECT_EQ(w.service_views->currentWidget(), w.frame_seciurity);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(w.radio_service->button(3))->isChecked());
    w.radio_service->button(2)->click();
    EXPECT_EQ(w.service_views->currentWidget(), w.frame_service_plan);
}

TEST(ServiceTab, LogsGoToTheStickEncryptedAndTheSettingsTabSaysSo) {
    auto stick = std::make_shared<FolderStick>();
    // The rig's USB lookup is replaced by the FolderStick, which starts with no stick.
    WindowRig rig({}, true, [&](WindowServices& s, const fs::path&) { s.usb = stick; });
    auto& w = *rig.window;
    w.log_error("a line to export");

    w.button_copy_logs->click();  // no stick
    ASSERT_TRUE(w.info_window);
    EXPECT_EQ(w.info_window->close_lable->text(), "ERROR TO COPIED LOGS!");
    // No path is shown when nothing was copied.
    EXPECT_EQ(w.info_window->close_lable_2->text(), "");
    EXPECT_TRUE(w.log_box->toPlainText().endsWith("Pendrive not connected!!"));
    // Downloading without a stick only logs the error.
    w.button_download_logs->click();
    EXPECT_TRUE(w.log_box->toPlainText().endsWith("Copy error: Pendrive not found!"));

    // An empty folder now answers as the stick, and refresh reports it connected.
    stick->stick = rig.tmp / "stick";
    fs::create_directories(*stick->stick);
    w.button_refresh_pendrive->click();
    EXPECT_TRUE(w.log_box->toPlainText().endsWith("Pendrive connected!"));
    w.button_copy_logs->click();
    EXPECT_EQ(w.info_window->close_lable->text(), "LOGS WAS COPIED TO USB!");
    // The copy keeps the log's own file name under the stick's LOGS folder, and the dialog shows
    // its full path.
    const fs::path copied = *stick->stick / "LOGS" / w.logs_path().filename();
    EXPECT_EQ(w.info_window->close_lable_2->text().toStdString(), copied.string());
    // The key is written beside the copy as LOGS/log.log. Decrypting the copy with it through
    // fernet must give back the logged line.
    const std::string key = q58::test::read_text(*stick->stick / "LOGS" / "log.log");
    const std::string plain = foundations::decrypt_data(q58::test::read_text(copied), key);
    EXPECT_NE(plain.find("a line to export"), std::string::npos);
    EXPECT_TRUE(w.log_box->toPlainText().endsWith("Success: Logs written to " +
                                                  QString::fromStdString((*stick->stick / "LOGS").string())));
    // The key itself never appears in the log box.
    EXPECT_FALSE(w.log_box->toPlainText().contains(QString::fromStdString(key)));
}

TEST(ServiceTab, LidSpeedsTakeEveryKeyAndNeverStayEmptyOrZero) {
    WindowRig rig;
    auto& w = *rig.window;
    QLineEdit* e = w.entry_LID_custom_speed;
    // The field starts at 0.25. A key typed at the end gives 0.255 and updates speed_LID_custom at
    // once.
    EXPECT_EQ(e->text(), "0.25");
    e->setCursorPosition(4);
    QTest::keyClick(e, Qt::Key_5);
    EXPECT_EQ(e->text(), "0.255");
    EXPECT_DOUBLE_EQ(w.speed_LID_custom, 0.255);
    e->selectAll();
    // Replacing everything with 0 is refused, and both the text and the speed stay 0.255.
    QTest::keyClick(e, Qt::Key_0);
    EXPECT_EQ(e->text(), "0.255");
    EXPECT_DOUBLE_EQ(w.speed_LID_custom, 0.255);
    e->selectAll();
    // Clearing the field is refused too.
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), "0.255");
    QLineEdit* s = w.entry_scen1_custom_speed;
    EXPECT_EQ(s->text(), "0.5");
    s->setCursorPosition(3);
    QTest::keyClick(s, Qt::Key_Backspace);  // "0." reads as 0: refused
    EXPECT_EQ(s->text(), "0.5");
    QTest::keyClick(s, Qt::Key_1);
    EXPECT_EQ(s->text(), "0.51");
    // The scen1 entry feeds speed_LID_scen_12.
    EXPECT_DOUBLE_EQ(w.speed_LID_scen_12, 0.51);
}

// Setup hook: it writes the plan file and fixes today at 2024-03-09, so the due counts are stable.
std::function<void(WindowServices&, const fs::path&)> plan_file(const std::string& json) {
    return [json](WindowServices& s, const fs::path& files) {
        q58::test::write_text(files / "service_plan.json", json);
        s.today = [] {
            return std::chrono::year_month_day{std::chrono::year(2024), std::chrono::month(3), std::chrono::day(9)};
        };
    };
}

TEST(ServiceTab, DueServicesPanelAndDoneFanCleaning) {
    // Fan cleaning: 2023-12-10 plus 90 days is 2024-03-09, due today. Visual inspection:
    // 2023-03-15 plus 365 days is 2024-03-14, 5 days ahead.
    WindowRig rig({}, true,
                  plan_file(goniometer::test::plan_text({{"fan_cleaning", R"({"last_date": "2023-12-10"})"},
                                                         {"visual_inspection", R"({"last_date": "2023-03-15"})"}})));
    auto& w = *rig.window;
    ASSERT_TRUE(w.plan_service_tab);
    // With tasks due, the window opens on the due-services panel.
    EXPECT_EQ(w.tabs->currentWidget(), w.plan_service_tab);
    QStringList lines;
    for (auto* l : w.plan_service_tab->findChildren<QLabel*>(QStringLiteral("due_line"))) lines << l->text();
    EXPECT_EQ(lines, (QStringList{"1. fan_cleaning in 0 days", "2. visual_inspection in 5 days"}));
    auto* done = w.plan_service_tab->findChild<QPushButton*>(QStringLiteral("done_fan_cleaning"));
    ASSERT_TRUE(done);
    // Done on the panel marks fan cleaning serviced today, saves next date 2024-06-07 and leaves
    // for the control tab.
    done->click();
    EXPECT_EQ(w.tabs->currentWidget(), w.control_tab);
    EXPECT_EQ(w.plan_frame->plan().task_info("fan_cleaning")->days_remaining, 90);
    EXPECT_NE(q58::test::read_text(rig.tmp / "files" / "service_plan.json").find("2024-06-07"), std::string::npos);
    // The list shows visual inspection first now, red; fan cleaning moved down.
    const auto keys = w.plan_frame->row_keys();
    EXPECT_EQ(keys.front(), "visual_inspection");
    auto* status = w.plan_frame->row("visual_inspection")->findChild<QLabel*>(QStringLiteral("status"));
    // Five days ahead is still drawn red.
    EXPECT_TRUE(status->styleSheet().contains(foundations::ui::css_color("red")));
    EXPECT_EQ(status->text(), "Last: 2023-03-15 | Next: 2024-03-14 | In 5 days");
}

TEST(ServiceTab, NoDueServiceRaisesTheControlTabAndADamagedPlanDoesNotBlock) {
    WindowRig fresh;
    // A fresh plan has nothing due: there is no panel, and the control tab is raised.
    EXPECT_FALSE(fresh.window->plan_service_tab);
    EXPECT_EQ(fresh.window->tabs->currentWidget(), fresh.window->control_tab);
    EXPECT_EQ(fresh.window->plan_frame->row_keys().size(), 22u);

    WindowRig damaged({}, true, plan_file("{\"fan_cleaning\": {\"last_date\""));
    // The damaged file is logged and kept aside as .damaged, while the list still shows all 22
    // tasks.
    EXPECT_TRUE(damaged.window->log_box->toPlainText().contains("service_plan.json holds no readable plan"));
    EXPECT_TRUE(fs::exists(damaged.tmp / "files" / "service_plan.json.damaged"));
    EXPECT_EQ(damaged.window->plan_frame->row_keys().size(), 22u);
    // "✔ Done" on a row moves it to its place: last, the only task not due.
    auto* row = damaged.window->plan_frame->row("fan_cleaning");
    row->findChild<QPushButton*>(QStringLiteral("done"))->click();
    EXPECT_EQ(damaged.window->plan_frame->row_keys().back(), "fan_cleaning");
}

TEST(ServiceTab, APlanWithOneBadDateShowsItDueBesideTheOverdueTask) {
    // Fan cleaning is 39 days late (due 2024-01-30, today 2024-03-09). The month-13 gearbox date
    // counts as due today.
    WindowRig rig({}, true,
                  plan_file(goniometer::test::plan_text({{"fan_cleaning", R"({"last_date": "2023-11-01"})"},
                                                         {"gearbox_inspection", R"({"last_date": "2023-13-01"})"}})));
    auto& w = *rig.window;
    ASSERT_TRUE(w.plan_service_tab);
    EXPECT_EQ(w.tabs->currentWidget(), w.plan_service_tab);
    QStringList lines;
    for (auto* l : w.plan_service_tab->findChildren<QLabel*>(QStringLiteral("due_line"))) lines << l->text();
    EXPECT_EQ(lines, (QStringList{"1. fan_cleaning overdue by 39 days", "2. gearbox_inspection in 0 days"}));
    // The single problem, naming the gearbox entry, appears both on the panel and in the log.
    const auto problems = w.plan_service_tab->findChildren<QLabel*>(QStringLiteral("plan_problem"));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0]->text().contains("gearbox_inspection"));
    EXPECT_TRUE(w.log_box->toPlainText().contains("gearbox_inspection"));
}

// Every task damaged: 22 due lines and 22 problems fit the panel, which scrolls, and its close
// button stays whole within the window.
TEST(ServiceTab, ADuePanelOfEveryTaskScrollsAndKeepsItsCloseButton) {
    std::vector<std::pair<std::string, const char*>> entries;
    // Every table task gets an unreadable month-13 date, so each is due and each reports one
    // problem.
    for (const auto& t : service_intervals()) entries.emplace_back(std::string(t.key), R"({"last_date": "2023-13-01"})");
    WindowRig rig({}, true, plan_file(goniometer::test::plan_text(entries)));
    auto& w = *rig.window;
    ASSERT_TRUE(w.plan_service_tab);
    ASSERT_EQ(w.tabs->currentWidget(), w.plan_service_tab);
    // Lets the event loop run so layouts and geometries settle.
    rig.run_for(50ms);  // laid out
    const QRect window_rect = w.rect();
    // True when the widget's whole rectangle, mapped into window coordinates, lies inside the
    // window.
    const auto inside_window = [&](QWidget* widget) {
        return window_rect.contains(QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()));
    };
    QPushButton* x = nullptr;
    // The close button is found by its text " X ".
    for (auto* b : w.plan_service_tab->findChildren<QPushButton*>())
        if (b->text() == " X ") x = b;
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->isVisible());
    EXPECT_TRUE(inside_window(x));
    // It has at least its hinted height, so the layout did not squeeze it.
    EXPECT_GE(x->height(), x->sizeHint().height());
    auto* done = w.plan_service_tab->findChild<QPushButton*>(QStringLiteral("done_fan_cleaning"));
    ASSERT_TRUE(done);
    EXPECT_TRUE(inside_window(done));
    EXPECT_GE(done->height(), done->sizeHint().height());

    auto lines = w.plan_service_tab->findChildren<QLabel*>(QStringLiteral("due_line"));
    const auto problems = w.plan_service_tab->findChildren<QLabel*>(QStringLiteral("plan_problem"));
    ASSERT_EQ(lines.size(), 22);
    ASSERT_EQ(problems.size(), 22);
    lines += problems;
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]->text().toStdString());
        // Each label has at least the height its wrapped text needs at its width, and no two of
        // the 44 labels overlap.
        EXPECT_GE(lines[i]->height(), lines[i]->heightForWidth(lines[i]->width()));  // not squeezed
        for (int j = i + 1; j < lines.size(); ++j) EXPECT_FALSE(lines[i]->geometry().intersects(lines[j]->geometry()));
    }
    // The last line can be scrolled to.
    auto* scroll = w.plan_service_tab->findChild<QScrollArea*>(QStringLiteral("due_lines"));
    ASSERT_TRUE(scroll);
    // Scrolls to the last problem label; after a short run its rectangle must lie wholly within
    // the viewport.
    scroll->ensureWidgetVisible(problems.back());
    rig.run_for(10ms);
    const QRect shown(problems.back()->mapTo(scroll->viewport(), QPoint(0, 0)), problems.back()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
    EXPECT_TRUE(inside_window(scroll));
    // X closes the panel and returns to the control tab.
    x->click();
    EXPECT_EQ(w.tabs->currentWidget(), w.control_tab);
}

TEST(ServiceTab, APlanThatCannotBeReadOrSavedStillOpensTheWindowAndSaysSo) {
    // A folder where the plan belongs: it can be neither read nor replaced.
    WindowRig rig({}, true, [](WindowServices&, const fs::path& files) {
        // A nested folder makes service_plan.json a non-empty directory, which can be neither read
        // nor replaced.
        fs::create_directories(files / "service_plan.json" / "not a plan");
    });
    auto& w = *rig.window;
    ASSERT_TRUE(w.plan_service_tab);
    const auto problems = w.plan_service_tab->findChildren<QLabel*>(QStringLiteral("plan_problem"));
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(w.log_box->toPlainText().contains("service_plan.json"));
    // The plan still holds its 22 tasks in memory.
    EXPECT_EQ(w.plan_frame->row_keys().size(), 22u);
    // "✔ Done" then says so too, and the window goes on.
    w.plan_frame->row("fan_cleaning")->findChild<QPushButton*>(QStringLiteral("done"))->click();
    EXPECT_TRUE(w.log_label->text().contains("cannot be saved"));
}

TEST(ServiceTab, SelfTestButtonsAndAHiddenWindowStopsTheTest) {
    WindowRig rig;
    auto& w = *rig.window;
    // Lets start-up work finish before the test begins.
    rig.settle();
    w.enkoder_test_bottob->click();
    // The encoder test starts. Its button stays enabled and turns dark green, while
    // button_stop_test is disabled.
    EXPECT_TRUE(w.self_tests().czy_enkoder_test());
    EXPECT_FALSE(w.button_stop_test->isEnabled());
    EXPECT_TRUE(w.enkoder_test_bottob->isEnabled());
    EXPECT_TRUE(w.enkoder_test_bottob->styleSheet().contains(foundations::ui::css_color("darkgreen")));
    // After a second the test has begun moving motor 1 and logged it.
    rig.run_for(1000ms);
    EXPECT_TRUE(w.log_label->text().startsWith("Start move motor 1 by "));
    // Hiding the window stops the running test and enables button_stop_test again.
    w.hide();
    EXPECT_FALSE(w.self_tests().running());
    EXPECT_TRUE(w.button_stop_test->isEnabled());
    w.show();
    w.motion_control_test->click();
    // A second click on the same test button stops it.
    w.motion_control_test->click();
    EXPECT_EQ(w.log_label->text(), "Test stopped");
}

}  // namespace
}  // namespace q58::goniometer::ui
