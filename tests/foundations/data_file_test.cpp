/*
 * Checks the encrypted SQLite data files. seve_file and DataFileWriter store three named rows in
 * table data, each an encrypted text of a literal list, and load_file decrypts and parses them
 * back into typed values. write_rows and read_rows reach that table directly through SQLite, so
 * the tests can build files as other writers make them and inspect the rows written. Further tests
 * cover reading by row name, a table of unreadable files that must each name the file and stay
 * untouched, and writes that fail, are interrupted or are killed, which must leave the old content
 * or no file at all.
 */
#include "foundations/storage/data_file.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "foundations/storage/data_file_contents.hpp"
#include "foundations/storage/fernet.hpp"
#include "foundations/storage/installation_settings.hpp"
#include "test_support.hpp"

namespace q58::foundations {
namespace {

namespace fs = std::filesystem;
using q58::test::read_text;
using q58::test::TempDir;
using q58::test::write_text;

// Shared by these tests, so a file written by one call can be read by another; a file written with
// a different key fails to load with it.
const std::string kKey = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";

struct Row {
    std::string name;
    std::string token;
};

// Writes a table `data` by hand, as files from other writers may hold it.
void write_rows(const fs::path& path, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    // A fatal assertion in a void helper returns only from the helper, so the calling test carries
    // on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE data (id INTEGER PRIMARY KEY, name TEXT, encrypted_content BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    for (const auto& r : rows) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO data (name, encrypted_content) VALUES (?, ?)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, r.name.c_str(), -1, SQLITE_TRANSIENT);
        // The token is stored as a blob, and SQLITE_TRANSIENT makes SQLite copy it.
        sqlite3_bind_blob(st, 2, r.token.data(), static_cast<int>(r.token.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// Rows come back in id order. ids and blob_type are optional out-parameters, and blob_type ends as
// the storage type of the last row's content column.
std::vector<Row> read_rows(const fs::path& path, std::vector<int>* ids = nullptr, int* blob_type = nullptr) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, name, encrypted_content FROM data ORDER BY id", -1, &st, nullptr);
    std::vector<Row> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (ids) ids->push_back(sqlite3_column_int(st, 0));
        if (blob_type) *blob_type = sqlite3_column_type(st, 2);
        rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                        std::string(static_cast<const char*>(sqlite3_column_blob(st, 2)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(st, 2)))});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Label/value pairs holding text, integer, boolean and real values, so that a round trip checks
// every type.
NotationValue spectrum_info() {
    return NotationList{NotationList{"Date:", "2026-08-04"},   NotationList{"Time:", "9_5"},
                        NotationList{"Channel:", "Channel 2"}, NotationList{"Time [us]:", 200},
                        NotationList{"Delete dark:", true},    NotationList{"Calibration:", false},
                        NotationList{"Denoising:", 0.5},       NotationList{"Dominant wavelenght:", 350.0}};
}

TEST(DataFile, WritesThreeEncryptedRowsAndReadsThemBackWithTheirTypes) {
    TempDir dir;
    fs::path file = dir / "a.sepctr";
    NotationValue info = spectrum_info();
    NotationValue wl = NotationList{350, 351.0, 352};
    NotationValue values = NotationList{0.0, 0.0123, 1.5e-05, 1e16, 1e15, -0.0};
    seve_file(file, info, wl, values, kKey);

    std::vector<int> ids;
    int type = 0;
    auto rows = read_rows(file, &ids, &type);
    ASSERT_EQ(rows.size(), 3u);
    // Ids 1, 2 and 3 in write order, with the content stored as a blob rather than text.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(type, SQLITE_BLOB);
    EXPECT_EQ(rows[0].name, "Info List");
    EXPECT_EQ(rows[1].name, "Wavelenghts");
    EXPECT_EQ(rows[2].name, "Values");
    // The decrypted text is a literal list with single-quoted strings and True/False, and this
    // exact form is fixed here.
    EXPECT_EQ(decrypt_data(rows[0].token, kKey),
              "[['Date:', '2026-08-04'], ['Time:', '9_5'], ['Channel:', 'Channel 2'], ['Time [us]:', 200], "
              "['Delete dark:', True], ['Calibration:', False], ['Denoising:', 0.5], "
              "['Dominant wavelenght:', 350.0]]");
    // Reals keep a point or an exponent: 1e16 prints as 1e+16, 1e15 is written out in full with
    // .0, and −0.0 keeps its sign.
    EXPECT_EQ(decrypt_data(rows[2].token, kKey), "[0.0, 0.0123, 1.5e-05, 1e+16, 1000000000000000.0, -0.0]");

    DataFileContent back = load_file(file, kKey);
    EXPECT_EQ(back.info_list, info);
    EXPECT_EQ(back.wavelengths, wl);
    // 350 stays an integer and 351.0 stays a real through the round trip.
    EXPECT_TRUE(back.wavelengths.as_list()[0].is_int());
    EXPECT_TRUE(back.wavelengths.as_list()[1].is_real());
    EXPECT_EQ(back.values, values);

    // Writing again replaces the rows; other tables of the file stay.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes (x TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The strings hold a single quote and double quotes, which the literal form must escape and
    // read back.
    seve_file(file, NotationList{NotationList{"it's", "say \"hi\" it's"}}, NotationList{}, NotationList{1}, kKey);
    back = load_file(file, kKey);
    EXPECT_EQ(back.info_list, (NotationValue(NotationList{NotationList{"it's", "say \"hi\" it's"}})));
    EXPECT_EQ(back.wavelengths, NotationValue(NotationList{}));
    // Still three rows: the old rows were replaced, not added to.
    EXPECT_EQ(read_rows(file).size(), 3u);
    sqlite3_open(file.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, "SELECT * FROM notes", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(DataFile, ReadsRowsByNameAndArrayFormWavelengths) {
    TempDir dir;
    // Wavelengths in the blank-separated array form, over several lines.
    std::string array_form = "[";
    // The 500 wavelengths 350..849 go 16 to a line, separated by blanks with no commas, and each
    // new line starts with a space.
    for (int w = 350; w <= 849; ++w) {
        array_form += std::to_string(w);
        if (w < 849) array_form += (w - 350) % 16 == 15 ? "\n " : " ";
    }
    array_form += "]";
    fs::path file = dir / "legacy.sepctr";
    // A Notes row that is no literal does not stop the load. Both rows with Values in their names
    // count as values, and the later one is used.
    write_rows(file, {{"Info List", encrypt_data("[['Date:', '2020-01-02']]", kKey)},
                      {"Wavelenghts", encrypt_data(array_form, kKey)},
                      {"Notes", encrypt_data("not a literal at all", kKey)},
                      {"My Values row", encrypt_data("[1.0, 2]", kKey)},
                      {"Values", encrypt_data("[3.0]", kKey)}});
    DataFileContent c = load_file(file, kKey);
    ASSERT_EQ(c.wavelengths.as_list().size(), 500u);
    EXPECT_EQ(c.wavelengths.as_list().front(), NotationValue(350));
    EXPECT_EQ(c.wavelengths.as_list().back(), NotationValue(849));
    EXPECT_EQ(c.values, NotationValue(NotationList{3.0}));  // the later row of a kind wins

    // A file with only a values row loads with empty info and wavelength lists.
    fs::path partial = dir / "partial.sepctr";
    write_rows(partial, {{"Other Values", encrypt_data("[1.0, 2]", kKey)}});
    c = load_file(partial, kKey);
    EXPECT_EQ(c.values, NotationValue(NotationList{1.0, 2}));
    EXPECT_EQ(c.info_list, NotationValue(NotationList{}));
    EXPECT_EQ(c.wavelengths, NotationValue(NotationList{}));

    // An empty data table loads as three empty lists rather than failing.
    fs::path empty = dir / "empty.sepctr";
    write_rows(empty, {});
    c = load_file(empty, kKey);
    EXPECT_EQ(c.values, NotationValue(NotationList{}));
}

// Every unreadable container is an error naming the file, and the file stays as it was.
TEST(DataFile, FailureTable) {
    TempDir dir;
    std::string other_key = generate_fernet_key();
    std::string good = encrypt_data("[1]", kKey);
    std::string damaged = good;
    // One character of the token is changed so that it no longer decrypts.
    damaged[50] = damaged[50] == 'x' ? 'y' : 'x';
    // This blank-separated array form is accepted for wavelengths, as shown above, but refused as
    // values.
    std::string array_form = "[350 351\n 352]";

    write_text(dir / "text.sepctr", "this is no database, just text\n");
    write_text(dir / "zero.sepctr", "");
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "other.sepctr").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE something (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    write_rows(dir / "damaged.sepctr", {{"Info List", good}, {"Values", damaged}});
    write_rows(dir / "foreign.sepctr", {{"Info List", encrypt_data("[1]", other_key)}});
    // Although a row under an unused name is not parsed, its damaged token still fails the whole
    // file.
    write_rows(dir / "ignored_damaged.sepctr", {{"Comment", damaged}});
    write_rows(dir / "unparsable.sepctr", {{"Info List", encrypt_data("[1, 2", kKey)}});
    // Text that is no literal list is refused like any other unparsable text.
    write_rows(dir / "code.sepctr", {{"Values", encrypt_data("__import__('os').getcwd()", kKey)}});
    write_rows(dir / "array_values.sepctr", {{"Values", encrypt_data(array_form, kKey)}});
    // The byte 0xff is not valid UTF-8, so the decrypted text cannot be read as text.
    write_rows(dir / "not_utf8.sepctr", {{"Values", encrypt_data("['\xff']", kKey)}});
    fs::create_directory(dir / "folder.sepctr");

    const char* cases[] = {"missing.sepctr",    "no_folder/x.sepctr", "folder.sepctr",
                           "text.sepctr",       "zero.sepctr",        "other.sepctr",
                           "damaged.sepctr",    "foreign.sepctr",     "ignored_damaged.sepctr",
                           "unparsable.sepctr", "code.sepctr",        "array_values.sepctr",
                           "not_utf8.sepctr"};
    for (const char* name : cases) {
        fs::path p = dir / name;
        bool existed = fs::exists(p);
        // Content is compared only for existing regular files; the folder and the missing paths
        // have nothing to compare.
        std::string before = existed && fs::is_regular_file(p) ? read_text(p) : "";
        try {
            load_file(p, kKey);
            ADD_FAILURE() << name << " was read";
        } catch (const DataFileError& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
        }
        // Reading must neither create nor remove the path.
        EXPECT_EQ(fs::exists(p), existed) << name;
        if (existed && fs::is_regular_file(p)) {
            EXPECT_EQ(read_text(p), before) << name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "no_folder"));
    // Nothing but the files made above remains: no journals, no new files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 11);
}

TEST(DataFile, FailedWritesKeepTheOldContent) {
    TempDir dir;
    fs::path file = dir / "keep.calib";
    seve_file(file, NotationList{NotationList{"Date:", "2026-01-01"}}, NotationList{1.0}, NotationList{2.0}, kKey);
    std::string before = read_text(file);

    // A text that cannot be written, and a file that is no container.
    EXPECT_THROW(seve_file(file, NotationList{"bad \xff"}, NotationList{}, NotationList{}, kKey), DataFileError);
    EXPECT_EQ(read_text(file), before);
    write_text(dir / "text.calib", "plain text");
    // A plain text file is not turned into a container: the write fails and the text stays as it
    // was.
    EXPECT_THROW(seve_file(dir / "text.calib", NotationList{}, NotationList{}, NotationList{}, kKey), DataFileError);
    EXPECT_EQ(read_text(dir / "text.calib"), "plain text");
    EXPECT_THROW(seve_file(dir / "missing" / "x.calib", NotationList{}, NotationList{}, NotationList{}, kKey),
                 DataFileError);
    // A malformed key fails without creating the file.
    EXPECT_THROW(seve_file(dir / "k.calib", NotationList{}, NotationList{}, NotationList{}, "bad key"), DataFileError);
    EXPECT_FALSE(fs::exists(dir / "k.calib"));
}

// A write cut off half-way (the process died) leaves a journal beside the file; reading rolls the
// file back to its previous content instead of failing or reading half-written rows.
TEST(DataFile, ReadingAfterAnInterruptedWriteGivesThePreviousContent) {
    TempDir dir;
    fs::path live = dir / "live.sepctr", crashed = dir / "crashed.sepctr";
    seve_file(live, NotationList{NotationList{"Date:", "2026-01-01"}}, NotationList{350}, NotationList{1.5}, kKey);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
    // With a cache of one page, SQLite must spill changed pages into the file before commit. The
    // file is then changed mid-transaction and a rollback journal holds the old pages.
    sqlite3_exec(db, "PRAGMA cache_size=1", nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN; DROP TABLE data; CREATE TABLE filler (x BLOB);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // 50 blobs of 4000 bytes, far more than one cached page holds.
    for (int i = 0; i < 50; ++i)
        sqlite3_exec(db, "INSERT INTO filler VALUES (zeroblob(4000))", nullptr, nullptr, nullptr);
    // The file and its journal as a crash would leave them.
    fs::path journal = live.string() + "-journal";
    ASSERT_TRUE(fs::exists(journal));
    // Copies taken while the transaction is open stand for the crash: a changed file beside a
    // journal of its old pages.
    fs::copy_file(live, crashed);
    fs::copy_file(journal, crashed.string() + "-journal");
    // The live file is rolled back normally; only the copies stand for the crash.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // Opening the copy finds the journal, restores the old data table and removes the journal.
    DataFileContent c = load_file(crashed, kKey);
    EXPECT_EQ(c.values, NotationValue(NotationList{1.5}));
    EXPECT_FALSE(fs::exists(crashed.string() + "-journal"));
}

// A name is a file name, never an instruction to the database: "file:" at the start of a
// relative path would otherwise open an in-memory database and the spectrum would be lost.
TEST(DataFile, RelativeNamesThatLookLikeDatabaseAddressesAreFiles) {
    TempDir dir;
    // The name must stay relative, so the test works from the temporary folder and restores the
    // old directory before any expectation runs.
    const fs::path saved_cwd = fs::current_path();
    fs::current_path(dir.path());
    const fs::path name = "file:point 1.sepctr?mode=memory";
    std::string error;
    DataFileContent c;
    try {
        seve_file(name, NotationList{}, NotationList{350}, NotationList{1.5}, kKey);
        c = load_file(name, kKey);
    } catch (const std::exception& e) {
        error = e.what();
    }
    fs::current_path(saved_cwd);
    EXPECT_EQ(error, "");
    EXPECT_EQ(c.values, NotationValue(NotationList{1.5}));
    // The file must exist under the whole literal name, query part included.
    EXPECT_TRUE(fs::exists(dir / name.string()));
}

TEST(DataFile, UsesTheInstallationKeyByDefault) {
    TempDir dir;
    InstallationSettings s = installation_settings();
    // A Fernet key is 44 characters of URL-safe base64 encoding 32 bytes.
    ASSERT_EQ(s.data_file_key.size(), 44u);
    // With no key given, the installation key is used, so reading the file back with kKey fails.
    seve_file(dir / "d.sepctr", NotationList{}, NotationList{1}, NotationList{2});
    EXPECT_EQ(load_file(dir / "d.sepctr", s.data_file_key).values, NotationValue(NotationList{2}));
    EXPECT_THROW(load_file(dir / "d.sepctr", kKey), DataFileError);
}

// A fault in another entry (here a mail port out of range) refuses the settings as a whole but
// not the data-file key, which the calibration record and the spectrum files need.
TEST(DataFile, TheKeyIsReadEvenWhenAnotherSettingIsFaulty) {
    q58::test::TempDir dir;
    const auto file = dir / "installation_settings.json";
    q58::test::write_text(file, R"({"data_file_key": "abc=", "default_mail_account": {"port": 99999}})");
    EXPECT_THROW(read_installation_settings(file), SettingsError);
    EXPECT_EQ(read_data_file_key(file), "abc=");
    // A missing key entry reads as an empty key rather than an error. A non-string key, broken
    // JSON, a top-level array or a missing file are all errors.
    q58::test::write_text(file, R"({"default_mail_account": {}})");
    EXPECT_EQ(read_data_file_key(file), "");
    for (const char* bad : {R"({"data_file_key": 7})", "{", "[]"}) {
        q58::test::write_text(file, bad);
        EXPECT_THROW(read_data_file_key(file), SettingsError) << bad;
    }
    EXPECT_THROW(read_data_file_key(dir / "missing.json"), SettingsError);
}

TEST(DataFileContents, CalibrationAndSpectrumFilesRoundTrip) {
    TempDir dir;
    DeviceCalibrationRecord rec;
    // Eight info fields and two lists of six coefficients, with negative, tiny and zero numbers,
    // all of which must survive a round trip exactly.
    rec.info = {"2026-08-04", "14_30", "SENSOR-A", "SENSOR-B", 0.0123, -4.5, 1e-05, 2.0};
    rec.coefficients_1 = {300.1, 0.5, -1e-4, 2e-7, 0.0, 1e-12};
    rec.coefficients_2 = {301.0, 0.51, -1.1e-4, 0.0, 0.0, 0.0};
    save_calibration_file(dir / "c.calib", rec);
    EXPECT_EQ(load_calibration_file(dir / "c.calib"), rec);

    // Integer dark factors of older files are accepted; a missing label or coefficient is not.
    NotationValue info = calibration_info_to_notation(rec.info);
    // Each info field becomes a label/value pair; the fifth holds dark factor A for channel 1.
    EXPECT_EQ(info.as_list()[4], (NotationValue(NotationList{"Dark factor A for Channel 1:", 0.0123})));
    NotationList with_int = info.as_list();
    with_int[7] = NotationList{"Dark factor B for Channel 2:", 2};
    seve_file(dir / "i.calib", with_int, NotationValue(rec.coefficients_1), NotationValue(rec.coefficients_2));
    EXPECT_EQ(load_calibration_file(dir / "i.calib").info.dark_b_2, 2.0);
    // Loading fails if the last info pair is dropped or the first coefficient list has two entries
    // instead of six; saving refuses five coefficients.
    NotationList short_info(info.as_list().begin(), info.as_list().end() - 1);
    seve_file(dir / "s.calib", short_info, NotationValue(rec.coefficients_1), NotationValue(rec.coefficients_2));
    EXPECT_THROW(load_calibration_file(dir / "s.calib"), DataFileError);
    seve_file(dir / "f.calib", info, NotationValue(std::vector<double>{1, 2}), NotationValue(rec.coefficients_2));
    EXPECT_THROW(load_calibration_file(dir / "f.calib"), DataFileError);
    rec.coefficients_2.pop_back();
    EXPECT_THROW(save_calibration_file(dir / "g.calib", rec), DataFileError);

    MeasurementInfoRows rows{{"Date:", "2026-08-04"}, {"Time [us]:", 200}, {"Delete dark:", true}};
    save_spectrum_file(dir / "s.sepctr", rows, {350, 351}, {0.5, 1e-05});
    SpectrumFile sf = load_spectrum_file(dir / "s.sepctr");
    EXPECT_EQ(sf.info, rows);
    EXPECT_EQ(sf.wavelengths, (std::vector<double>{350, 351}));
    EXPECT_EQ(sf.values, (std::vector<double>{0.5, 1e-05}));
    // seve_file writes a wavelength given as the text "350", but loading the file as a spectrum
    // refuses it.
    seve_file(dir / "t.sepctr", NotationList{}, NotationList{"350"}, NotationList{});
    EXPECT_THROW(load_spectrum_file(dir / "t.sepctr"), DataFileError);
}

}  // namespace
}  // namespace q58::foundations

namespace q58::foundations {
namespace {

struct WriterDecryptedRow {
    int id = 0;
    std::string name, text;
    bool operator==(const WriterDecryptedRow&) const = default;
};
// Rows are compared by id, name and decrypted text rather than by token, because each Fernet
// encryption of the same text gives a different token.
std::vector<WriterDecryptedRow> writer_decrypted_rows(const fs::path& path) {
    std::vector<int> ids;
    const auto rows = read_rows(path, &ids);
    std::vector<WriterDecryptedRow> out;
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back({ids[i], rows[i].name, decrypt_data(rows[i].token, kKey)});
    return out;
}

// Runs SQLite's integrity check read-only and joins its result rows; a sound file gives "ok".
std::string data_file_integrity(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string result;
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* r, int, char** values, char**) {
            *static_cast<std::string*>(r) += values[0] ? values[0] : "";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

// The writer of many spectra writes the rows seve_file writes, file after file: long and short
// spectra one after the other (the in-memory database starts again from the empty table each
// time), an empty one, and one over a file that is there already, whose other tables stay.
TEST(DataFileWriter, WritesTheRowsSeveFileWrites) {
    TempDir dir;
    std::vector<double> long_values, long_wavelengths;
    // 2000 points per list, so these files span many database pages.
    for (int i = 0; i < 2000; ++i) {
        long_wavelengths.push_back(350 + 0.25 * i);
        long_values.push_back(0.001234567 * i * i / (1.0 + i) - 3e-5);
    }
    struct Content {
        NotationValue info, wavelengths, values;
    };
    const Content contents[] = {
        {spectrum_info(), NotationValue(long_wavelengths), NotationValue(long_values)},
        {spectrum_info(), NotationList{350, 351.0, 352}, NotationList{0.0, 0.0123, 1.5e-05, 1e16, 1e15, -0.0}},
        {NotationList{}, NotationList{}, NotationList{}},
        {NotationList{NotationList{"it's", "say \"hi\" it's"}}, NotationValue(long_wavelengths),
         NotationValue(long_values)},
    };
    // One writer serves every file, so any state left over from one file would show in the next.
    DataFileWriter writer(kKey);
    int n = 0;
    for (const auto& c : contents) {
        const fs::path by_writer = dir / ("writer " + std::to_string(n) + ".sepctr");
        const fs::path by_seve = dir / ("seve " + std::to_string(n++) + ".sepctr");
        writer.write(by_writer, c.info, c.wavelengths, c.values);
        seve_file(by_seve, c.info, c.wavelengths, c.values, kKey);
        const auto rows = writer_decrypted_rows(by_writer);
        ASSERT_EQ(rows.size(), 3u) << by_writer;
        EXPECT_EQ(rows, writer_decrypted_rows(by_seve)) << by_writer;
        EXPECT_EQ(data_file_integrity(by_writer), "ok");
        const DataFileContent back = load_file(by_writer, kKey);
        EXPECT_EQ(back.values, c.values);
        // Nothing is carried over from the file before: the container is no larger than needed.
        EXPECT_LE(fs::file_size(by_writer), fs::file_size(by_seve)) << by_writer;
    }

    // A spectrum given as its numbers: the same texts as through the list values.
    writer.write(dir / "numbers 0.sepctr", contents[0].info, long_wavelengths, long_values);
    // Plain vectors of doubles must turn into exactly the texts the list values give.
    EXPECT_EQ(writer_decrypted_rows(dir / "numbers 0.sepctr"), writer_decrypted_rows(dir / "seve 0.sepctr"));
    writer.write(dir / "numbers 2.sepctr", contents[2].info, std::vector<double>{}, std::vector<double>{});
    EXPECT_EQ(writer_decrypted_rows(dir / "numbers 2.sepctr"), writer_decrypted_rows(dir / "seve 2.sepctr"));

    const fs::path file = dir / "writer 1.sepctr";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes (x TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Writing over an existing container that has an extra table: the three rows are replaced and
    // the notes table stays.
    writer.write(file, contents[3].info, contents[3].wavelengths, contents[3].values);
    EXPECT_EQ(writer_decrypted_rows(file), writer_decrypted_rows(dir / "seve 3.sepctr"));
    sqlite3_open(file.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, "SELECT * FROM notes", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // No journal or other file is left beside the containers.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 10);
}

// A write that fails names the file, leaves no file behind or keeps the old one unchanged, and
// the writer goes on with the next file.
TEST(DataFileWriter, FailuresNameTheFileAndLeaveNothingBehind) {
    TempDir dir;
    write_text(dir / "text.sepctr", "plain text");
    struct Case {
        const char* name;
        NotationValue info;
        std::string key;
    };
    // A missing folder, a file that is no container, a text that cannot be written and a malformed
    // key.
    const Case cases[] = {
        {"missing/x.sepctr", NotationList{}, kKey},
        {"text.sepctr", NotationList{}, kKey},
        {"bad text.sepctr", NotationList{"bad \xff"}, kKey},
        {"bad key.sepctr", NotationList{}, "bad key"},
    };
    DataFileWriter good(kKey);
    for (const auto& c : cases) {
        const fs::path p = dir / c.name;
        const bool existed = fs::exists(p);
        // A fresh writer for each case, made with that case's key.
        DataFileWriter writer(c.key);
        try {
            writer.write(p, c.info, NotationList{350}, NotationList{1.5});
            ADD_FAILURE() << c.name << " was written";
        } catch (const DataFileError& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(fs::exists(p), existed) << c.name;
        (c.key == kKey ? writer : good).write(dir / "after.sepctr", NotationList{}, NotationList{350}, NotationList{1.5});
        fs::remove(dir / "after.sepctr");
    }
    EXPECT_EQ(read_text(dir / "text.sepctr"), "plain text");
    // Only text.sepctr remains: the failed writes left no file, temporary file or journal behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A spectrum file as a run writes it: 500 wavelengths and 500 values with all their digits.
void write_spectrum(const fs::path& path, bool writer) {
    std::vector<double> wavelengths(500), values(500);
    for (std::size_t i = 0; i < 500; ++i) {
        wavelengths[i] = 350.0 + static_cast<double>(i);
        // Long reals make the literal texts long; 500 of each give a file over the 16 KiB limit
        // used below.
        values[i] = 0.0123456789012345 * static_cast<double>(i + 1);
    }
    if (writer) {
        DataFileWriter(kKey).write(path, spectrum_info(), wavelengths, values);
    } else {
        NotationList w(wavelengths.begin(), wavelengths.end()), v(values.begin(), values.end());
        seve_file(path, spectrum_info(), w, v, kKey);
    }
}

// A writer killed half-way through a new file (here by the file size limit, as a full disk's
// quota or kill -9 can cut it) leaves no file under the spectrum's name: nothing there, or the
// whole file, never a cut one the visualiser or a customer would meet.
TEST(DataFileWriter, AWriterKilledHalfWayLeavesNoCutFileUnderTheName) {
    TempDir dir;
    write_spectrum(dir / "whole.sepctr", true);
    // The whole file must exceed the limit set in the child, so that the child is killed
    // mid-write.
    const auto whole = static_cast<rlim_t>(fs::file_size(dir / "whole.sepctr"));
    ASSERT_GT(whole, 16384u);
    for (const bool writer : {true, false}) {
        SCOPED_TRACE(writer ? "the run's writer" : "seve_file");
        const fs::path path = dir / (writer ? "C0_y_2.5.sepctr" : "C0_y_5.0.sepctr");
        // Each write runs in a forked child, so the size limit and the kill affect only that
        // child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The process dies by SIGXFSZ when a file grows past 16 KiB; no core file.
            const rlimit size{16384, 16384}, core{0, 0};
            ::setrlimit(RLIMIT_CORE, &core);
            ::setrlimit(RLIMIT_FSIZE, &size);
            // An exception exits with 3 and a finished write with 0; either fails the signal check
            // below.
            try {
                write_spectrum(path, writer);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended with " << status;
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        // Nothing exists under the final name, so the content appears there only once it is
        // complete.
        EXPECT_FALSE(fs::exists(path));
        // A writer that is not killed writes the file whole after all.
        write_spectrum(path, writer);
        // Once the child is gone, the same write without a limit gives a loadable file with all
        // 500 values.
        EXPECT_EQ(load_file(path, kKey).values.as_list().size(), 500u);
    }
}

}  // namespace
}  // namespace q58::foundations
