#pragma once
// "Save visualizations": every picture of the loaded distribution written as PNG into the folder
// "images" of a chosen folder, by a worker behind a progress window. Figures shown in the window
// (the TM-30 charts, the chromaticity chart, the 3-D view, the divergence figure) are saved on the
// GUI thread while the worker waits; every other chart is built and rendered on the GUI thread
// too (figures are widgets), and the worker crops, stitches and writes the files. The large print
// charts are rendered one at a time and let go before the next, so memory stays bounded.
#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "foundations/ui/progress_dialog.hpp"
#include "visualiser/image_export_plan.hpp"
#include "visualiser/report_generator.hpp"

namespace q58::visualiser::ui {

class app_raprot;

// Pastes the six TM-30 pictures (spectrum, chroma shift, vector graphic, hue shift, sample
// fidelity, local fidelity) into one grid on `bg_color` with `spacing` pixels between them and
// writes it as PNG. Throws std::runtime_error naming a picture that cannot be read (nothing is
// written then) or the file that cannot be written.
void stitch_images_grid(const std::vector<std::filesystem::path>& image_paths, const std::filesystem::path& output_path,
                        const QColor& bg_color = Qt::white, int spacing = 10);

// The rows from·h to to·h (both truncated to whole pixels) of a picture, full width.
QImage crop_rows(const QImage& image, double from, double to);
// A picture trimmed to its drawing on the ground colour of its corner, plus 0.1 in at `dpi`, as a
// view of the same pixels (valid while `image` lives).
QImage tight_view(const QImage& image, double dpi);

struct SolidPictureInput;

// The plane's and the 3-D view's pictures as the export and the report write them; each renders
// on the GUI thread (from a worker it waits for it; `stop` as for render_chart) and crops.
// 3-D surface of the CCT, 200 dpi, rows 0.15·h to 0.85·h.
QImage cct_3d_picture(const raport_generator& plane, std::stop_token stop = {});
// Spot chart of E in the colour map `cmap` ("jet", "gray"), 200 dpi, tight, rows 0 to 0.95·h.
QImage spot_picture(const raport_generator& plane, const std::string& cmap, std::stop_token stop = {});
// Isolines of E (no title, 8 pt), 200 dpi, tight.
QImage surface_picture(const raport_generator& plane, std::stop_token stop = {});
// The 3-D view in its light style, 300 dpi, cut to the solid. Painted where it is called, without
// the widget (Lid3dTab::picture_input reads what it needs on the GUI thread).
QImage solid_picture(const SolidPictureInput& in);
// Whether a pixel is one of the solid's coloured lines (the ground and the panes are grey).
bool solid_colour(QRgb p);
// The part of a picture holding its coloured pixels, plus `pad` pixels on every side as far as
// the picture reaches (a copy); the whole picture when nothing in it is coloured.
QImage solid_view(const QImage& image, int pad);

class ImageExporter : public QObject {
    Q_OBJECT
public:
    explicit ImageExporter(app_raprot& app);
    ~ImageExporter() override;

    // Starts the export into `folder`/images and returns at once; false when an export runs.
    bool start(const QString& folder);
    bool running() const { return running_; }
    foundations::ui::ProgressDialog* dialog() const { return dialog_; }
    // The files the last export wrote, in order, and why it failed (empty after a success).
    const QStringList& written() const { return written_; }
    const QString& last_error() const { return last_error_; }
    // The pictures the last export left out, with the reasons, and the note on screen that lists
    // them (shown after an export that left any out or failed; none while closed).
    const std::vector<LeftOutPictures>& left_out() const { return left_out_; }
    QMessageBox* note() const { return note_; }

    // Resolution of the print charts (polar and Cartesian).
    double print_dpi = 1200;

signals:
    void finished(bool ok);

private:
    struct Input;
    void run(std::stop_token stop, std::filesystem::path folder, std::shared_ptr<const Input> in);
    void progress(int step, double value);
    void done(bool ok, const QString& error, const std::filesystem::path& images);

    app_raprot& app_;
    QPointer<foundations::ui::ProgressDialog> dialog_;
    bool running_ = false;
    QStringList written_;
    std::vector<LeftOutPictures> left_out_;
    QPointer<QMessageBox> note_;
    QString last_error_;
    std::jthread worker_;
};

}  // namespace q58::visualiser::ui
