#pragma once
// The encrypted data-file container of spectrum files (".sepctr") and calibration files
// (".calib"): an SQLite database whose table `data` (id, name, encrypted_content) holds the rows
// "Info List", "Wavelenghts" and "Values", each the Fernet token of its value's list notation.
#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "foundations/formats/list_notation.hpp"

namespace q58::foundations {

// Any failure to write or read a container; the message gives the cause, then the file.
class DataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DataFileContent {
    NotationValue info_list = NotationList{};
    NotationValue wavelengths = NotationList{};
    NotationValue values = NotationList{};
};

// Writes the container at `path`: creates the file, or replaces the table `data` of an existing
// container in one transaction (other tables stay). A new file is written whole under a hidden
// temporary name beside it and then takes its name, so a writer killed half-way never leaves a
// cut file under the name. When anything fails the file keeps its previous content and
// DataFileError is thrown; nothing this call began is left behind.
void seve_file(const std::filesystem::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci);
void seve_file(const std::filesystem::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci, const std::string& key);

// Writes many containers one after another from one thread (the spectra of a goniometer run),
// with the same rows and the same failures as seve_file. A new file is written whole from a
// database in memory that starts each time from the same empty table and takes the three rows in
// one prepared insert, and takes its name once whole; an existing file has its table replaced as
// seve_file does. Without a key,
// each file is written with the installation's key.
class DataFileWriter {
public:
    DataFileWriter();
    explicit DataFileWriter(std::string key);
    ~DataFileWriter();
    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    void write(const std::filesystem::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci);
    // A spectrum: its wavelengths and values written as lists of reals.
    void write(const std::filesystem::path& path, const NotationValue& dane, std::span<const double> dlugosci,
               std::span<const double> wartosci);

private:
    void write_tokens(const std::filesystem::path& path, const std::array<std::string, 3>& tokens);
    struct Memory;
    std::string key_;
    std::unique_ptr<Memory> memory_;  // made with the first new file
};

// Reads a container without changing anything on disk. A row missing from the table gives an
// empty list. Throws DataFileError when the file cannot be opened (missing file or folder, a
// folder, no access), is no SQLite database, has no table `data`, holds a token that does not
// verify with the key, or a text that is no literal list ("Wavelenghts" is also tried with every
// blank read as a comma, for rows written in the blank-separated array form).
DataFileContent load_file(const std::filesystem::path& path);
DataFileContent load_file(const std::filesystem::path& path, const std::string& key);

// What one decrypted row adds to `content`, by its name (a later row of a kind replaces an
// earlier one; other names add nothing). Throws DataFileError naming `path` for a text that is
// not UTF-8 or no literal list.
void decode_row(DataFileContent& content, const std::string& name, const std::string& text,
                const std::filesystem::path& path);

}  // namespace q58::foundations
