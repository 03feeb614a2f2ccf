// The exports of the window's top bar: "Save visualizations" writes the pictures of the loaded
// distribution, "Export to CSV" its CSV file.
#include <spdlog/spdlog.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "foundations/ui/dialog_folder.hpp"
#include "visualiser/lid_csv_export.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/image_export.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

void app_raprot::save_images() {
    if (!plane_calculation.loaded()) {
        // The box is opened window-modal and deletes itself when closed, so nothing needs to keep
        // it.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Save visualizations"),
                                    QStringLiteral("Load a distribution first: there is nothing to save."),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // A request made while an export runs is ignored without a message.
    if (exporter_->running()) return;
    const QString folder =
        fui::remember_chosen_folder(QFileDialog::getExistingDirectory(this, QString(), fui::dialog_folder()));
    if (folder.isEmpty()) return;
    exporter_->start(folder);
}

void app_raprot::export_csv() {
    if (!plane_calculation.loaded()) return;
    QString name = fui::remember_chosen_file(QFileDialog::getSaveFileName(
        this, {}, fui::dialog_folder(), QStringLiteral("CSV files (*.csv);;All files (*.*)")));
    if (name.isEmpty()) return;
    // ".csv" is added only when there is no suffix at all. For example, "lamp" becomes "lamp.csv",
    // while "lamp.txt" is kept as typed.
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".csv");
    export_csv_to(name);
}

// True only once export_lid_csv has returned. Any exception is logged and reported in a warning
// box that deletes itself, and the function returns false.
bool app_raprot::export_csv_to(const QString& path) {
    if (!plane_calculation.loaded()) return false;
    try {
        export_lid_csv(path.toStdString(), plane_calculation.distribution(), raport);
        return true;
    } catch (const std::exception& e) {
        spdlog::error("the CSV file {} was not written: {}", path.toStdString(), e.what());
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export to CSV"),
                                    QStringLiteral("The CSV file was not written:\n%1").arg(QString::fromStdString(e.what())),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return false;
    }
}

}  // namespace q58::visualiser::ui
