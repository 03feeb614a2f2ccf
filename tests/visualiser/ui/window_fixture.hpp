#pragma once
// A visualiser window on a files folder of its own, and loading a file into it.
#include <QSignalSpy>
#include <filesystem>
#include <memory>

#include "test_support.hpp"
#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/lid_loader.hpp"

namespace q58::visualiser::ui::test {

namespace fs = std::filesystem;

inline fs::path installation_files() { return fs::path(Q58_SOURCE_DIR) / "files"; }

// A visualiser files folder of its own: a copy of the installation tree.
struct FilesFolder {
    q58::test::TempDir dir;
    fs::path files = dir / "files";
    FilesFolder() { fs::copy(installation_files(), files, fs::copy_options::recursive); }
    fs::path settings() const { return files / "libs" / "pliki_ies_raport" / "settings.json"; }
};

inline std::unique_ptr<app_raprot> make_window(const FilesFolder& folder) {
    return std::make_unique<app_raprot>(folder.dir.path().string(), nullptr, folder.files);
}

inline bool load(app_raprot& w, const fs::path& path) {
    QSignalSpy done(w.loader(), &LidLoader::finished);
    w.load_ies(QString::fromStdString(path.string()));
    if (!w.loader()->running()) return false;
    if (!done.wait(120000)) return false;
    return done.front().front().toBool();
}

inline fs::path fixture(const std::string& name) { return q58::test::data_dir() / name; }

}  // namespace q58::visualiser::ui::test
