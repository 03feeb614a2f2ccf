// The store of calibrated heads: the file's exact bytes, deletion, unreadable files and
// records that cannot be used.
#include "sequencer/calibrated_heads.hpp"

#include <gtest/gtest.h>


#include "test_support.hpp"

namespace q58::sequencer {
namespace {

namespace fs = std::filesystem;
using q58::test::read_text;
using q58::test::TempDir;
using q58::test::write_text;

using q58::test::local_time;

// A missing file is created at once holding an empty array, and no warning is given.
TEST(CalibrationDB, FirstStartCreatesAnEmptyStore) {
    TempDir dir;
    CalibrationDB db(dir / kCalibratedFixturesFile);
    EXPECT_TRUE(db.get_all().empty());
    EXPECT_EQ(read_text(dir / kCalibratedFixturesFile), "[]");
    EXPECT_TRUE(db.load_warning().empty());
}

// The exact bytes matter: four-space indent, records in insertion order, non-ASCII text written as
// is and quotes escaped. Numbers keep their type, so 536.0 passed as a double stays 536.0 and 540
// passed as an int stays 540. A time from local_time is written as "YYYY-MM-DD HH:MM:SS", and a
// string is written unchanged.
TEST(CalibrationDB, WritesTheFileByteForByte) {
    TempDir dir;
    const fs::path file = dir / kCalibratedFixturesFile;
    {
        CalibrationDB db(file);
        db.add_record("/heads/mh5.gdtf", "MH 5", local_time(2026, 3, 14, 9, 5, 31), 536.0, 226.0, 0.14);
        db.add_record("C:/głowy/żuraw.gdtf", "Żuraw \"Ω\"", std::string("yesterday"), 540, 230, 1);
    }
    const std::string expected =
        "[\n"
        "    {\n"
        "        \"filename\": \"/heads/mh5.gdtf\",\n"
        "        \"fixture_name\": \"MH 5\",\n"
        "        \"datetime\": \"2026-03-14 09:05:31\",\n"
        "        \"pan_range\": 536.0,\n"
        "        \"tilt_range\": 226.0,\n"
        "        \"step_t\": 0.14\n"
        "    },\n"
        "    {\n"
        "        \"filename\": \"C:/głowy/żuraw.gdtf\",\n"
        "        \"fixture_name\": \"Żuraw \\\"Ω\\\"\",\n"
        "        \"datetime\": \"yesterday\",\n"
        "        \"pan_range\": 540,\n"
        "        \"tilt_range\": 230,\n"
        "        \"step_t\": 1\n"
        "    }\n"
        "]";
    EXPECT_EQ(read_text(file), expected);
    // Read back, the records are the same and in the same order.
    CalibrationDB again(file);
    ASSERT_EQ(again.get_all().size(), 2u);
    EXPECT_EQ(again.get_all()[1]["fixture_name"], "Żuraw \"Ω\"");
    // Reading the file and rendering it again gives the same text, so a load-and-save round trip
    // changes nothing.
    EXPECT_EQ(CalibrationDB::file_text(again.get_all()), expected);
}

TEST(CalibrationDB, DeletesByPosition) {
    TempDir dir;
    const fs::path file = dir / kCalibratedFixturesFile;
    CalibrationDB db(file);
    for (const char* name : {"A", "B", "C"}) db.add_record("f.gdtf", name, std::string("t"), 540.0, 228.0, 1.0);
    // Indices below zero, equal to the size or beyond it return false and leave all three records
    // in place.
    for (long long bad : {-1LL, 3LL, 100LL}) EXPECT_FALSE(db.delete_record_by_index(bad));
    EXPECT_EQ(db.get_all().size(), 3u);
    EXPECT_TRUE(db.delete_record_by_index(1));
    ASSERT_EQ(db.get_all().size(), 2u);
    EXPECT_EQ(db.get_all()[0]["fixture_name"], "A");
    EXPECT_EQ(db.get_all()[1]["fixture_name"], "C");
    // Each successful deletion rewrites the file straight away, and deleting the last record
    // leaves an empty array.
    EXPECT_EQ(read_text(file), CalibrationDB::file_text(db.get_all()));
    EXPECT_TRUE(db.delete_record_by_index(0));
    EXPECT_TRUE(db.delete_record_by_index(0));
    EXPECT_EQ(read_text(file), "[]");
}

TEST(CalibrationDB, KeepsAnUnreadableFileBeforeWritingANewOne) {
    // Five texts the store cannot use as a list of records, the empty text among them.
    for (const std::string broken : {"[{\"filename\": ", "{}", "[1, 2]", "", "\xEF\xBB\xBF[]"}) {
        TempDir dir;
        const fs::path file = dir / kCalibratedFixturesFile;
        write_text(file, broken);
        write_text(dir / "calibrated_fixtures.json.bak", "an older copy");
        CalibrationDB db(file);
        EXPECT_TRUE(db.get_all().empty()) << broken;
        EXPECT_NE(db.load_warning().find("could not be read"), std::string::npos) << broken;
        // The .bak name is already taken, so the unreadable file is copied to the next free name,
        // .bak.1, and the older copy stays as it was.
        EXPECT_EQ(db.backup_path(), dir / "calibrated_fixtures.json.bak.1") << broken;
        EXPECT_EQ(read_text(db.backup_path()), broken);
        EXPECT_EQ(read_text(dir / "calibrated_fixtures.json.bak"), "an older copy");
        // The store starts empty but overwrites the broken file only at the first change, and the
        // backup still holds the broken text afterwards.
        EXPECT_EQ(read_text(file), broken);  // untouched until the next change
        db.add_record("f.gdtf", "A", std::string("t"), 540.0, 228.0, 1.0);
        EXPECT_EQ(read_text(file), CalibrationDB::file_text(db.get_all()));
        EXPECT_EQ(read_text(db.backup_path()), broken);
    }
}

TEST(CalibrationDB, AFailedWriteLeavesStoreAndFileAsTheyWere) {
    TempDir dir;
    const fs::path sub = dir / "files";
    fs::create_directories(sub);
    CalibrationDB db(sub / kCalibratedFixturesFile);
    db.add_record("f.gdtf", "A", std::string("t"), 540.0, 228.0, 1.0);
    // Removing the folder makes every later write fail; the change in memory is undone, so the
    // record count stays at one after both the add and the delete throw.
    fs::remove_all(sub);
    EXPECT_THROW(db.add_record("f.gdtf", "B", std::string("t"), 540.0, 228.0, 1.0), fs::filesystem_error);
    EXPECT_EQ(db.get_all().size(), 1u);
    EXPECT_THROW(db.delete_record_by_index(0), fs::filesystem_error);
    EXPECT_EQ(db.get_all().size(), 1u);
}

TEST(CalibratedValues, RefusesARecordWithoutItsNumbers) {
    using Json = nlohmann::ordered_json;
    const Json good = {{"filename", "f"}, {"pan_range", 536.0}, {"tilt_range", 226}, {"step_t", 0.14}};
    const CalibratedValues v = calibrated_values(good);
    EXPECT_DOUBLE_EQ(v.pan_range, 536.0);
    EXPECT_DOUBLE_EQ(v.tilt_range, 226.0);
    EXPECT_DOUBLE_EQ(v.step_t, 0.14);
    struct Case {
        Json record;
        const char* named;
    };
    // A missing key, a number given as a string, NaN and null are each refused, and the error
    // names every key at fault; the last case names all three.
    const Case cases[] = {
        {Json{{"filename", "f"}, {"tilt_range", 226}, {"step_t", 1}}, "pan_range"},
        {Json{{"pan_range", 540}, {"tilt_range", "226"}, {"step_t", 1}}, "tilt_range"},
        {Json{{"pan_range", 540}, {"tilt_range", 226}, {"step_t", std::nan("")}}, "step_t"},
        {Json{{"pan_range", nullptr}}, "pan_range, tilt_range, step_t"},
    };
    for (const Case& c : cases) {
        try {
            calibrated_values(c.record);
            ADD_FAILURE() << c.record.dump() << " accepted";
        } catch (const CalibrationRecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace q58::sequencer
