#include "foundations/storage/data_file.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "foundations/storage/fernet.hpp"
#include "foundations/storage/file_replace.hpp"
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

// The cause first, the file last: a line cut at its end (the status line) still says what went
// wrong when the path is long.
[[noreturn]] void fail(const fs::path& path, const std::string& what) {
    throw DataFileError(what + ": " + path.string());
}

// The library's message; where the file system refused (a name too long, no room, no right), its
// own reason, which the library's "unable to open database file" hides.
std::string db_error(sqlite3* db) {
    if (!db) return "out of memory";
    const int code = sqlite3_errcode(db) & 0xff;
    const int system = sqlite3_system_errno(db);
    if ((code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_FULL) && system != 0)
        return std::strerror(system);
    return sqlite3_errmsg(db);
}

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

namespace {

using RowTokens = std::array<std::string, 3>;
constexpr std::array<const char*, 3> kRowNames{kInfoName, kWavelengthsName, kValuesName};

std::string installation_key(const fs::path& path) {
    try {
        return data_file_key();
    } catch (const SettingsError& e) {
        fail(path, e.what());
    }
}

// A row's token; `text` makes its notation text. Everything that can fail without the file is
// done before it is touched.
template <class Text>
std::string row_token(const fs::path& path, std::size_t row, const Text& text, const std::string& key) {
    try {
        return encrypt_data(text(), key);
    } catch (const std::exception& e) {
        fail(path, std::string("cannot write the row \"") + kRowNames[row] + "\": " + e.what());
    }
}

RowTokens row_tokens(const fs::path& path, const NotationValue& dane, const NotationValue& dlugosci,
                  const NotationValue& wartosci, const std::string& key) {
    return {row_token(path, 0, [&] { return to_notation(dane); }, key),
            row_token(path, 1, [&] { return to_notation(dlugosci); }, key),
            row_token(path, 2, [&] { return to_notation(wartosci); }, key)};
}

void bind_rows(sqlite3_stmt* ins, int first, std::size_t row, const RowTokens& tokens) {
    sqlite3_bind_text(ins, first, kRowNames[row], -1, SQLITE_STATIC);
    sqlite3_bind_blob(ins, first + 1, tokens[row].data(), static_cast<int>(tokens[row].size()), SQLITE_STATIC);
}

// Creates the file, or replaces the table `data` of an existing container in one transaction.
void replace_table(const fs::path& path, const RowTokens& tokens) {
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(path, ec));
    try {
        Db db = open_db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        exec(db.get(), path, "BEGIN IMMEDIATE");
        try {
            exec(db.get(), path, "DROP TABLE IF EXISTS data");
            exec(db.get(), path, "CREATE TABLE data (id INTEGER PRIMARY KEY, name TEXT, encrypted_content BLOB)");
            Stmt ins = prepare(db.get(), path, "INSERT INTO data (name, encrypted_content) VALUES (?, ?)");
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                sqlite3_reset(ins.get());
                bind_rows(ins.get(), 1, i, tokens);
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

// Gives the written temporary file `tmp` the name `path` unless a file has that name already:
// 0 once it has the name, EEXIST when another file has it, another errno value when it fails.
int take_name(const fs::path& tmp, const fs::path& path) {
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a second link, then the first goes.
    if (::link(tmp.c_str(), path.c_str()) != 0) return errno;
    ::unlink(tmp.c_str());
    return 0;
}

// Writes `bytes` to a file that must not exist yet; false when it does. The bytes go into a
// temporary file beside it, which takes the name once it is whole, so a writer that is killed
// or fails half-way never leaves a cut file under the name. Anything else that fails removes
// what was begun and throws.
bool write_new_file(const fs::path& path, const unsigned char* bytes, std::size_t size) {
    const fs::path tmp = temporary_beside(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail(path, std::string("cannot open the data file: ") + std::strerror(errno));
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0) {
        error = take_name(tmp, path);
        if (error == EEXIST) {
            ::unlink(tmp.c_str());
            return false;
        }
    }
    if (error != 0) {
        ::unlink(tmp.c_str());
        fail(path, std::string("cannot write the data file: ") + std::strerror(error));
    }
    return true;
}

}  // namespace

void seve_file(const fs::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci, const std::string& key) {
    // A new file is written whole under another name first, as the run's writer does.
    DataFileWriter(key).write(path, dane, dlugosci, wartosci);
}

void seve_file(const fs::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci) {
    seve_file(path, dane, dlugosci, wartosci, installation_key(path));
}

// An in-memory database whose image is a complete container: the empty table is made once and
// restored before each file; the three rows go in with one statement.
struct DataFileWriter::Memory {
    Db db;
    Stmt insert;
    std::vector<unsigned char> empty;  // the image with the empty table

    explicit Memory(const fs::path& path) {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        db.reset(raw);
        if (rc != SQLITE_OK) fail(path, "cannot prepare the data file: " + db_error(raw));
        exec(db.get(), path, "CREATE TABLE data (id INTEGER PRIMARY KEY, name TEXT, encrypted_content BLOB)");
        sqlite3_int64 size = 0;
        unsigned char* image = sqlite3_serialize(db.get(), "main", &size, 0);
        if (!image) fail(path, "cannot prepare the data file: out of memory");
        empty.assign(image, image + size);
        sqlite3_free(image);
        insert = prepare(db.get(), path,
                         "INSERT INTO data (name, encrypted_content) VALUES (?1, ?2), (?3, ?4), (?5, ?6)");
    }

    // The image of a container holding the three rows; valid until the next call.
    std::pair<const unsigned char*, std::size_t> image(const fs::path& path, const RowTokens& tokens) {
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(empty.size()));
        if (!copy) fail(path, "cannot prepare the data file: out of memory");
        std::memcpy(copy, empty.data(), empty.size());
        const auto size = static_cast<sqlite3_int64>(empty.size());
        if (sqlite3_deserialize(db.get(), "main", copy, size, size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
            fail(path, "cannot prepare the data file: " + db_error(db.get()));
        sqlite3_reset(insert.get());
        for (std::size_t i = 0; i < tokens.size(); ++i) bind_rows(insert.get(), static_cast<int>(2 * i + 1), i, tokens);
        const int rc = sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
        sqlite3_clear_bindings(insert.get());
        if (rc != SQLITE_DONE) fail(path, db_error(db.get()));
        sqlite3_int64 bytes = 0;
        const unsigned char* data = sqlite3_serialize(db.get(), "main", &bytes, SQLITE_SERIALIZE_NOCOPY);
        if (!data) fail(path, "cannot prepare the data file: no image of the database");
        return {data, static_cast<std::size_t>(bytes)};
    }
};

DataFileWriter::DataFileWriter() = default;
DataFileWriter::DataFileWriter(std::string key) : key_(std::move(key)) {}
DataFileWriter::~DataFileWriter() = default;

void DataFileWriter::write(const fs::path& path, const NotationValue& dane, const NotationValue& dlugosci,
                           const NotationValue& wartosci) {
    write_tokens(path, row_tokens(path, dane, dlugosci, wartosci, key_.empty() ? installation_key(path) : key_));
}

void DataFileWriter::write(const fs::path& path, const NotationValue& dane, std::span<const double> dlugosci,
                           std::span<const double> wartosci) {
    const std::string key = key_.empty() ? installation_key(path) : key_;
    write_tokens(path, {row_token(path, 0, [&] { return to_notation(dane); }, key),
                        row_token(path, 1, [&] { return to_notation(dlugosci); }, key),
                        row_token(path, 2, [&] { return to_notation(wartosci); }, key)});
}

void DataFileWriter::write_tokens(const fs::path& path, const RowTokens& tokens) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        if (!memory_) memory_ = std::make_unique<Memory>(path);
        const auto [bytes, size] = memory_->image(path, tokens);
        if (write_new_file(path, bytes, size)) return;
    }
    // A file that is there already keeps its other tables.
    replace_table(path, tokens);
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
