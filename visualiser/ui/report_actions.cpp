// The report and mail actions of the window: "Generate REPORT" renders the report pictures, one
// per turn of the event loop, and hands the distribution to the report builder, "Open REPORT"
// opens the last report, "Send Files" mails the results folder. The builder builds, converts and
// opens on its own worker and a failure stays on screen until acknowledged; the mail runs on a
// thread of its own, so the window stays responsive while a server is slow.
#include <spdlog/spdlog.h>

#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "foundations/net/mail.hpp"
#include "foundations/ui/path_text.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/ui/divergence_tab.hpp"
#include "visualiser/ui/image_export.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/spectrum_tab.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace q58::visualiser::ui {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;
using fui::qpath;

namespace {

// A text box's whole text with the final line end the report expects of it.
std::string box_text(const QPlainTextEdit* box) { return box->toPlainText().toStdString() + "\n"; }

// Writes a report picture as PNG (or says why it could not), on white where it is transparent:
// the report shows it on white paper, and the office suite puts an opaque picture into the PDF
// many times faster (a transparent logo on each page cost it a third of a long report's time).
void write_png(const QImage& image, const fs::path& path) {
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.setDotsPerMeterX(image.dotsPerMeterX());
        opaque.setDotsPerMeterY(image.dotsPerMeterY());
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    // Quality 80: the image library's quickest compression short of none (90 and above store the
    // pixels as they are), two to three times faster than its default, the file about 15 % larger.
    if (opaque.isNull() || !opaque.save(qpath(path), "PNG", 80))
        throw std::runtime_error("cannot write " + path.string());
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
        return [c] {
            if (!c || !c->fig) throw std::runtime_error("the chart is not shown");
            return c->fig->render(200);
        };
    };
    // The figure as it is when its turn comes: a tab may have drawn a new one meanwhile.
    const auto figure = [](std::function<fnd::ui::Figure*()> shown, double dpi) {
        return [shown = std::move(shown), dpi] {
            fnd::ui::Figure* f = shown();
            if (!f) throw std::runtime_error("the chart is not shown");
            return f->render(dpi);
        };
    };

    // The pictures of the widgets are painted one per turn of the event loop, so the window keeps
    // answering meanwhile; those of the illuminance plane and the 3-D solid are made on workers,
    // the plane's having only their figures painted on the GUI thread. Every picture is written
    // (PNG compression, the larger part of its time) off the GUI thread, all at once.
    // The plane pictures and the solid show the distribution as it was when the report was asked
    // for, the widgets' pictures the widgets as they are when their turn comes.
    struct Run {
        // What the report shows and where it goes, as they were at the click: a file loaded
        // meanwhile changes neither.
        LidReportInput input;
        fs::path folder;
        std::shared_ptr<const raport_generator> plane;
        LidReportData data;
        std::vector<std::function<void()>> steps;
        std::mutex failures_mutex;
        std::vector<std::string> failures;
        std::atomic<int> unwritten{0};      // pictures still being made or written off the GUI thread
        std::vector<std::jthread> workers;  // last: stopped and joined first

        void failed(const fs::path& path, const std::exception& e) {
            const std::lock_guard lock(failures_mutex);
            failures.push_back(path.filename().string() + ": " + e.what());
        }
        // Makes (if `make` is given) and writes one picture on a worker of its own.
        void off_gui_thread(fs::path path, std::function<QImage(std::stop_token)> make, QImage made = {}) {
            ++unwritten;
            workers.emplace_back(
                [this, path = std::move(path), make = std::move(make), made = std::move(made)](std::stop_token stop) {
                    try {
                        write_png(make ? make(stop) : made, path);
                    } catch (const std::exception& e) {
                        failed(path, e);
                    }
                    unwritten.fetch_sub(1, std::memory_order_release);
                });
        }
    };
    auto run = std::make_shared<Run>();
    run->input = raport;
    run->folder = fs::path(path_to_save);
    run->plane = std::make_shared<const raport_generator>(plane_calculation);
    run->data = lid_report_data(plane_calculation.tablica_katow_C_unchnge, plane_calculation.tablica_katow_y_unchnge,
                                plane_calculation.tablica_swiatlosci_unchnge);
    // The older picture goes first and the field names the new one, so a picture that cannot
    // be made leaves the field naming a missing file (the builder then shows its placeholder)
    // instead of an earlier report's picture.
    const auto name = [&run, &ec](const fs::path& path, std::string LidReportInput::*field) {
        fs::remove(path, ec);
        run->input.*field = path.string();
    };
    // A picture of a widget: painted on the GUI thread in a turn of its own, written off it.
    const auto add = [&run, &name](const fs::path& path, std::string LidReportInput::*field,
                                   std::function<QImage()> paint) {
        name(path, field);
        run->steps.push_back([r = run.get(), path, paint = std::move(paint)] {
            try {
                r->off_gui_thread(path, nullptr, paint());
            } catch (const std::exception& e) {
                r->failed(path, e);
            }
        });
    };
    // A picture made on a worker from what it was given now.
    const auto add_made = [&run, &name](const fs::path& path, std::string LidReportInput::*field,
                                        std::function<QImage(std::stop_token)> make) {
        name(path, field);
        run->off_gui_thread(path, std::move(make));
    };
    const auto plane = run->plane;
    // The solid first: the longest, and painted wholly on its worker.
    add_made(images / "3D_LID.png", &LidReportInput::image_3D_LID,
             [solid = lid3d_tab->picture_input()](std::stop_token) { return solid_picture(solid); });
    if (plane->has_xyz())
        add_made(images / "CCT_3D.png", &LidReportInput::image_CCT_3D,
                 [plane](std::stop_token st) { return cct_3d_picture(*plane, std::move(st)); });
    add_made(images / "spot_jet.png", &LidReportInput::image_spot_false,
             [plane](std::stop_token st) { return spot_picture(*plane, "jet", std::move(st)); });
    add_made(images / "spot_gray.png", &LidReportInput::image_spot_grey,
             [plane](std::stop_token st) { return spot_picture(*plane, "gray", std::move(st)); });
    add_made(images / "surface.png", &LidReportInput::image_surface,
             [plane](std::stop_token st) { return surface_picture(*plane, std::move(st)); });
    const auto& tm = spectrum_tab->tm30;
    add(images / "TM_image.png", &LidReportInput::image_TM, chart(tm.hue_plot));
    add(images / "Rf_image.png", &LidReportInput::image_Rf, chart(tm.local_fidelity_plot));
    add(images / "Spectrum_image.png", &LidReportInput::image_spectrum, chart(tm.spd_plot));
    add(images / "gammut.png", &LidReportInput::image_gammut, figure([this] { return spectrum_tab->fig_gammut; }, 200));
    add(images / "gammut_zoom.png", &LidReportInput::image_gammut_zoom, [this] {
        // Back to the whole chart whatever happens.
        struct ZoomOut {
            SpectrumTab* tab;
            ~ZoomOut() { tab->zoom_out(); }
        } restore{spectrum_tab};
        fnd::ui::Figure* gamut = spectrum_tab->fig_gammut;
        if (!gamut) throw std::runtime_error("the chart is not shown");
        spectrum_tab->zoom_in();
        return gamut->render(200);
    });
    QPointer<fui::ProgressDialog> shown(progress);
    run->steps.push_back([shown, first] {
        if (shown) shown->set_text(first + QStringLiteral("STEP 2 / 3 : creation of the report in .docx."));
    });
    add(images / "divergence.png", &LidReportInput::image_rozbierznosc,
        figure([this] { return divergence_tab->fig_44; }, 200));

    // The document is built, saved, converted and opened by the builder off the GUI thread; the
    // window stays usable and a second report waits for the first.
    // Waits for the pictures written off the GUI thread, a turn of the event loop at a time.
    run->steps.push_back([r = run.get()] {
        if (r->unwritten.load(std::memory_order_acquire) > 0) throw StepNotReady{};
    });
    run->steps.push_back([this, r = run.get(), shown, first] {
        {
            const std::lock_guard lock(r->failures_mutex);
            for (const std::string& f : r->failures) spdlog::warn("report picture not written: {}", f);
        }
        const auto finish = [this, shown](const ReportOutcome& outcome) {
            if (shown) {
                shown->close();
                shown->deleteLater();
            }
            button_generate_report->setEnabled(true);
            if (!outcome.message.empty())
                show_report_message(QString::fromStdString(outcome.message), outcome.warning);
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

void app_raprot::show_report_message(const QString& text, bool warning) {
    // Stays until the operator acknowledges it; the window goes on meanwhile.
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Report"),
                                text, QMessageBox::Ok, this);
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
    mail_worker_.post(
        [guard, files = files_dir, to = entry_mail->text().toStdString(), folder = path_to_save, transport] {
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
