// The report and mail actions of the window: "Generate REPORT" renders the report pictures, one
// per turn of the event loop, and hands the distribution to the report builder, "Open REPORT"
// opens the last report, "Send Files" mails the results folder. The builder builds, converts and
// opens on its own worker and a failure stays on screen until acknowledged; the mail runs on a
// thread of its own, so the window stays responsive while a server is slow.
#include <spdlog/spdlog.h>

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>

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

// Thrown by a step that waits for something: it is tried again a little later.
struct StepNotReady {};

// Runs `run->steps` from the i-th on, each in a turn of the event loop of its own; the rest is
// dropped when `context` goes. A step that fails is logged and the next one runs.
template <typename Run>
void run_in_turns(QObject* context, std::shared_ptr<Run> run, std::size_t i, int delay_ms = 0) {
    if (i >= run->steps.size()) return;
    QTimer::singleShot(delay_ms, context, [context, run, i] {
        try {
            run->steps[i]();
        } catch (const StepNotReady&) {
            run_in_turns(context, run, i, 20);
            return;
        } catch (const std::exception& e) {
            spdlog::error("a step of the LID report failed: {}", e.what());
        }
        run_in_turns(context, run, i + 1);
    });
}

}  // namespace

void app_raprot::generuj_raport_word() {
    if (!plane_calculation.loaded()) return;
    if (!report_builder) {
        spdlog::warn("visualiser: no report builder is registered; no report is made");
        return;
    }
    if (!button_generate_report->isEnabled()) return;  // the last report is still being made
    button_generate_report->setEnabled(false);
    // The PDF converter gets ready while the pictures and the document are made, unless it is
    // running already; the start planned after a load is not needed any more.
    converter_warmed_ = true;
    report_builder->warm_up();
    auto* progress = new fui::ProgressDialog(this, QStringLiteral("Report"), true, fui::HostModule::visualiser);
    const QString first = QStringLiteral("The report generaion in progress...\n");
    progress->set_text(first + QStringLiteral("STEP 1 / 3 : creation of chart visualisation."));
    // Its cancel stops the PDF conversion, the slow part that an outside program may hang in.
    progress->btn_row->show();
    connect(progress, &fui::ProgressDialog::cancel_requested, this, [this] {
        if (report_builder) report_builder->cancel_report();
    });
    progress->show();
    repaint();

    raport.informacja_o_oprawie = box_text(text_pox_info_oprawa);
    raport.informacja_o_pomiarze = box_text(text_pox_info_pomiar);
    raport.odleglosc_dla_plaszczyzny = plane_calculation.plane_distance;
    raport.max_distance_diver = max_distance_diver;
    const fs::path images = report_folder() / "images";
    std::error_code ec;
    fs::create_directories(images, ec);
    const auto chart = [](colorimetry::ui::Tm30Chart* c) {
        return [c](const QString& p) {
            if (!c) throw std::runtime_error("the chart is not shown");
            c->save_png(p, 200);
        };
    };
    // The figure as it is when its turn comes: a tab may have drawn a new one meanwhile.
    const auto figure = [](std::function<fnd::ui::Figure*()> shown, double dpi) {
        return [shown = std::move(shown), dpi](const QString& p) {
            fnd::ui::Figure* f = shown();
            if (!f) throw std::runtime_error("the chart is not shown");
            f->save_png(p, dpi);
        };
    };

    // The pictures of the widgets are drawn one per turn of the event loop, so the window keeps
    // answering meanwhile; those of the illuminance plane are computed on a worker, which has
    // only their figures painted on the GUI thread, and the 3-D solid is painted there whole.
    // The plane pictures and the solid show the distribution as it was when the report was asked
    // for, the widgets' pictures the widgets as they are when their turn comes.
    struct PlanePicture {
        fs::path path;
        std::function<QImage(std::stop_token)> make;
    };
    struct Run {
        // What the report shows and where it goes, as they were at the click: a file loaded
        // meanwhile changes neither.
        LidReportInput input;
        fs::path folder;
        std::shared_ptr<const raport_generator> plane;
        LidReportData data;
        std::vector<std::function<void()>> steps;
        std::vector<std::string> failures;
        std::vector<std::string> plane_failures;  // the worker's, read once `plane_done` is set
        std::atomic<bool> plane_done{false};
        std::jthread plane_worker;  // last: stopped and joined first
    };
    auto run = std::make_shared<Run>();
    run->input = raport;
    run->folder = fs::path(path_to_save);
    run->plane = std::make_shared<const raport_generator>(plane_calculation);
    run->data = lid_report_data(plane_calculation.tablica_katow_C_unchnge, plane_calculation.tablica_katow_y_unchnge,
                                plane_calculation.tablica_swiatlosci_unchnge);
    const auto add = [this, &run](const fs::path& path, std::string LidReportInput::*field,
                                  std::function<void(const QString&)> write) {
        run->steps.push_back([this, r = run.get(), path, field, write = std::move(write)] {
            report_picture(path, r->input.*field, write, r->failures);
        });
    };
    const auto plane = run->plane;
    std::vector<PlanePicture> plane_pictures;
    const auto add_plane = [&](const fs::path& path, std::string LidReportInput::*field,
                               std::function<QImage(std::stop_token)> make) {
        // As report_picture: the older picture goes first, the field names the new one.
        fs::remove(path, ec);
        run->input.*field = path.string();
        plane_pictures.push_back({path, std::move(make)});
    };
    if (plane->has_xyz())
        add_plane(images / "CCT_3D.png", &LidReportInput::image_CCT_3D,
                  [plane](std::stop_token st) { return cct_3d_picture(*plane, std::move(st)); });
    add_plane(images / "spot_jet.png", &LidReportInput::image_spot_false,
              [plane](std::stop_token st) { return spot_picture(*plane, "jet", std::move(st)); });
    add_plane(images / "spot_gray.png", &LidReportInput::image_spot_grey,
              [plane](std::stop_token st) { return spot_picture(*plane, "gray", std::move(st)); });
    add_plane(images / "surface.png", &LidReportInput::image_surface,
              [plane](std::stop_token st) { return surface_picture(*plane, std::move(st)); });
    add_plane(images / "3D_LID.png", &LidReportInput::image_3D_LID,
              [solid = lid3d_tab->picture_input()](std::stop_token) { return solid_picture(solid); });
    run->plane_worker = std::jthread([r = run.get(), pictures = std::move(plane_pictures)](std::stop_token stop) {
        for (const PlanePicture& p : pictures) {
            if (stop.stop_requested()) break;
            try {
                const QImage image = p.make(stop);
                if (image.isNull() || !image.save(qpath(p.path), "PNG"))
                    throw std::runtime_error("cannot write " + p.path.string());
            } catch (const std::exception& e) {
                r->plane_failures.push_back(p.path.filename().string() + ": " + e.what());
            }
        }
        r->plane_done.store(true, std::memory_order_release);
    });
    const auto& tm = spectrum_tab->tm30;
    add(images / "TM_image.png", &LidReportInput::image_TM, chart(tm.hue_plot));
    add(images / "Rf_image.png", &LidReportInput::image_Rf, chart(tm.local_fidelity_plot));
    add(images / "Spectrum_image.png", &LidReportInput::image_spectrum, chart(tm.spd_plot));
    add(images / "gammut.png", &LidReportInput::image_gammut, figure([this] { return spectrum_tab->fig_gammut; }, 200));
    add(images / "gammut_zoom.png", &LidReportInput::image_gammut_zoom, [this](const QString& p) {
        // Back to the whole chart whatever happens.
        struct ZoomOut {
            SpectrumTab* tab;
            ~ZoomOut() { tab->zoom_out(); }
        } restore{spectrum_tab};
        fnd::ui::Figure* gamut = spectrum_tab->fig_gammut;
        if (!gamut) throw std::runtime_error("the chart is not shown");
        spectrum_tab->zoom_in();
        gamut->save_png(p, 200);
    });
    QPointer<fui::ProgressDialog> shown(progress);
    run->steps.push_back([shown, first] {
        if (shown) shown->set_text(first + QStringLiteral("STEP 2 / 3 : creation of the report in .docx."));
    });
    add(images / "divergence.png", &LidReportInput::image_rozbierznosc, figure([this] { return divergence_tab->fig_44; }, 200));

    // The document is built, saved, converted and opened by the builder off the GUI thread; the
    // window stays usable and a second report waits for the first.
    // Waits for the worker's pictures, a turn of the event loop at a time.
    run->steps.push_back([r = run.get()] {
        if (!r->plane_done.load(std::memory_order_acquire)) throw StepNotReady{};
    });
    run->steps.push_back([this, r = run.get(), shown, first] {
        r->failures.insert(r->failures.end(), r->plane_failures.begin(), r->plane_failures.end());
        for (const std::string& f : r->failures) spdlog::warn("report picture not written: {}", f);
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
                r->input, r->data, r->folder,
                [shown, first](const std::string& step) {
                    if (shown) shown->set_text(first + QString::fromStdString(step));
                },
                finish);
            if (shown && shown->cancelled()) report_builder->cancel_report();  // before it was handed over
        } catch (const std::exception& e) {
            spdlog::error("the LID report failed: {}", e.what());
            finish({.message = std::string("The report could not be made: ") + e.what()});
        }
    });
    run_in_turns(this, run, 0);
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
    // The window's end gives the mail up and waits for its worker.
    fnd::MailTransport transport;
    transport.cancelled = mail_cancelled_;
    mail_worker_.post([guard, files = files_dir, to = entry_mail->text().toStdString(), folder = path_to_save, transport] {
        std::string status;
        try {
            status = fnd::send_wyniki_mail(files, to, "VAR Ozirirovav Results", folder, false, transport);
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
    });
}

}  // namespace q58::visualiser::ui
