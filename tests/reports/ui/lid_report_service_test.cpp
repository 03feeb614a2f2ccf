#include "reports/ui/lid_report_service.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "reports/ui/settings_tab.hpp"
#include "qt_wait.hpp"
#include "test_support.hpp"
#include "visualiser/report_settings.hpp"

namespace fs = std::filesystem;
namespace vis = q58::visualiser;

namespace {

// Records the thread it runs on; fails or succeeds as told.
class ThreadConverter : public q58::reports::DocumentConverter {
public:
    explicit ThreadConverter(bool ok) : ok_(ok) {}
    q58::reports::ConversionResult convert(const fs::path&, const fs::path& pdf) override {
        on_gui = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (!ok_) return {.timed_out = true, .message = "the converter did not finish within 60 s"};
        q58::test::write_text(pdf, "%PDF");
        return {.pdf_made = true, .exit_code = 0};
    }
    static inline std::atomic<bool> on_gui{true};

private:
    bool ok_;
};

class CountingOpener : public q58::reports::FileOpener {
public:
    void open(const fs::path&) override { ++opened; }
    static inline std::atomic<int> opened{0};
};

// No viewer for the report on this desktop.
class FailingOpener : public q58::reports::FileOpener {
public:
    void open(const fs::path&) override { throw std::runtime_error("xdg-open found no application"); }
};

// Hangs until the report is cancelled (30 s at most).
class HangingConverter : public q58::reports::DocumentConverter {
public:
    q58::reports::ConversionResult convert(const fs::path&, const fs::path&) override {
        for (int i = 0; i < 3000 && !report_cancelled(); ++i) QThread::msleep(10);
        if (report_cancelled()) return {.message = "the conversion was cancelled", .cancelled = true};
        return {.timed_out = true, .message = "the converter did not finish within 30 s"};
    }
};

vis::LidReportData lambert() {
    std::vector<double> c, g;
    std::vector<std::vector<double>> rows;
    for (int j = 0; j <= 8; ++j) c.push_back(45.0 * j);
    for (int k = 0; k <= 90; k += 5) g.push_back(k);
    for (std::size_t j = 0; j < c.size(); ++j) {
        rows.emplace_back();
        for (double k : g) rows.back().push_back(1000 * std::cos(k * M_PI / 180));
    }
    return vis::lid_report_data(c, g, rows);
}

struct Fixture {
    q58::test::TempDir dir;
    fs::path folder = dir / "pliki_ies_raport";
    Fixture() {
        fs::create_directories(folder);
        vis::save_report_settings(folder / "settings.json", vis::default_report_settings());
    }
};

}  // namespace

// What one report brings back to the GUI thread: the steps and the outcome.
struct ReportRun {
    std::vector<std::string> steps;
    std::optional<vis::ui::ReportOutcome> outcome;
    std::optional<q58::reports::SaveResult> result;
    void start(q58::reports::ui::LidReportService& service, const vis::LidReportInput& input,
               const vis::LidReportData& data, const fs::path& folder) {
        service.on_finished = [this](const q58::reports::SaveResult& r) { result = r; };
        service.make_report(
            input, data, folder, [this](const std::string& s) { steps.push_back(s); },
            [this](const vis::ui::ReportOutcome& o) { outcome = o; });
    }
    bool wait(int ms = 60000) {
        return QTest::qWaitFor([&] { return outcome.has_value(); }, ms);
    }
};

TEST(LidReportService, TheWholeReportRunsOffTheGuiThreadAndItsOutcomeComesBack) {
    for (const bool ok : {true, false}) {
        Fixture f;
        ThreadConverter::on_gui = true;
        CountingOpener::opened = 0;
        q58::reports::ui::LidReportService service(f.folder, f.folder / "settings.json",
                                                   std::make_unique<ThreadConverter>(ok),
                                                   std::make_unique<CountingOpener>());
        vis::LidReportInput input = vis::default_lid_report_input(f.folder.string());
        input.lumen_uotput = 3141.6;
        ReportRun run;
        run.start(service, input, lambert(), f.dir.path());
        ASSERT_TRUE(run.wait()) << ok;
        EXPECT_EQ(service.builder().lumen_uotput, 3141.6);
        EXPECT_TRUE(fs::exists(f.dir / "Raport.docx"));
        EXPECT_TRUE(run.outcome->saved);
        // The PDF's step says how many pages are coming.
        EXPECT_EQ(run.steps, std::vector<std::string>{"STEP 3 / 3 : creation of the report in .pdf.\nAbout " +
                                                      std::to_string(service.builder().expected_pages()) +
                                                      " pages."});
        EXPECT_EQ(service.builder().expected_pages(), 3);  // the cover, the descriptions, the rest
        EXPECT_FALSE(ThreadConverter::on_gui);
        EXPECT_EQ(run.result->opened, ok);
        EXPECT_EQ(CountingOpener::opened.load(), ok ? 1 : 0);
        // A failed conversion is told as a warning; a report that went well says where it went,
        // whether or not the desktop's viewer shows it.
        EXPECT_EQ(run.outcome->message.find("did not finish") != std::string::npos, !ok) << run.outcome->message;
        EXPECT_EQ(run.outcome->warning, !ok);
        if (ok) {
            EXPECT_EQ(run.outcome->message, "The report was saved as " + (f.dir / "Raport.docx").string() +
                                                "\nand its PDF as " + (f.dir / "Raport.pdf").string());
        }

        // "Open REPORT" opens the last saved report, also after a failure.
        std::optional<std::string> opened;
        service.open_pdf_raport([&](const std::string& e) { opened = e; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 5000));
        EXPECT_EQ(*opened, "");
        EXPECT_EQ(CountingOpener::opened.load(), ok ? 2 : 1);
    }
}

TEST(LidReportService, AReportThatCannotBeBuiltOrOpenedSaysSo) {
    Fixture f;
    q58::reports::ui::LidReportService service(f.folder, f.folder / "settings.json",
                                               std::make_unique<ThreadConverter>(true),
                                               std::make_unique<CountingOpener>());
    std::optional<std::string> opened;
    service.open_pdf_raport([&](const std::string& e) { opened = e; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 5000));
    EXPECT_EQ(*opened, "The report could not be opened: No report has been saved yet");

    vis::LidReportData broken = lambert();
    broken.rows_per_gamma.pop_back();  // one γ row short
    ReportRun run;
    run.start(service, vis::default_lid_report_input(f.folder.string()), broken, f.dir.path());
    ASSERT_TRUE(run.wait());
    EXPECT_FALSE(run.outcome->saved);
    EXPECT_EQ(run.outcome->message.rfind("The report could not be made: ", 0), 0u) << run.outcome->message;
    EXPECT_FALSE(fs::exists(f.dir / "Raport.docx"));
}

// A report whose outcome is told says where it went (the viewer that cannot start is no reason to
// leave the operator guessing), and the operator's cancel ends a conversion that hangs.
TEST(LidReportService, AToldOutcomeSaysWhereTheReportWentAndCancelEndsAHungConversion) {
    {
        Fixture f;
        q58::reports::ui::LidReportService service(f.folder, f.folder / "settings.json",
                                                   std::make_unique<ThreadConverter>(true),
                                                   std::make_unique<FailingOpener>());
        ReportRun run;
        run.start(service, vis::default_lid_report_input(f.folder.string()), lambert(), f.dir.path());
        ASSERT_TRUE(run.wait());
        EXPECT_EQ(run.outcome->message, "The report was saved as " + (f.dir / "Raport.docx").string() +
                                            "\nand its PDF as " + (f.dir / "Raport.pdf").string() +
                                            "\n\nThe report could not be opened: xdg-open found no application");
    }
    Fixture f;
    q58::reports::ui::LidReportService service(f.folder, f.folder / "settings.json",
                                               std::make_unique<HangingConverter>(),
                                               std::make_unique<CountingOpener>());
    ReportRun run;
    run.start(service, vis::default_lid_report_input(f.folder.string()), lambert(), f.dir.path());
    Q58_ASSERT_WAIT(!run.steps.empty(), 30000);  // the conversion is under way
    service.cancel_report();
    ASSERT_TRUE(run.wait(5000)) << "the conversion went on after the cancel";
    EXPECT_EQ(run.outcome->message, "The report was saved as " + (f.dir / "Raport.docx").string() +
                                        "\n\nThe PDF was not made: the conversion was cancelled");
}

// An earlier report whose DOCX was moved away left its PDF: the new report takes the next name of
// the series and the earlier PDF stays as it was, byte for byte.
TEST(LidReportService, AnEarlierReportsPdfWithoutItsDocxIsKept) {
    Fixture f;
    const std::string earlier = "%PDF-1.4 an earlier measurement\n%%EOF\n";
    q58::test::write_text(f.dir / "Raport.pdf", earlier);
    q58::reports::ui::LidReportService service(f.folder, f.folder / "settings.json",
                                               std::make_unique<ThreadConverter>(true),
                                               std::make_unique<CountingOpener>());
    ReportRun run;
    run.start(service, vis::default_lid_report_input(f.folder.string()), lambert(), f.dir.path());
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(q58::test::read_text(f.dir / "Raport.pdf"), earlier);
    EXPECT_FALSE(fs::exists(f.dir / "Raport.docx"));
    EXPECT_TRUE(fs::exists(f.dir / "Raport2.docx"));
    EXPECT_EQ(q58::test::read_text(f.dir / "Raport2.pdf"), "%PDF");
    EXPECT_EQ(run.outcome->message, "The report was saved as " + (f.dir / "Raport2.docx").string() +
                                        "\nand its PDF as " + (f.dir / "Raport2.pdf").string());
}

// The GUI thread goes on while a large report is built and saved: a 20 ms timer keeps ticking.
// The report's charts are painted on it band by band (a whole 1200 dpi chart at once held it 1.5 to
// 1.8 s). The gaps are measured in the GUI thread's own processor time, which a busy machine does
// not stretch, and in wall time with a wide bound; reports_bench holds the goal itself.
TEST(LidReportService, TheEventLoopKeepsRunningWhileTheDocumentIsBuilt) {
    Fixture f;
    vis::ReportSettings s = vis::default_report_settings();
    for (const char* k : vis::kReportSwitchKeys) s.set_switch(k, true);
    vis::save_report_settings(f.folder / "settings.json", s);
    q58::reports::ui::LidReportService service(f.folder, f.folder / "settings.json",
                                               std::make_unique<ThreadConverter>(true),
                                               std::make_unique<CountingOpener>());
    std::vector<double> c, g;
    std::vector<std::vector<double>> rows;
    for (int j = 0; j <= 72; ++j) c.push_back(5.0 * j);
    for (int k = 0; k <= 180; ++k) g.push_back(k);
    for (std::size_t j = 0; j < c.size(); ++j) {
        rows.emplace_back();
        for (double k : g) rows.back().push_back(k < 90 ? 1000 * std::pow(std::cos(k * M_PI / 180), 4) : 0);
    }
    ReportRun run;
    using Gap = q58::test::ThreadClock::Reading;
    const auto now = [clock = q58::test::ThreadClock{}] { return clock.now(); };
    Gap last = now(), longest;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Gap n = now();
        longest = {std::max(longest.wall, n.wall - last.wall), std::max(longest.cpu, n.cpu - last.cpu)};
        last = n;
        ++ticks;
    });
    tick.start(20);
    run.start(service, vis::default_lid_report_input(f.folder.string()), vis::lid_report_data(c, g, rows),
              f.dir.path());
    ASSERT_TRUE(run.wait());
    EXPECT_TRUE(run.outcome->saved) << run.outcome->message;
    EXPECT_GE(ticks, 10);
    EXPECT_LT(longest.cpu, 750 * q58::test::kSanitizerSlowdown);
    EXPECT_LT(longest.wall, 3000);
    std::printf("longest gap between ticks during the report: %lld ms (%lld ms of processor time)\n",
                static_cast<long long>(longest.wall), static_cast<long long>(longest.cpu));
}

TEST(LidReportService, TheServicesMakeTheSettingsPageAndTheBuilder) {
    Fixture f;
    const auto services = q58::reports::ui::lid_report_services();
    QWidget master;
    auto page = services.settings_page(&master, f.folder / "settings.json");
    ASSERT_TRUE(page);
    EXPECT_NE(dynamic_cast<q58::reports::ui::SettingsTab*>(page->widget()), nullptr);
    EXPECT_EQ(page->widget()->parentWidget(), &master);
    auto builder = services.report_builder(f.folder, f.folder / "settings.json");
    ASSERT_TRUE(builder);
    EXPECT_TRUE(fs::exists(f.folder / "my_template.docx"));
    page.reset();  // the page may go before its master
}
