#pragma once
// Opening a file with the desktop's default application: "xdg-open" on Linux and "open" on
// macOS, each started with the path as its one argument and waited for (a non-zero status is a
// failure), the shell's open action on Windows.
#include <QString>
#include <chrono>
#include <filesystem>

#include "reports/report_output.hpp"

namespace q58::reports::ui {

// std::runtime_error: "<path> nie istnieje" for a path that does not exist, "Nie obsugiwany
// system" on other systems, or what the opener reported. `opener` replaces the platform's
// opener program (tests). Blocks until the opener ends, at most `limit`.
void open_file(const std::filesystem::path& path, const QString& opener = {},
               std::chrono::milliseconds limit = std::chrono::milliseconds(60000));

class DesktopOpener : public FileOpener {
public:
    explicit DesktopOpener(QString program = {}) : program_(std::move(program)) {}
    void open(const std::filesystem::path& path) override { open_file(path, program_); }

private:
    QString program_;
};

}  // namespace q58::reports::ui
