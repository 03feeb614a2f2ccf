// "Generate Report" of the File and Measure panels: the current measurement is handed to the
// colorimetric report window through a file, as the window reads any spectrum file.
#include <spdlog/spdlog.h>

#include "app/ui/app.hpp"
#include "app/ui/main_window.hpp"
#include "foundations/storage/data_file.hpp"

namespace q58::app::ui {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;

void App::open_color_report() {
    if (state_.measured_values.empty() || state_.measured_values.size() != state_.measured_wavelenght.size()) {
        update_log_label("No measurement to report yet.", "orange");
        return;
    }
    const fs::path file = files_dir_ / "measurement.sepctr";
    fnd::NotationList info;
    for (const auto& [label, value] : state_.info_to_save) info.push_back(fnd::NotationList{label, value});
    try {
        fnd::seve_file(file, fnd::NotationValue(info), fnd::NotationValue(state_.measured_wavelenght),
                       fnd::NotationValue(state_.measured_values));
    } catch (const std::exception& e) {
        spdlog::error("the measurement for the report was not saved: {}", e.what());
        update_log_label("The measurement could not be saved for the report.", "orange");
        return;
    }
    ColorReportWindow* report = create_measure_raport(files_dir_);
    if (!report) return;
    report->load_file_spectrum(file.string());
    QWidget* w = report->root();
    w->show();
    w->raise();
    const QRect owner = root_->frameGeometry();
    w->move(owner.center() - QPoint(w->width() / 2, w->height() / 2));
}

}  // namespace q58::app::ui
