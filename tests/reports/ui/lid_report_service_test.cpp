#include "reports/ui/lid_report_service.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>
#include <atomic>
#include <cmath>

#include "reports/ui/settings_tab.hpp"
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

TEST(LidReportService, ConversionRunsOffTheGuiThreadAndItsOutcomeComesBack) {
    for (const bool ok : {true, false}) {
        Fixture f;
        ThreadConverter::on_gui = true;
        CountingOpener::opened = 0;
        q58::reports::ui::LidReportService service(f.folder, f.folder / "settings.json",
                                                   std::make_unique<ThreadConverter>(ok),
                                                   std::make_unique<CountingOpener>());
        std::optional<q58::reports::SaveResult> result;
        service.on_finished = [&](const q58::reports::SaveResult& r) { result = r; };
        vis::LidReportInput input = vis::default_lid_report_input(f.folder.string());
        input.lumen_uotput = 3141.6;
        service.generuj_raport(input, lambert());
        EXPECT_EQ(service.builder().lumen_uotput, 3141.6);
        service.save_and_open_document(f.dir.path());
        EXPECT_TRUE(fs::exists(f.dir / "Raport.docx"));  // saved at once
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000)) << ok;
        EXPECT_FALSE(ThreadConverter::on_gui);
        EXPECT_EQ(result->opened, ok);
        EXPECT_EQ(CountingOpener::opened.load(), ok ? 1 : 0);
        // A failed conversion is told.
        const bool timed_out_told =
            std::any_of(result->messages.begin(), result->messages.end(),
                        [](const std::string& m) { return m.find("did not finish") != std::string::npos; });
        EXPECT_EQ(timed_out_told, !ok);

        service.open_pdf_raport();  // "Open REPORT" opens the last saved report, also after a failure
        EXPECT_TRUE(QTest::qWaitFor([&] { return CountingOpener::opened == (ok ? 2 : 1); }, 5000));
    }
}

TEST(LidReportService, OpeningBeforeAnyReportDoesNothing) {
    Fixture f;
    CountingOpener::opened = 0;
    q58::reports::ui::LidReportService service(f.folder, f.folder / "settings.json",
                                               std::make_unique<ThreadConverter>(true),
                                               std::make_unique<CountingOpener>());
    service.open_pdf_raport();
    QTest::qWait(100);
    EXPECT_EQ(CountingOpener::opened.load(), 0);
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
