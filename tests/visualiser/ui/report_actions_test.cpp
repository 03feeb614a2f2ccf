// The window's report and mail actions with a recording report builder in place of the
// report subsystem.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMessageBox>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "foundations/ui/progress_dialog.hpp"
#include "test_support.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/divergence_tab.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "window_fixture.hpp"

using namespace q58::visualiser;
using namespace q58::visualiser::ui;
namespace fs = std::filesystem;

namespace {

struct RecordingBuilder : LidReportBuilder {
    std::vector<LidReportInput> inputs;
    std::vector<LidReportData> data;
    std::vector<fs::path> saved_in;
    int opened = 0;
    int warm_ups = 0;
    std::vector<int> warm_ups_before_report;  // for each report, the warm-ups asked for before it
    std::string failure;  // what the next report and opening report
    std::string where;    // what a report that went well says
    void warm_up() override { ++warm_ups; }
    void make_report(const LidReportInput& i, const LidReportData& d, const fs::path& folder,
                     std::function<void(const std::string&)> step, std::function<void(const ReportOutcome&)> done) override {
        warm_ups_before_report.push_back(warm_ups);
        inputs.push_back(i);
        data.push_back(d);
        saved_in.push_back(folder);
        // Later, as a worker would.
        QTimer::singleShot(50, [step, done, f = failure, w = where] {
            step("STEP 3 / 3 : creation of the report in .pdf.");
            done({.saved = f.empty(), .message = f.empty() ? w : f, .warning = !f.empty()});
        });
    }
    void open_pdf_raport(std::function<void(const std::string&)> done) override {
        ++opened;
        done(failure);
    }
};

// Runs the event loop until `done` holds or `ms` pass (a report's pictures take seconds on a
// loaded machine).
bool wait_until_report(const std::function<bool()>& done, int ms = 60000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The report message on screen, if any.
QMessageBox* report_message(app_raprot& w) {
    for (QMessageBox* box : w.findChildren<QMessageBox*>("report_message"))
        if (box->isVisible()) return box;
    return nullptr;
}

struct ReportWindow : test::FilesFolder {
    std::unique_ptr<app_raprot> w = test::make_window(*this);
    RecordingBuilder* builder = nullptr;
    ReportWindow() {
        auto b = std::make_unique<RecordingBuilder>();
        builder = b.get();
        w->report_builder = std::move(b);
    }
    bool load(const std::string& fixture) {
        const fs::path ies = dir / fs::path(fixture).filename();
        fs::copy_file(q58::test::data_dir() / fixture, ies);
        return test::load(*w, ies);
    }
};

}  // namespace

TEST(ReportActions, NothingBeforeALoadThenTheBuilderGetsTheDistributionAndTexts) {
    ReportWindow win;
    app_raprot& w = *win.w;
    w.generuj_raport_word();
    EXPECT_TRUE(win.builder->inputs.empty());
    w.open_raport_pdf();
    EXPECT_EQ(win.builder->opened, 1);  // the builder decides whether there is a report to open

    w.show();
    ASSERT_TRUE(win.load("ies/quadrant_0_90.ies"));
    w.text_pox_info_pomiar->setPlainText("Pomiar 1\nlinia 2");
    w.text_pox_info_oprawa->setPlainText("Oprawa");
    w.plane_calculation.plane_distance = 7.5;
    w.max_distance_diver = 20;
    const fs::path images = w.report_folder() / "images";
    fs::create_directories(images);
    q58::test::write_text(images / "gammut.png", "an older picture");
    w.generuj_raport_word();
    ASSERT_TRUE(wait_until_report([&] { return w.button_generate_report->isEnabled(); }));
    w.generuj_raport_word();
    w.generuj_raport_word();  // while the second is being made: nothing
    ASSERT_TRUE(wait_until_report([&] { return w.button_generate_report->isEnabled(); }));
    EXPECT_EQ(report_message(w), nullptr);  // all went well: nothing to acknowledge
    ASSERT_EQ(win.builder->inputs.size(), 2u);
    const LidReportInput& in = win.builder->inputs.back();
    EXPECT_EQ(in.informacja_o_pomiarze, "Pomiar 1\nlinia 2\n");
    EXPECT_EQ(in.informacja_o_oprawie, "Oprawa\n");
    EXPECT_EQ(in.odleglosc_dla_plaszczyzny, 7.5);
    EXPECT_EQ(in.max_distance_diver, 20);
    EXPECT_EQ(win.builder->saved_in, (std::vector<fs::path>{w.path_to_save, w.path_to_save}));
    // Each click gets the PDF converter ready while the pictures are made, not only the window's
    // opening (its office program may have ended since, or not have been started).
    EXPECT_EQ(win.builder->warm_ups_before_report, (std::vector<int>{1, 2}));
    // Both reports wrote the same pictures; each one the builder is pointed at is a real picture,
    // opaque (the office suite puts a transparent one into the PDF many times slower).
    for (const std::string* field : {&in.image_TM, &in.image_Rf, &in.image_spectrum, &in.image_gammut,
                                     &in.image_gammut_zoom, &in.image_rozbierznosc, &in.image_3D_LID,
                                     &in.image_surface, &in.image_spot_grey, &in.image_spot_false}) {
        EXPECT_EQ(fs::path(*field).parent_path(), images) << *field;
        const QImage picture(QString::fromStdString(*field));
        EXPECT_FALSE(picture.isNull()) << *field;
        EXPECT_FALSE(picture.hasAlphaChannel()) << *field;
    }
    // The distribution turned to one row per γ angle, one value per C plane.
    const LidReportData& d = win.builder->data.back();
    ASSERT_EQ(d.rows_per_gamma.size(), w.plane_calculation.tablica_katow_y_unchnge.size());
    EXPECT_EQ(d.gamma_angles, w.plane_calculation.tablica_katow_y_unchnge);
    EXPECT_EQ(d.c_angles, w.plane_calculation.tablica_katow_C_unchnge);
    EXPECT_EQ(d.rows_per_gamma[2][1], w.plane_calculation.tablica_swiatlosci_unchnge[1][2]);
    EXPECT_GT(d.i_max, 0.0);
}

// The window stays usable while a report is made: a divergence chart drawn anew meanwhile (its
// old figure deleted) and a new folder for results change nothing in the report under way.
TEST(ReportActions, WhatChangesDuringAReportLeavesItWhole) {
    ReportWindow win;
    app_raprot& w = *win.w;
    w.show();
    ASSERT_TRUE(win.load("visualiser/asymmetric_spot_xyz.ies"));
    const std::string folder = w.path_to_save;
    w.button_generate_report->click();
    w.divergence_tab->updat_divegence_plot();
    w.path_to_save = (win.dir / "another measurement").string();
    ASSERT_TRUE(wait_until_report([&] { return w.button_generate_report->isEnabled(); }));
    ASSERT_EQ(win.builder->inputs.size(), 1u);
    EXPECT_EQ(win.builder->saved_in.back(), fs::path(folder));
    EXPECT_FALSE(QImage(QString::fromStdString(win.builder->inputs.back().image_rozbierznosc)).isNull());
}

// A report or an opening that fails is said in a message box that stays until acknowledged.
TEST(ReportActions, FailuresStayOnScreenUntilAcknowledged) {
    ReportWindow win;
    app_raprot& w = *win.w;
    w.show();
    ASSERT_TRUE(win.load("ies/quadrant_0_90.ies"));
    win.builder->failure = "The report could not be made: the table has 3 rows for 4 angles";
    w.generuj_raport_word();
    ASSERT_TRUE(wait_until_report([&] { return report_message(w) != nullptr; }));
    QTest::qWait(300);
    QMessageBox* box = report_message(w);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text().toStdString(), win.builder->failure);
    EXPECT_TRUE(w.button_generate_report->isEnabled());
    EXPECT_EQ(w.findChildren<q58::foundations::ui::ProgressDialog*>().size(), 0);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(wait_until_report([&] { return report_message(w) == nullptr; }));

    win.builder->failure = "The report could not be opened: No report has been saved yet";
    w.open_raport_pdf();
    ASSERT_TRUE(wait_until_report([&] { return report_message(w) != nullptr; }));
    EXPECT_EQ(report_message(w)->text().toStdString(), win.builder->failure);
}

// A report that went well says where it went, as information rather than as a warning.
TEST(ReportActions, AReportThatWentWellSaysWhereItWent) {
    ReportWindow win;
    app_raprot& w = *win.w;
    w.show();
    ASSERT_TRUE(win.load("ies/quadrant_0_90.ies"));
    win.builder->where = "The report was saved as /lab/Raport2.docx\nand its PDF as /lab/Raport2.pdf";
    w.generuj_raport_word();
    ASSERT_TRUE(wait_until_report([&] { return report_message(w) != nullptr; }));
    EXPECT_EQ(report_message(w)->text().toStdString(), win.builder->where);
    EXPECT_EQ(report_message(w)->icon(), QMessageBox::Information);
}

TEST(ReportActions, MailWithoutAnAccountEndsInOrangeNotSending) {
    ReportWindow win;
    app_raprot& w = *win.w;
    fs::remove(win.files / "mail_credentials.encrypted");
    w.entry_mail->setText("client@lab.test");
    w.send_files();
    EXPECT_EQ(w.label_result_mail->text(), "Sending ...");
    EXPECT_FALSE(w.button_send_files->isEnabled());
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (w.button_send_files->isEnabled()) loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(w.button_send_files->isEnabled());
    EXPECT_NE(w.label_result_mail->text(), "Sending ...");
    EXPECT_TRUE(w.label_result_mail->styleSheet().contains("orange")) << w.label_result_mail->text().toStdString();
}

// The report's pictures are drawn one per turn of the event loop, those of the illuminance plane
// on a worker: a 20 ms timer keeps ticking while they are made (all of them in one go held the
// window 1.6 s and more), and a second press meanwhile starts nothing.
TEST(ReportActions, TheWindowKeepsAnsweringWhileThePicturesAreDrawn) {
    ReportWindow win;
    app_raprot& w = *win.w;
    w.show();
    ASSERT_TRUE(win.load("visualiser/asymmetric_spot_xyz.ies"));
    // Gaps between the ticks in wall time, and in the GUI thread's own processor time, which a
    // loaded machine does not stretch: a picture painted in one go shows in both.
    using Gap = q58::test::ThreadClock::Reading;
    const auto now = [clock = q58::test::ThreadClock{}] { return clock.now(); };
    Gap last, longest;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Gap n = now();
        longest = {std::max(longest.wall, n.wall - last.wall), std::max(longest.cpu, n.cpu - last.cpu)};
        last = n;
    });
    tick.start(20);
    QTest::qWait(100);
    last = now();
    longest = {};
    w.button_generate_report->click();
    const Gap clicked = now();
    const Gap click{clicked.wall - last.wall, clicked.cpu - last.cpu};
    w.button_generate_report->click();
    ASSERT_TRUE(wait_until_report([&] { return w.button_generate_report->isEnabled(); }, 60000));
    EXPECT_EQ(win.builder->inputs.size(), 1u);
    EXPECT_FALSE(QImage(QString::fromStdString(win.builder->inputs.back().image_3D_LID)).isNull());
    EXPECT_FALSE(QImage(QString::fromStdString(win.builder->inputs.back().image_CCT_3D)).isNull());
    EXPECT_LT(click.cpu, 300 * q58::test::kSanitizerSlowdown);
    EXPECT_LT(longest.cpu, 600 * q58::test::kSanitizerSlowdown);
    // Nothing waits on the GUI thread for seconds either.
    EXPECT_LT(click.wall, 3000);
    EXPECT_LT(longest.wall, 3000);
    std::printf("the click took %lld ms (%lld ms of processor time), the longest gap between ticks was %lld ms "
                "(%lld ms)\n",
                static_cast<long long>(click.wall), static_cast<long long>(click.cpu),
                static_cast<long long>(longest.wall), static_cast<long long>(longest.cpu));
}
