// The report and mail actions of the window: "Generate REPORT" renders the report pictures and
// hands the distribution to the report builder, "Open REPORT" opens the last report, "Send
// Files" mails the results folder. The builder builds, converts and opens on its own worker and
// a failure stays on screen until acknowledged; the mail runs on a thread of its own, so the
// window stays responsive while a server is slow.
#include <spdlog/spdlog.h>

#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <thread>

#include "foundations/net/mail.hpp"
#include "foundations/ui/path_text.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/divergence_tab.hpp"
#include "visualiser/ui/image_export.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/spectrum_tab.hpp"

namespace q58::visualiser::ui {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;
using fui::qpath;

namespace {

// A text box's whole text with the final line end the report expects of it.
std::string box_text(const QPlainTextEdit* box) { return box->toPlainText().toStdString() + "\n"; }

// Writes one report picture and points `field` at it. The older picture is removed first, so a
// picture that cannot be made leaves the field naming a missing file (the builder then shows its
// placeholder) instead of an earlier report's picture.
void report_picture(const fs::path& path, std::string& field, const std::function<void(const QString&)>& write,
                    std::vector<std::string>& failures) {
    std::error_code ec;
    fs::remove(path, ec);
    field = path.string();
    try {
        write(qpath(path));
    } catch (const std::exception& e) {
        failures.push_back(path.filename().string() + ": " + e.what());
    }
}

}  // namespace

void app_raprot::generuj_raport_word() {
    if (!plane_calculation.loaded()) return;
    if (!report_builder) {
        spdlog::warn("visualiser: no report builder is registered; no report is made");
        return;
    }
    if (!button_generate_report->isEnabled()) return;  // the last report is still being made
    auto* progress = new fui::ProgressDialog(this, QStringLiteral("Report"), true, fui::HostModule::visualiser);
    const QString first = QStringLiteral("The report generaion in progress...\n");
    progress->set_text(first + QStringLiteral("STEP 1 / 3 : creation of chart visualisation."));
    progress->show();
    repaint();

    raport.informacja_o_oprawie = box_text(text_pox_info_oprawa);
    raport.informacja_o_pomiarze = box_text(text_pox_info_pomiar);
    const fs::path images = report_folder() / "images";
    std::error_code ec;
    fs::create_directories(images, ec);
    std::vector<std::string> failures;
    const auto chart = [](colorimetry::ui::Tm30Chart* c) {
        return [c](const QString& p) {
            if (!c) throw std::runtime_error("the chart is not shown");
            c->save_png(p, 200);
        };
    };
    const auto figure = [](fnd::ui::Figure* f, double dpi) {
        return [f, dpi](const QString& p) {
            if (!f) throw std::runtime_error("the chart is not shown");
            f->save_png(p, dpi);
        };
    };
    const auto picture = [](const std::function<QImage()>& make) {
        return [make](const QString& p) {
            const QImage image = make();
            if (image.isNull() || !image.save(p, "PNG")) throw std::runtime_error("cannot write " + p.toStdString());
        };
    };
    raport.odleglosc_dla_plaszczyzny = plane_calculation.plane_distance;
    const raport_generator& plane = plane_calculation;
    if (plane.has_xyz())
        report_picture(images / "CCT_3D.png", raport.image_CCT_3D, picture([&] { return cct_3d_picture(plane); }),
                       failures);
    report_picture(images / "spot_jet.png", raport.image_spot_false,
                   picture([&] { return spot_picture(plane, "jet"); }), failures);
    report_picture(images / "spot_gray.png", raport.image_spot_grey,
                   picture([&] { return spot_picture(plane, "gray"); }), failures);
    const auto& tm = spectrum_tab->tm30;
    report_picture(images / "TM_image.png", raport.image_TM, chart(tm.hue_plot), failures);
    report_picture(images / "Rf_image.png", raport.image_Rf, chart(tm.local_fidelity_plot), failures);
    report_picture(images / "Spectrum_image.png", raport.image_spectrum, chart(tm.spd_plot), failures);
    fnd::ui::Figure* gamut = spectrum_tab->fig_gammut;
    report_picture(images / "gammut.png", raport.image_gammut, figure(gamut, 200), failures);
    report_picture(
        images / "gammut_zoom.png", raport.image_gammut_zoom,
        [&](const QString& p) {
            // Back to the whole chart whatever happens.
            struct ZoomOut {
                SpectrumTab* tab;
                ~ZoomOut() { tab->zoom_out(); }
            } restore{spectrum_tab};
            spectrum_tab->zoom_in();
            gamut->save_png(p, 200);
        },
        failures);
    report_picture(images / "3D_LID.png", raport.image_3D_LID, picture([&] { return solid_picture(*lid3d_tab); }),
                   failures);

    progress->set_text(first + QStringLiteral("STEP 2 / 3 : creation of the report in .docx."));
    repaint();
    report_picture(images / "divergence.png", raport.image_rozbierznosc, figure(divergence_tab->fig_44, 200),
                   failures);
    report_picture(images / "surface.png", raport.image_surface, picture([&] { return surface_picture(plane); }),
                   failures);
    raport.max_distance_diver = max_distance_diver;
    for (const std::string& f : failures) spdlog::warn("report picture not written: {}", f);

    const LidReportData data =
        lid_report_data(plane_calculation.tablica_katow_C_unchnge, plane_calculation.tablica_katow_y_unchnge,
                        plane_calculation.tablica_swiatlosci_unchnge);
    // The document is built, saved, converted and opened by the builder off the GUI thread; the
    // window stays usable and a second report waits for the first.
    button_generate_report->setEnabled(false);
    QPointer<fui::ProgressDialog> shown(progress);
    const auto finish = [this, shown](const ReportOutcome& outcome) {
        if (shown) {
            shown->close();
            shown->deleteLater();
        }
        button_generate_report->setEnabled(true);
        if (!outcome.message.empty()) show_report_message(QString::fromStdString(outcome.message));
    };
    try {
        report_builder->make_report(
            raport, data, fs::path(path_to_save),
            [shown, first](const std::string& step) {
                if (shown) shown->set_text(first + QString::fromStdString(step));
            },
            finish);
    } catch (const std::exception& e) {
        spdlog::error("the LID report failed: {}", e.what());
        finish({.message = std::string("The report could not be made: ") + e.what()});
    }
}

void app_raprot::open_raport_pdf() {
    if (!report_builder) return;
    report_builder->open_pdf_raport([this](const std::string& error) {
        if (!error.empty()) show_report_message(QString::fromStdString(error));
    });
}

void app_raprot::show_report_message(const QString& text) {
    // Stays until the operator acknowledges it; the window goes on meanwhile.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Report"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("report_message"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void app_raprot::send_files() {
    label_result_mail->setText(QStringLiteral("Sending ..."));
    label_result_mail->setStyleSheet(QStringLiteral("color: white;"));
    button_send_files->setEnabled(false);
    repaint();
    QPointer<app_raprot> guard(this);
    std::thread([guard, files = files_dir, to = entry_mail->text().toStdString(), folder = path_to_save] {
        std::string status;
        try {
            status = fnd::send_wyniki_mail(files, to, "VAR Ozirirovav Results", folder, false);
        } catch (const std::exception& e) {
            // The mail account or the host name could not be read: said, never left at "Sending ...".
            status = std::string("Not sent - ") + e.what();
        }
        fui::safe_gui_call(guard, [guard, status] {
            guard->label_result_mail->setText(QString::fromStdString(status));
            guard->label_result_mail->setStyleSheet(status == fnd::kMailSent ? QStringLiteral("color: darkgreen;")
                                                                              : QStringLiteral("color: orange;"));
            guard->button_send_files->setEnabled(true);
        });
    }).detach();
}

}  // namespace q58::visualiser::ui
