// What the window does with the distribution it holds: installing a changed one, symmetrising
// it and saving it as an IES or EULUMDAT file.
#include <spdlog/spdlog.h>

#include <QDate>
#include <QFileDialog>

#include "foundations/formats/ies_file.hpp"
#include "foundations/ui/dialog_folder.hpp"
#include "visualiser/ies_save.hpp"
#include "visualiser/ldt_save.hpp"
#include "visualiser/lid_loading.hpp"
#include "visualiser/ui/cartesian_tab.hpp"
#include "visualiser/ui/information_window.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/polar_tab.hpp"
#include "visualiser/ui/spot_tab.hpp"
#include "visualiser/ui/symmetriser.hpp"
#include "visualiser/ui/table_tab.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace q58::visualiser::ui {

namespace fui = q58::foundations::ui;

namespace fnd = q58::foundations;

void app_raprot::aktualizuj_plane_calculation(std::vector<double> c, std::vector<double> gamma,
                                              std::vector<std::vector<double>> rows,
                                              std::optional<TristimulusRows> xyz) {
    // The C list is compared before it is moved into the update, because a moved-from vector may
    // be empty and the test would then fail. When the list is unchanged, the marks of C angles
    // written as whole numbers are carried over from the held distribution instead of being
    // rebuilt.
    const bool same_planes = c == plane_calculation.tablica_katow_C_unchnge;
    DistributionUpdate update =
        prepare_distribution_update(std::move(c), std::move(gamma), std::move(rows), std::move(xyz));
    // The same C list keeps its marks of angles written without a decimal part.
    if (same_planes) keep_whole_number_marks(update, plane_calculation.katy_C_calkowite);
    install_update(std::move(update));
}

// The order matters. The tables are replaced first and the plane lists of the Cartesian and polar
// tabs are refilled next, because every redraw below reads the distribution just installed.
void app_raprot::install_update(DistributionUpdate t) {
    plane_calculation.replace_tables(std::move(t.distribution));
    max_C = t.max_C;
    strumien = t.strumien;
    // The report's luminous flux is kept equal to the window's, so anything later built from the
    // report uses the new value.
    raport.lumen_uotput = strumien;
    QStringList choices;
    for (const auto& entry : t.plane_choices) choices << QString::fromStdString(entry);
    cartesian_tab->set_plane_choices(choices);
    polar_tab->set_plane_choices(choices);
    // A view that cannot draw the new distribution leaves the others drawn.
    auto redraw = [](const char* view, const auto& draw) {
        try {
            draw();
        } catch (const std::exception& e) {
            spdlog::error("the {} view cannot show the changed distribution: {}", view, e.what());
        }
    };
    redraw("Spot", [this] { spot_tab->update_plot(); });
    redraw("Cartesian", [this] { cartesian_tab->radiobaton_kart_draw(); });
    redraw("Polar", [this] { polar_tab->radiobaton_polar_draw(); });
    redraw("3D LID", [this] { lid3d_tab->radiobaton_3D_LID_draw(); });
    redraw("Table", [this] { table_tab->update_treview(); });
    // The polar tab is selected even when its own redraw failed and was only logged.
    select_tab(tab::polar);
}

void app_raprot::show_info_symetrize() {
    InformationWindow::show_over(this, QStringLiteral("Symmetrization of the LID is based on \n"
                                                      "symmetrization of the light curves in all C planes. \n"
                                                      "Additionally, the data is scaled to the average \n"
                                                      "luminous intensity LID value for the y=0° directions. "));
}

// This only starts the symmetriser. Whatever it produces is not installed here.
void app_raprot::do_symetrize_LID() { symmetriser_->start(); }

// On success, the IES rows are stored in data_to_save_lid. On failure, the assignment never
// happens, so data_to_save_lid keeps its previous content. Callers must therefore test the result
// before writing it, as save_ies_to does with &&.
bool app_raprot::generate_ies_to_save() {
    try {
        data_to_save_lid = visualiser::generate_ies_to_save(plane_calculation.distribution());
        return true;
    } catch (const std::exception& e) {
        spdlog::error("the distribution cannot be written as an IES file: {}", e.what());
        show_failure(this, QStringLiteral("Save IES"),
                     QStringLiteral("The distribution cannot be written as an IES file:\n%1")
                         .arg(QString::fromStdString(e.what())));
        return false;
    }
}

// Even though the name says IES, the dialog offers both formats, and save_ies_to chooses the
// format. An empty name, as from a cancelled dialog, writes nothing.
void app_raprot::save_ies() {
    if (!plane_calculation.loaded()) return;
    const QString name = ask_lid_file_name();
    if (!name.isEmpty()) save_ies_to(name);
}

bool app_raprot::save_ies_to(const QString& typed_name) {
    if (!plane_calculation.loaded()) return false;
    // The extension decides the format. For example, "lamp.ldt" goes to write_ldt_file, while
    // "lamp.ies" or "lamp" is generated and written as IES.
    if (has_ldt_extension(typed_name.toStdString())) return write_ldt_file(typed_name);
    return generate_ies_to_save() && write_ies_file(typed_name, data_to_save_lid);
}

QString app_raprot::ask_ies_file_name() {
    return fui::remember_chosen_file(
        QFileDialog::getSaveFileName(this, QStringLiteral("Save as an IES file"), fui::dialog_folder(),
                                     QStringLiteral("IES files (*.ies);;All files (*.*)")));
}

QString app_raprot::ask_lid_file_name() {
    const QString ldt = QStringLiteral("EULUMDAT files (*.ldt)");
    QString filter;
    QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save as an IES or EULUMDAT file"), fui::dialog_folder(),
        QStringLiteral("IES files (*.ies);;") + ldt + QStringLiteral(";;All files (*.*)"), &filter);
    const std::string typed = name.toStdString();
    // ".ldt" is appended only when the EULUMDAT filter was chosen and the name has neither known
    // extension. With that filter, "lamp" becomes "lamp.ldt" and is saved as EULUMDAT, while
    // "lamp.ies" stays IES. With the IES filter, "lamp" keeps no extension.
    if (!name.isEmpty() && filter == ldt && !has_ldt_extension(typed) && !has_ies_extension(typed))
        name += QStringLiteral(".ldt");
    return fui::remember_chosen_file(name);
}

bool app_raprot::write_ldt_file(const QString& typed_name) {
    const std::filesystem::path path = typed_name.toStdString();
    try {
        // Only the last component of the path goes into the file. The date is today's date in ISO
        // form, and CCT and CRI come from the report. Errors raised while building these extras
        // are caught by the same handler as errors from the save.
        const LdtExtras extras{.file_name = path.filename().string(),
                               .date = QDate::currentDate().toString(Qt::ISODate).toStdString(),
                               .cct = raport.CCT,
                               .cri = raport.CRI_Ra};
        save_distribution_ldt(path, plane_calculation.distribution(), extras);
    } catch (const std::exception& e) {
        spdlog::error("the EULUMDAT file {} cannot be written: {}", path.string(), e.what());
        show_failure(this, QStringLiteral("Save EULUMDAT"),
                     QStringLiteral("The file could not be saved:\n%1").arg(QString::fromStdString(e.what())));
        return false;
    }
    spdlog::info("EULUMDAT file {} written", path.string());
    return true;
}

bool app_raprot::write_ies_file(const QString& typed_name, const fnd::IesHeaderRows& rows) {
    // The path written and logged comes from ies_save_path, so it can differ from the name that
    // was typed.
    const auto path = ies_save_path(typed_name.toStdString());
    try {
        fnd::write_ies_rows(path, rows);
    } catch (const std::exception& e) {
        spdlog::error("the IES file {} cannot be written: {}", path.string(), e.what());
        show_failure(this, QStringLiteral("Save IES"),
                     QStringLiteral("The file could not be saved:\n%1").arg(QString::fromStdString(e.what())));
        return false;
    }
    spdlog::info("IES file {} written", path.string());
    return true;
}

}  // namespace q58::visualiser::ui
