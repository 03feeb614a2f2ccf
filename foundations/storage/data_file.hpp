#pragma once
// The encrypted data-file container of spectrum files (".sepctr") and calibration files
// (".calib"): an SQLite database whose table `data` (id, name, encrypted_content) holds the rows
// "Info List", "Wavelenghts" and "Values", each the Fernet token of its value's list notation.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundations/formats/list_notation.hpp"

namespace q58::foundations {

// Any failure to write or read a container; the message names the file.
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
// container in one transaction (other tables stay). When anything fails the file keeps its
// previous content and DataFileError is thrown; a file this call created is removed again.
void seve_file(const std::filesystem::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci);
void seve_file(const std::filesystem::path& path, const NotationValue& dane, const NotationValue& dlugosci,
               const NotationValue& wartosci, const std::string& key);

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
