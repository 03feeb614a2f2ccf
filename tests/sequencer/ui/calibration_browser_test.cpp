// "Head Calibration Base": rows, selection, refusal of unusable records, deletion.
#include "sequencer/ui/calibration_browser.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "test_support.hpp"

namespace q58::sequencer::ui {
namespace {

// Rig for the browser tests: a temporary directory holding the store file, a CalibrationDB on that
// file, and lists that collect every record handed over by Select and every refusal text. The
// browser is built only in open(), so a test can rewrite or replace the store before the window
// reads it.
struct BrowserRig {
    q58::test::TempDir dir;
    // Members are built in declaration order, so `dir` exists before the database is opened on a
    // file inside it.
    CalibrationDB db{dir / kCalibratedFixturesFile};
    std::vector<CalibratedHeadRecord> chosen;
    std::vector<QString> refusals;
    std::unique_ptr<CalibrationBrowser> browser;
    void open() {
        // The selection callback copies each handed-over record into `chosen`, which lets a test
        // check whether Select accepted a row.
        browser = std::make_unique<CalibrationBrowser>(nullptr, db,
                                                       [this](const CalibratedHeadRecord& r) { chosen.push_back(r); });
        // The message hook is replaced after construction, so refusals are recorded instead of
        // being shown. The title argument is dropped and only the text is kept.
        browser->show_message = [this](const QString&, const QString& text) { refusals.push_back(text); };
        browser->show_again();
    }
    // Makes a row the table's current item, which is the row that Select and Delete act on.
    void pick(int row) { browser->table()->setCurrentItem(browser->table()->topLevelItem(row)); }
};

TEST(CalibrationBrowser, ListsTheStoreAndShowsAnEmptyOne) {
    BrowserRig r;
    r.open();
    EXPECT_EQ(r.browser->windowTitle(), "Head Calibration Base");
    EXPECT_EQ(r.browser->table()->topLevelItemCount(), 0);
    QStringList headings;
    for (int i = 0; i < r.browser->table()->columnCount(); ++i) headings << r.browser->table()->headerItem()->text(i);
    EXPECT_EQ(headings,
              (QStringList{"GDTF File Name", "Fixture Name", "Date", "PAN Range", "TILT Range", "Step t [s]"}));
    // The two records differ in number types. The first passes doubles and the second passes plain
    // integers (540, 230, 1).
    r.db.add_record("/h/mh5.gdtf", "MH 5", std::string("2026-03-14 09:05:31"), 536.0, 226.0, 0.14);
    r.db.add_record("/h/ż.gdtf", "Żuraw", std::string("2026-03-15 10:00:00"), 540, 230, 1);
    EXPECT_EQ(r.browser->table()->topLevelItemCount(), 0);  // shown at the next opening
    r.browser->hide();
    r.browser->show_again();
    ASSERT_EQ(r.browser->table()->topLevelItemCount(), 2);
    const QTreeWidgetItem* first = r.browser->table()->topLevelItem(0);
    // Cells keep each value's own form: 536.0 as a double is shown as "536.0", while the integer
    // step 1 of the second record is shown as "1".
    const QStringList cells = {"/h/mh5.gdtf", "MH 5", "2026-03-14 09:05:31", "536.0", "226.0", "0.14"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(first->text(i), cells[i]) << i;
    EXPECT_EQ(r.browser->table()->topLevelItem(1)->text(1), "Żuraw");
    EXPECT_EQ(r.browser->table()->topLevelItem(1)->text(5), "1");
}

TEST(CalibrationBrowser, SelectHandsOverAUsableRecordOnly) {
    BrowserRig r;
    // A record written by hand that has a pan range but no tilt range or step time.
    q58::test::write_text(r.dir / kCalibratedFixturesFile,
                          "[\n{\"filename\": \"hand.gdtf\", \"fixture_name\": \"By hand\", \"pan_range\": 540}\n]");
    // Reassigning the database re-reads the file. The rig's database was opened before the file
    // existed, so it would not contain the hand-written record.
    r.db = CalibrationDB(r.dir / kCalibratedFixturesFile);
    r.db.add_record("/h/mh5.gdtf", "MH 5", std::string("t"), 536.0, 226.0, 0.14);
    r.open();
    // Nothing selected: nothing happens and the window stays open.
    r.browser->select_button()->click();
    EXPECT_TRUE(r.chosen.empty());
    EXPECT_TRUE(r.browser->isVisible());
    // A record without its numbers: refused with a message, cells left empty.
    EXPECT_EQ(r.browser->table()->topLevelItem(0)->text(4), "");
    r.pick(0);
    r.browser->select_button()->click();
    EXPECT_TRUE(r.chosen.empty());
    ASSERT_EQ(r.refusals.size(), 1u);
    // The refusal names the missing fields, here both the tilt range and the step time, in that
    // order.
    EXPECT_TRUE(r.refusals[0].contains("tilt_range, step_t")) << r.refusals[0].toStdString();
    EXPECT_TRUE(r.browser->isVisible());
    r.pick(1);
    r.browser->select_button()->click();
    ASSERT_EQ(r.chosen.size(), 1u);
    // Row 1 is the record added by `add_record`. It is handed over whole, and the window closes.
    EXPECT_EQ(r.chosen[0]["pan_range"], 536.0);
    EXPECT_FALSE(r.browser->isVisible());
}

TEST(CalibrationBrowser, DeleteRemovesTheChosenRecordAtOnce) {
    BrowserRig r;
    // Three records with the same file and numbers, told apart only by fixture name.
    for (const char* name : {"A", "B", "C"}) r.db.add_record("f.gdtf", name, std::string("t"), 540.0, 228.0, 1.0);
    r.open();
    r.browser->delete_button()->click();  // nothing selected
    EXPECT_EQ(r.db.get_all().size(), 3u);
    r.pick(1);
    // Deleting row 1 ("B") leaves "A" and "C" in their order.
    r.browser->delete_button()->click();
    ASSERT_EQ(r.browser->table()->topLevelItemCount(), 2);
    EXPECT_EQ(r.browser->table()->topLevelItem(0)->text(1), "A");
    EXPECT_EQ(r.browser->table()->topLevelItem(1)->text(1), "C");
    // The file on disk already matches the serialised remaining records, so the deletion is
    // written at once and needs no separate save.
    EXPECT_EQ(q58::test::read_text(r.dir / kCalibratedFixturesFile), CalibrationDB::file_text(r.db.get_all()));
    EXPECT_TRUE(r.browser->isVisible());
    r.browser->close_button()->click();
    EXPECT_FALSE(r.browser->isVisible());
}

TEST(CalibrationBrowser, ChoiceShowsOnlyInLinesThatTakeTheCalibration) {
    QComboBox pan_source, tilt_source, step_source;
    // Each line has its own source box with the same four choices. Only "From Calibration" makes a
    // line take the record's value.
    for (QComboBox* box : {&pan_source, &tilt_source, &step_source})
        box->addItems({"From GDTF", "From Calibration", "From Custom", "Standard"});
    pan_source.setCurrentText("From Custom");
    tilt_source.setCurrentText("From Calibration");
    step_source.setCurrentText("Standard");
    QLineEdit pan("540"), tilt("228"), step("0.01");
    for (QLineEdit* e : {&pan, &tilt, &step}) e->setEnabled(false);
    const CalibratedHeadRecord record = {
        {"filename", "f"}, {"pan_range", 536.0}, {"tilt_range", 226.5}, {"step_t", 0.14}};
    // All three values are returned whatever the sources say. Only tilt, whose source is "From
    // Calibration", gets its line set to "226.5"; pan ("From Custom") and step ("Standard") keep
    // their text, and the tilt line stays disabled.
    const CalibratedValues v =
        on_calibration_selected(record, {&pan_source, &pan}, {&tilt_source, &tilt}, {&step_source, &step});
    EXPECT_DOUBLE_EQ(v.pan_range, 536.0);
    EXPECT_DOUBLE_EQ(v.tilt_range, 226.5);
    EXPECT_DOUBLE_EQ(v.step_t, 0.14);
    EXPECT_EQ(pan.text(), "540");
    EXPECT_EQ(tilt.text(), "226.5");
    EXPECT_FALSE(tilt.isEnabled());
    EXPECT_EQ(step.text(), "0.01");
    // A record lacking the tilt range and step time throws CalibrationRecordError. The tilt line
    // still shows its earlier text afterwards.
    EXPECT_THROW(on_calibration_selected(CalibratedHeadRecord{{"pan_range", 1}}, {&pan_source, &pan},
                                         {&tilt_source, &tilt}, {&step_source, &step}),
                 CalibrationRecordError);
    EXPECT_EQ(tilt.text(), "226.5");
}

}  // namespace
}  // namespace q58::sequencer::ui
