/*
 * Writes the pictures of a loaded distribution as PNG files into an "images" subfolder, using a
 * worker thread. It also holds the image helpers the export uses: cropping rows, trimming to the
 * drawn area, bounding the coloured 3D solid and stitching six TM-30 pictures into one.
 * ImageExporter::start copies what the worker reads into an Input on the GUI thread, shows a
 * progress dialog and runs run on a std::jthread. run sends progress and the names of written and
 * left-out pictures to the GUI thread through safe_gui_call, and calls done, which closes the
 * dialog, shows a summary and emits finished. run catches GuiCallCancelled separately and then
 * reports nothing.
 */
#include "visualiser/ui/image_export.hpp"

#include <spdlog/spdlog.h>

#include <QMessageBox>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "colorimetry/ui/tm30_chart_host.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/ui/charts/chart_photometric.hpp"
#include "foundations/ui/charts/illuminance_charts.hpp"
#include "foundations/ui/path_text.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "visualiser/image_export_plan.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "visualiser/ui/divergence_tab.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/plane_charts.hpp"
#include "visualiser/ui/polar_renderer.hpp"
#include "visualiser/ui/print_charts.hpp"
#include "visualiser/ui/spectrum_tab.hpp"

namespace q58::visualiser::ui {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;
using fui::qpath;
namespace img = export_image;

namespace {


// Resolution of the screen-style pictures. It also sets tight_view's margin of 0.1 in, which is
// lround(20) = 20 px at this resolution.
constexpr double kScreenDpi = 200;

}  // namespace

void stitch_images_grid(const std::vector<fs::path>& image_paths, const fs::path& output_path, const QColor& bg_color,
                        int spacing) {
    if (image_paths.size() != 6)
        throw std::runtime_error("six pictures are stitched, not " + std::to_string(image_paths.size()));
    std::vector<QImage> im;
    for (const fs::path& p : image_paths) {
        QImage i(qpath(p));
        if (i.isNull()) throw std::runtime_error("cannot read the picture " + p.string());
        im.push_back(i.convertToFormat(QImage::Format_RGB888));
    }
    // The canvas and the six positions come only from pictures 0 and 2. For example, with w0=800,
    // h0=600, w2=700, h2=500 and s=10, the canvas is 1510 × 1720, picture 4 sits at (0, 1120) and
    // picture 5 sits at (810, 1220).
    const int s = spacing, w0 = im[0].width(), h0 = im[0].height(), w2 = im[2].width(), h2 = im[2].height();
    QImage out(w0 + s + w2, 2 * h0 + 2 * s + h2, QImage::Format_RGB888);
    out.fill(bg_color);
    const QPoint at[6] = {{0, 0}, {w0 + s, 0}, {s, h0 + s}, {w0 + s, h0 + s}, {0, h0 + s + h2 + s}, {w0 + s, 2 * h0 + 2 * s}};
    {
        QPainter painter(&out);
        // The left column is drawn first and the right column after it, so where pictures overlap,
        // the right column lies on top.
        for (int i : {0, 2, 4, 1, 3, 5}) painter.drawImage(at[i], im[i]);
    }
    // The resolution of picture 0 is copied so that the stitched file keeps the same physical
    // scale.
    out.setDotsPerMeterX(im[0].dotsPerMeterX());
    out.setDotsPerMeterY(im[0].dotsPerMeterY());
    if (!out.save(qpath(output_path), "PNG")) throw std::runtime_error("cannot write " + output_path.string());
}

QImage crop_rows(const QImage& image, double from, double to) {
    const int h = image.height();
    // The bounds are fractions of the height and are clamped so that 0 ≤ top ≤ bottom ≤ h. For
    // example, h=1000 with 0.15..0.85 keeps 700 rows starting at row 150. A reversed range gives
    // an empty image.
    const int top = std::clamp(int(from * h), 0, h), bottom = std::clamp(int(to * h), top, h);
    return image.copy(0, top, image.width(), bottom - top);
}

QImage tight_view(const QImage& image, double dpi) {
    if (image.isNull() || image.depth() != 32) return image;
    // The top-left pixel is taken as the background colour the drawing stands on.
    const QRgb ground = reinterpret_cast<const QRgb*>(image.constScanLine(0))[0];
    const QRect box = drawing_box(image, ground, int(std::lround(0.1 * dpi)));
    if (box == image.rect()) return image;
    // The offset left·4 relies on the 32-bit depth checked above. This QImage constructor does not
    // copy: the result points into the pixels of `image` and stays valid only while they exist.
    return QImage(image.constScanLine(box.top()) + box.left() * 4, box.width(), box.height(), image.bytesPerLine(),
                  image.format());
}

namespace {
QImage plane_chart(const raport_generator& plane, const std::string& kind, const std::string& quantity,
                   const std::string& cmap, std::stop_token stop) {
    return fui::render_chart([&] { return rysuj_wykres_typ_wykresu(plane, kind, quantity, "white", cmap).figure; },
                             kScreenDpi, std::move(stop));
}
}  // namespace

QImage cct_3d_picture(const raport_generator& plane, std::stop_token stop) {
    // Keeps the middle 70 % of the rows, dropping 15 % at the top and 15 % at the bottom.
    return crop_rows(plane_chart(plane, "3D Surface", "CCT", "jet", std::move(stop)), 0.15, 0.85);
}

QImage spot_picture(const raport_generator& plane, const std::string& cmap, std::stop_token stop) {
    return crop_rows(tight_view(plane_chart(plane, "Spot", "Y", cmap, std::move(stop)), kScreenDpi), 0, 0.95);
}

QImage surface_picture(const raport_generator& plane, std::stop_token stop) {
    const PlaneSeries s = plane_series(plane.tablica_wsp_siatki_pomieszczenia, PlaneQuantity::E);
    const QImage image = fui::render_chart(
        [&] { return fui::same_izolinie(QString(), s.x, s.y, s.values, "black", 8).figure; }, kScreenDpi,
        std::move(stop));
    // copy() gives the result its own pixels. Without it, the result would point into `image`,
    // which is destroyed when the function returns.
    return tight_view(image, kScreenDpi).copy();
}

bool solid_colour(QRgb p) {
    // The ground, the panes and their edges are grey; the solid's lines are coloured.
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    // The spread between the strongest and weakest channel decides. (200, 200, 210) has a spread
    // of 10 and counts as grey, while (255, 0, 0) has 255 and counts as the solid.
    return std::max({r, g, b}) - std::min({r, g, b}) >= 64;
}

// The box bounds every coloured pixel, is widened by pad and is clipped to the image. The QPoint
// corners are inclusive. An image with no coloured pixel, or one that is not 32-bit, is returned
// unchanged.
QImage solid_view(const QImage& image, int pad) {
    if (image.isNull() || image.depth() != 32) return image;
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!solid_colour(line[x])) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (bottom < 0) return image;
    return image.copy(QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-pad, -pad, pad, pad) & image.rect());
}

QImage solid_picture(const SolidPictureInput& in) {
    // The whole solid, whatever its shape, with 0.1 in around it.
    return solid_view(paint_solid_picture(in, 300), 30);
}

// What the worker reads, copied on the GUI thread before it starts.
struct ImageExporter::Input {
    // A full copy of the window's distribution, so the worker never reads the window's own tables
    // while the GUI can change them.
    raport_generator plane;
    SolidPictureInput solid;
    // A value above 0 makes run draw the CRI bars from tablica_Rf.
    double Ra = 0;
    std::vector<double> tablica_Rf;
    bool tm30 = false;          // a spectrum's TM-30 evaluation is on the Spectrum tab
    bool colour_point = false;  // and its chromaticity
};

ImageExporter::ImageExporter(app_raprot& app) : app_(app) {}

ImageExporter::~ImageExporter() {
    // A worker waiting for the GUI thread is released by the stop request and ends.
    worker_.request_stop();
    // Joining here keeps run from using this object after it is destroyed.
    if (worker_.joinable()) worker_.join();
}

bool ImageExporter::start(const QString& folder) {
    // running_ is cleared only inside done's GUI-thread call. Until then, every further start is
    // refused.
    if (running_) return false;
    running_ = true;
    written_.clear();
    left_out_.clear();
    last_error_.clear();
    dialog_ = new fui::ProgressDialog(&app_, QStringLiteral("Saving images…"), false, fui::HostModule::visualiser);
    dialog_->show();
    // The Input is shared with the worker's lambda, so it lives as long as the worker needs it.
    auto in = std::make_shared<Input>();
    in->plane = app_.plane_calculation;
    in->solid = app_.lid3d_tab->picture_input();
    in->Ra = app_.Ra;
    in->tablica_Rf = app_.tablica_Rf;
    in->tm30 = app_.raport.TM30_Rf.has_value();
    // The colour point needs both chromaticity coordinates.
    in->colour_point = app_.raport.CIE_x && app_.raport.CIE_y;
    // The previous worker has already called done, so this join only waits for it to return before
    // the jthread is replaced.
    if (worker_.joinable()) worker_.join();
    worker_ = std::jthread([this, dir = fs::path(folder.toStdString()), in](std::stop_token stop) {
        run(stop, dir, in);
    });
    return true;
}

void ImageExporter::progress(int step, double value) {
    // Steps 1 to 9 are posted with values from 0.0 to 0.9. The dialog is closed by done, not by a
    // final step.
    fui::safe_gui_call(dialog_, [d = dialog_, step, value] {
        d->set_text(QStringLiteral("Step %1/10").arg(step));
        d->set_progress(value);
    });
}

void ImageExporter::done(bool ok, const QString& error, const std::filesystem::path& images) {
    fui::safe_gui_call(this, [this, ok, error, images] {
        last_error_ = error;
        if (dialog_) {
            dialog_->set_text(ok ? QStringLiteral("Success!") : QStringLiteral("Failed!"));
            dialog_->close();
        }
        // The operator hears how many pictures were written and where, of every picture that is
        // not there, and why; the note stays until closed.
        {
            QStringList names = written_;  // a picture written twice (the polar chart) counts once
            names.removeDuplicates();
            const QString saved = names.size() == 1 ? QStringLiteral("1 picture is saved")
                                                    : QStringLiteral("%1 pictures are saved").arg(names.size());
            // An error that left pictures out is told with them.
            const bool told = !left_out_.empty() && QString::fromStdString(left_out_.back().reason) == error;
            QString text = ok     ? QStringLiteral("%1 in %2.").arg(saved, qpath(images))
                           : told ? QStringLiteral("Saving the pictures in %1 stopped; %2 there.").arg(qpath(images), saved)
                                  : QStringLiteral("Saving the pictures in %1 stopped: %2; %3 there.")
                                        .arg(qpath(images), error, saved);
            if (!left_out_.empty())
                text += QStringLiteral("\n\nLeft out:\n") + QString::fromStdString(left_out_text(left_out_));
            auto* box = new QMessageBox(ok ? QMessageBox::Information : QMessageBox::Warning,
                                        QStringLiteral("Save visualizations"), text, QMessageBox::Ok, &app_);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // The summary is non-modal and deletes itself when closed. note_ refers to the latest
            // one.
            box->setModal(false);
            box->show();
            note_ = box;
        }
        // Cleared only here, after the summary has been posted, so a new export can start only
        // once this one is fully reported.
        running_ = false;
        emit finished(ok);
    });
}

void ImageExporter::run(std::stop_token stop, fs::path folder, std::shared_ptr<const Input> in) {
    const raport_generator& plane = in->plane;
    // Every GUI-thread call carries the stop token, so a stop request can end a call the worker is
    // waiting on.
    const auto gui = [&](auto&& f) { return fui::call_on_gui_thread(f, stop); };
    const fs::path images = folder / "images";
    const auto wrote = [&](const char* name) {
        // Names are appended on the GUI thread, so written_ is only ever touched there.
        fui::safe_gui_call(this, [this, n = QString::fromUtf8(name)] { written_ << n; });
    };
    // A picture whose condition is not met is left out as planned; one that could not be drawn
    // or written is a fault. Both are named on screen with the reason.
    const auto record = [&](std::vector<std::string> names, std::string reason) {
        fui::safe_gui_call(this, [this, l = LeftOutPictures{std::move(names), std::move(reason)}] {
            left_out_.push_back(l);
        });
    };
    const auto leave_out = [&](std::vector<std::string> names, std::string reason) {
        spdlog::info("image export: left out: {}", left_out_text({{names, reason}}));
        record(std::move(names), std::move(reason));
    };
    const auto not_drawn = [&](std::vector<std::string> names, std::string reason) {
        spdlog::warn("image export: not written: {}", left_out_text({{names, reason}}));
        record(std::move(names), std::move(reason));
    };
    // A null image counts as a failed write. Outside the inner handlers, the exception ends the
    // whole export through the outer catch.
    const auto save = [&](const QImage& image, const char* name) {
        if (image.isNull() || !image.save(qpath(images / name), "PNG"))
            throw std::runtime_error(std::string("cannot write ") + (images / name).string());
        wrote(name);
    };
    try {
        fs::create_directory(images);
        // An existing images folder is reused; this check confirms the path really is a folder
        // before anything is written.
        if (!fs::is_directory(images)) throw std::runtime_error(images.string() + " is not a folder");
        if (plane.has_xyz())
            save(cct_3d_picture(plane, stop), img::cct_3d);
        else
            leave_out({img::cct_3d}, "the distribution has no X, Y and Z rows");

        progress(1, 0.0);
        save(spot_picture(plane, "jet", stop), img::spot_jet);
        save(spot_picture(plane, "gray", stop), img::spot_gray);

        progress(2, 0.2);
        // Without an evaluated spectrum the TM-30 charts and the colour point are empty.
        constexpr const char* kNoSpectrum = "no spectrum has been evaluated on the Spectrum tab";
        if (in->tm30) {
            gui([&] { app_.spectrum_tab->save_tm30_pictures(images); });
            // The six TM-30 names are recorded once the GUI call returns without throwing.
            for (const char* name :
                 {img::tm, img::rf, img::hue_shift, img::color_sample, img::chroma_shift, img::spectrum_chart})
                wrote(name);
        } else {
            // The stitched spectrum picture is listed as well, since it is built only from the
            // TM-30 pictures.
            leave_out({img::tm, img::rf, img::hue_shift, img::color_sample, img::chroma_shift, img::spectrum_chart,
                       img::spectrum},
                      kNoSpectrum);
        }
        if (in->colour_point) {
            gui([&] { app_.spectrum_tab->save_gamut_pictures(images); });
            wrote(img::gammut);
            wrote(img::gammut_zoom);
        } else {
            leave_out({img::gammut, img::gammut_zoom}, std::string(kNoSpectrum) + ": there is no colour point");
        }

        progress(3, 0.3);
        if (in->tm30) {
            // A failed stitch marks only the spectrum picture as not drawn, and the export goes
            // on.
            try {
                std::vector<fs::path> parts;
                for (const std::string& name : stitch_order()) parts.push_back(images / name);
                stitch_images_grid(parts, images / img::spectrum);
                wrote(img::spectrum);
            } catch (const std::exception& e) {
                not_drawn({img::spectrum}, e.what());
            }
        }

        progress(4, 0.4);
        save(solid_picture(in->solid), img::lid_3d);
        save(surface_picture(plane, stop), img::surface);
        // The CRI bars are drawn only when Ra is above 0, from tablica_Rf rounded to whole
        // numbers.
        if (in->Ra > 0) {
            std::vector<double> rounded;
            for (double r : in->tablica_Rf) rounded.push_back(double(fnd::round_to_int(r)));
            gui([&] { fui::plot_cri_bars(rounded, qpath(images / img::cri)); });
            wrote(img::cri);
        } else {
            leave_out({img::cri}, kNoSpectrum);
        }

        progress(5, 0.5);
        const auto& c = plane.tablica_katow_C_unchnge;
        const auto& gamma = plane.tablica_katow_y_unchnge;
        const auto& rows = plane.tablica_swiatlosci_unchnge;
        const PhotometricPass pass = [&] {
            try {
                return photometric_pass(c, gamma, rows);
            } catch (const ImageExportError& e) {
                // The four charts that need the pass are recorded, then the error is rethrown and
                // the whole export stops with the same reason.
                not_drawn({img::divergence, img::polar, img::cartesian_cd, img::cartesian_lx}, e.what());
                throw;
            }
        }();
        // The divergence shows the cone of the field angle; the intensity charts need no angle.
        if (pass.mean_field) {
            gui([&] {
                // The tab's current figure is saved as it stands, not redrawn. Without a figure
                // this throws.
                if (!app_.divergence_tab->fig_44) throw std::runtime_error("the divergence figure is not drawn");
                app_.divergence_tab->fig_44->save_png(qpath(images / img::divergence), kScreenDpi);
            });
            wrote(img::divergence);
        } else {
            leave_out({img::divergence}, pass.no_field);
        }

        // Empty when the distribution has no C0 or no C180 plane, in which case the polar and
        // Cartesian print charts are left out.
        const std::optional<PrintCurves> curves = print_curves(c, gamma, rows);
        if (!curves)
            leave_out({img::polar, img::cartesian_cd, img::cartesian_lx}, "the distribution has no C0 or no C180 plane");
        if (curves) {
            const PolarFraming framing = polar_framing(pass.gamma_max, gamma);
            try {
                QImage window;
                {
                    // The unframed chart is written first: a failed framing leaves it.
                    const QImage chart = gui([&] { return render_print_polar(*curves, framing.range_factor, print_dpi); });
                    save(chart, img::polar);
                    window = polar_cut(chart, framing.centre_height);
                }
                try {
                    const QImage framed = fui::render_chart(
                        [&] { return print_frame_figure(window, framing.centre_height); }, print_dpi, stop);
                    // The cut picture is released once the framed chart exists.
                    window = QImage();
                    save(tight_view(framed, print_dpi), img::polar);
                } catch (const fui::GuiCallCancelled&) {
                    // Cancellation is passed on so that it is not recorded as a failed chart and
                    // reaches the outer handler.
                    throw;
                } catch (const std::exception& e) {
                    // Only a warning is logged here. The unframed polar chart written above stays
                    // in place and is not listed as left out.
                    spdlog::warn("image export: the polar chart is left unframed: {}", e.what());
                }
            } catch (const fui::GuiCallCancelled&) {
                throw;
            } catch (const std::exception& e) {
                // A failure to render or save the unframed chart marks only the polar picture, and
                // the export goes on.
                not_drawn({img::polar}, e.what());
            }
        }

        progress(7, 0.7);
        if (curves) {
            const auto print = [&](const char* name, const std::function<std::unique_ptr<fui::Figure>()>& build) {
                try {
                    const QImage chart = fui::render_chart(build, print_dpi, stop);
                    save(tight_view(chart, print_dpi), name);
                } catch (const fui::GuiCallCancelled&) {
                    throw;
                } catch (const std::exception& e) {
                    not_drawn({name}, e.what());
                }
            };
            print(img::cartesian_cd, [&] { return print_cartesian_cd(*curves); });
            // No scale when the intensity at C0 and the first γ is not above 0 cd, so the lux
            // chart is left out.
            if (const auto scale = lux_scale(*curves))
                print(img::cartesian_lx, [&] { return print_cartesian_lx(*curves, *scale, pass.mean_field); });
            else
                leave_out({img::cartesian_lx}, "the intensity straight down (C0, first γ) is not above 0 cd");
        }
        progress(9, 0.9);
        // Reports success even when pictures were left out; the summary lists them.
        done(true, {}, images);
    } catch (const fui::GuiCallCancelled&) {
        // The window is going away; nothing is left to tell.
    } catch (const std::exception& e) {
        // Any other error ends the export. done shows it together with the pictures written so
        // far.
        spdlog::error("image export into {} failed: {}", images.string(), e.what());
        done(false, QString::fromStdString(e.what()), images);
    }
}

}  // namespace q58::visualiser::ui
