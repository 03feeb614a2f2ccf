#pragma once
// A visualiser window on a files folder of its own, and loading a file into it.
#include <QSignalSpy>
#include <cmath>
#include <filesystem>
#include <memory>

#include "colorimetry/tables.hpp"
#include "foundations/storage/data_file.hpp"
#include "test_support.hpp"
#include "visualiser/ui/visualiser_window.hpp"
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

// A spectrum file over [first, last] nm in `step` steps: CIE D65 inside 380..780 nm at whole
// nanometres, 0 elsewhere; `warm` tilts it towards the red.
inline fs::path write_spectrum(const fs::path& path, double first = 350, double last = 849, double step = 1,
                               bool warm = false) {
    const auto& d65 = q58::colorimetry::STANDARD_ILLUMINANT_D65_380_780_1NM;
    std::vector<double> wl, values;
    for (double nm = first; nm <= last; nm += step) {
        wl.push_back(nm);
        const bool inside = nm >= 380 && nm <= 780 && nm == std::floor(nm);
        const double v = inside ? d65(int(nm) - 380, 1) : 0.0;
        values.push_back(warm ? v * (nm - 300) / 100.0 : v);
    }
    namespace fnd = q58::foundations;
    fnd::seve_file(path, fnd::NotationValue(fnd::NotationList{}), fnd::NotationValue(wl), fnd::NotationValue(values));
    return path;
}

inline fs::path fixture(const std::string& name) { return q58::test::data_dir() / name; }

}  // namespace q58::visualiser::ui::test
