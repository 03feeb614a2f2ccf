#pragma once
// Small helpers shared by the tests: temporary folders and whole-file reads and writes.
#include <filesystem>
#include <string>

namespace q58::test {

// A fresh folder under the system's temporary folder, removed with its content on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, const std::string& text);

// Folder of the checked-in test fixtures (tests/data).
std::filesystem::path data_dir();

}  // namespace q58::test
