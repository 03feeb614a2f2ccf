#include "foundations/storage/data_file.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>

#include "foundations/storage/fernet.hpp"
#include "foundations/storage/installation_settings.hpp"

namespace q58::foundations {
namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoName = "Info List";
constexpr const char* kWavelengthsName = "Wavelenghts";
constexpr const char* kValuesName = "Values";

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

[[noreturn]] void fail(const fs::path& path, const std::string& what) {
    throw DataFileError(path.string() + ": " + what);
}

std::string db_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

Db open_db(const fs::path& path, int flags) {
    // The library reads a name that starts with "file:" as a database address (an in-memory
    // database, say); an absolute path always names the file itself.
    std::error_code ec;
    const fs::path file = path.is_absolute() ? path : fs::absolute(path, ec);
    if (ec) fail(path, "cannot open the data file: " + ec.message());
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) fail(path, "cannot open the data file: " + db_error(raw));
    sqlite3_extended_result_codes(raw, 1);
    // Another thread may be writing the same file (the custom calibration): wait for it briefly.
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

void exec(sqlite3* db, const fs::path& path, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string what = err ? err : db_error(db);
        sqlite3_free(err);
        fail(path, what);
    }
}

Stmt prepare(sqlite3* db, const fs::path& path, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) fail(path, db_error(db));
    return Stmt(raw);
}

NotationValue parse_row(const fs::path& path, const std::string& name, const std::string& text) {
    try {
        return parse_notation(text);
    } catch (const NotationError& e) {
        fail(path, "row \"" + name + "\" does not hold a literal list (" + e.what() + ")");
    }
}

}  // namespace

void seve_file(const fs::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci) {
    std::string key;
    try {
        key = data_file_key();
    } catch (const SettingsError& e) {
        fail(path, e.what());
    }
    seve_file(path, dane, dlugosci, wartosci, key);
}

void seve_file(const fs::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci, const std::string& key) {
    // Everything that can fail without the file is done before the file is touched.
    const std::array<std::pair<const char*, const NotationValue*>, 3> rows{
        {{kInfoName, &dane}, {kWavelengthsName, &dlugosci}, {kValuesName, &wartosci}}};
    std::array<std::string, 3> tokens;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            tokens[i] = encrypt_data(to_notation(*rows[i].second), key);
        } catch (const std::exception& e) {
            fail(path, std::string("cannot write the row \"") + rows[i].first + "\": " + e.what());
        }
    }

    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(path, ec));
    try {
        Db db = open_db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        exec(db.get(), path, "BEGIN IMMEDIATE");
        try {
            exec(db.get(), path, "DROP TABLE IF EXISTS data");
            exec(db.get(), path, "CREATE TABLE data (id INTEGER PRIMARY KEY, name TEXT, encrypted_content BLOB)");
            Stmt ins = prepare(db.get(), path, "INSERT INTO data (name, encrypted_content) VALUES (?, ?)");
            for (std::size_t i = 0; i < rows.size(); ++i) {
                sqlite3_reset(ins.get());
                sqlite3_bind_text(ins.get(), 1, rows[i].first, -1, SQLITE_STATIC);
                sqlite3_bind_blob(ins.get(), 2, tokens[i].data(), static_cast<int>(tokens[i].size()), SQLITE_STATIC);
                if (sqlite3_step(ins.get()) != SQLITE_DONE) fail(path, db_error(db.get()));
            }
            ins.reset();
            exec(db.get(), path, "COMMIT");
        } catch (...) {
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const DataFileError&) {
        if (!existed) fs::remove(path, ec);
        throw;
    }
}

void decode_row(DataFileContent& content, const std::string& name, const std::string& text, const fs::path& path) {
    if (!is_valid_utf8(text)) fail(path, "row \"" + name + "\" is not UTF-8 text");
    if (name.find(kInfoName) != std::string::npos) {
        content.info_list = parse_row(path, name, text);
    } else if (name.find(kWavelengthsName) != std::string::npos) {
        try {
            content.wavelengths = parse_notation(text);
        } catch (const NotationError&) {
            // Rows written in the blank-separated array form: "[350 351 352\n 353 ...]".
            std::string commas = text;
            std::replace(commas.begin(), commas.end(), ' ', ',');
            content.wavelengths = parse_row(path, name, commas);
        }
    } else if (name.find(kValuesName) != std::string::npos) {
        content.values = parse_row(path, name, text);
    }
}

DataFileContent load_file(const fs::path& path) {
    std::string key;
    try {
        key = data_file_key();
    } catch (const SettingsError& e) {
        fail(path, e.what());
    }
    return load_file(path, key);
}

DataFileContent load_file(const fs::path& path, const std::string& key) {
    // Read-only: a missing file is an error and nothing is created.
    Db db = open_db(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* raw = nullptr;
    const char* sql = "SELECT name, encrypted_content FROM data ORDER BY id";
    if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) == SQLITE_READONLY_ROLLBACK) {
        // A write was cut off (crash, power loss) and left its journal: only a writable connection
        // can roll the file back to its previous content.
        db = open_db(path, SQLITE_OPEN_READWRITE);
        raw = nullptr;
        sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr);
    }
    Stmt sel(raw);
    if (!sel) fail(path, db_error(db.get()));
    DataFileContent out;
    int rc;
    while ((rc = sqlite3_step(sel.get())) == SQLITE_ROW) {
        auto name_ptr = reinterpret_cast<const char*>(sqlite3_column_text(sel.get(), 0));
        std::string name = name_ptr ? name_ptr : "";
        auto blob = static_cast<const char*>(sqlite3_column_blob(sel.get(), 1));
        std::string token(blob ? blob : "", static_cast<std::size_t>(sqlite3_column_bytes(sel.get(), 1)));

        std::string text;
        try {
            text = decrypt_data(token, key);
        } catch (const FernetError& e) {
            fail(path, "row \"" + name + "\" cannot be decrypted: " + e.what());
        }
        decode_row(out, name, text, path);
    }
    if (rc != SQLITE_DONE) fail(path, db_error(db.get()));
    return out;
}

}  // namespace q58::foundations
