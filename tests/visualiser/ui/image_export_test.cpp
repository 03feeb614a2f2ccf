#include "visualiser/ui/image_export.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "test_support.hpp"
#include "visualiser/image_export_plan.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/spectrum_tab.hpp"
#include "visualiser/ui/visualiser_window.hpp"
#include "window_fixture.hpp"

using namespace q58::visualiser;
using namespace q58::visualiser::ui;
using namespace q58::visualiser::ui::test;
namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

const Names kAll{"CCT_3D.png",          "spot_jet.png",       "spot_gray.png",   "TM_image.png",
                 "Rf_image.png",        "HueShift_image.png", "ColorSample_image.png",
                 "ChromaShift_image.png", "Spectrum_image.png", "gammut.png",     "gammut_zoom.png",
                 "spectrum.png",        "3D_LID.png",         "surface.png",     "CRI.png",
                 "divergence.png",      "polar_2.png",        "cartesian_plot_field.png",
                 "cartesian_plot_lx.png"};

Names without(Names all, std::initializer_list<const char*> gone) {
    for (const char* g : gone) all.erase(g);
    return all;
}

// A distribution every 15° of C from 0 to 360° and every `gamma_step`° of γ, its intensity of γ
// in degrees and the C plane's index.
void load_distribution(app_raprot& w, int gamma_step, const std::function<double(double, std::size_t)>& intensity) {
    std::vector<double> c, gamma;
    for (int j = 0; j <= 24; ++j) c.push_back(15.0 * j);
    for (int g = 0; g <= 180; g += gamma_step) gamma.push_back(g);
    std::vector<std::vector<double>> rows;
    for (std::size_t j = 0; j < c.size(); ++j) {
        rows.emplace_back();
        for (double g : gamma) rows.back().push_back(intensity(g, j));
    }
    w.aktualizuj_plane_calculation(c, gamma, rows);
}

Names files_in(const fs::path& folder) {
    Names out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

struct Export {
    FilesFolder folder;
    std::unique_ptr<app_raprot> w = make_window(folder);
    fs::path out = folder.dir / "out";
    Export() {
        fs::create_directory(out);
        // The print charts' layout without their 1200-dpi bulk, unless a run asks for it.
        const char* dpi = std::getenv("Q58_EXPORT_PRINT_DPI");
        w->image_exporter()->print_dpi = dpi ? std::atof(dpi) : 100;
    }
    bool run() {
        QSignalSpy done(w->image_exporter(), &ImageExporter::finished);
        EXPECT_TRUE(w->image_exporter()->start(QString::fromStdString(out.string())));
        EXPECT_TRUE(done.wait(180000));
        return !done.isEmpty() && done.front().front().toBool();
    }
    Names written() const { return files_in(out / "images"); }
};

// Rows per C plane over γ 0, 30, 60, 90: `shape` gives each plane's row.
void install(app_raprot& w, const std::vector<double>& c, const std::vector<std::vector<double>>& rows,
             const std::vector<double>& gamma = {0, 30, 60, 90}) {
    w.aktualizuj_plane_calculation(c, gamma, rows);
}

}  // namespace

TEST(ImageExport, StitchingKeepsTheTabsArrangement) {
    q58::test::TempDir dir;
    const QColor colours[6] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow};
    const QSize sizes[6] = {{600, 300}, {600, 300}, {600, 600}, {600, 300}, {1200, 300}, {600, 300}};
    std::vector<fs::path> parts;
    for (int i = 0; i < 6; ++i) {
        QImage image(sizes[i], QImage::Format_ARGB32);
        image.fill(colours[i]);
        parts.push_back(dir / ("p" + std::to_string(i) + ".png"));
        ASSERT_TRUE(image.save(QString::fromStdString(parts.back().string())));
    }
    stitch_images_grid(parts, dir / "combined.png");
    const QImage out(QString::fromStdString((dir / "combined.png").string()));
    ASSERT_EQ(out.size(), QSize(1210, 1220));
    EXPECT_FALSE(out.hasAlphaChannel());
    const struct {
        QPoint at;
        QColor colour;
    } probes[] = {
        {{5, 5}, Qt::red},         {{700, 5}, Qt::green},    {{5, 400}, Qt::white},  // P2 starts at x = 10
        {{20, 400}, Qt::blue},     {{700, 400}, Qt::cyan},   {{700, 615}, Qt::white},
        {{700, 700}, Qt::yellow},  {{20, 1000}, Qt::magenta}, {{605, 5}, Qt::white},
    };
    for (const auto& p : probes) EXPECT_EQ(out.pixelColor(p.at), p.colour) << p.at.x() << "," << p.at.y();

    parts[3] = dir / "missing.png";
    EXPECT_THROW(stitch_images_grid(parts, dir / "other.png"), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir / "other.png"));
}

TEST(ImageExport, FullExportWritesEveryPictureAndLeavesTheChartsDark) {
    Export t;
    ASSERT_TRUE(load(*t.w, fixture("visualiser/bilateral_xyz.ies")));
    t.w->spectrum_tab->load_file_spectrum_path(QString::fromStdString(write_spectrum(t.folder.dir / "d65.sepctr").string()));
    ASSERT_GT(t.w->Ra, 0);
    fs::create_directories(t.out / "images");
    q58::test::write_text(t.out / "images" / "notes.txt", "kept");

    ASSERT_TRUE(t.run()) << t.w->image_exporter()->last_error().toStdString();
    if (const char* keep = std::getenv("Q58_KEEP_IMAGE_EXPORT"))  // a look at the pictures
        fs::copy(t.out / "images", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Names expected = kAll;
    expected.insert("notes.txt");
    EXPECT_EQ(t.written(), expected);
    // The note says how many pictures and where; nothing left out: no list.
    QCoreApplication::processEvents();
    QMessageBox* note = t.w->image_exporter()->note();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("%1 pictures are saved in %2.")
                                .arg(kAll.size())
                                .arg(QString::fromStdString((t.out / "images").string())));

    // The combined picture follows the sizes of the pictures it is made of.
    const auto size = [&](const char* name) { return QImage(QString::fromStdString((t.out / "images" / name).string())).size(); };
    const QSize spd = size(export_image::spectrum_chart), vector = size(export_image::tm);
    EXPECT_EQ(size(export_image::spectrum), QSize(spd.width() + 10 + vector.width(), 2 * spd.height() + 20 + vector.height()));

    q58::foundations::ui::Figure* gamut = t.w->spectrum_tab->fig_gammut;
    EXPECT_EQ(gamut->xAxis->basePen().color(), QColor("#B0B0B0"));
    EXPECT_EQ(gamut->yAxis->range(), QCPRange(0, 0.9));
    EXPECT_TRUE(!t.w->image_exporter()->dialog() || !t.w->image_exporter()->dialog()->isVisible());
}

// Every condition that is not met leaves its pictures out as planned: the export goes on, says
// what it left out and why, and writes what can be drawn. The polar and Cartesian intensity
// charts need no beam or field angle; the divergence needs the field angle; the TM-30 pictures
// and the chromaticity charts need an evaluated spectrum.
TEST(ImageExport, WhichPicturesAppearUnderWhichConditions) {
    // Planes C0..C360 in 90° steps unless said otherwise.
    const std::vector<double> quarters{0, 90, 180, 270, 360};
    const std::vector<double> down{100, 80, 20, 0};
    const std::vector<double> batwing{0, 100, 60, 5};
    const Names no_spectrum{
        "TM_image.png",       "Rf_image.png", "HueShift_image.png", "ColorSample_image.png", "ChromaShift_image.png",
        "Spectrum_image.png", "spectrum.png", "gammut.png",         "gammut_zoom.png",       "CRI.png"};
    Names without_spectrum = kAll;
    for (const std::string& n : no_spectrum) without_spectrum.erase(n);
    const struct Case {
        const char* what;
        std::vector<double> c;
        std::vector<std::vector<double>> rows;
        bool spectrum;
        Names files;
        std::vector<double> gamma = {0, 30, 60, 90};
        const char* reason = "";  // in the note's list of pictures left out
    } cases[] = {
        // The TM-30 pictures were written empty, the chromaticity chart without a colour point.
        {"no colour rows, no spectrum: no CCT_3D, no TM-30, chromaticity or CRI pictures",
         quarters,
         {down, down, down, down, down},
         false,
         without(without_spectrum, {"CCT_3D.png"}),
         {0, 30, 60, 90},
         "no spectrum has been evaluated on the Spectrum tab"},
        {"no 180° plane: no print charts",
         {0, 100, 200, 300, 360},
         {down, down, down, down, down},
         true,
         without(kAll, {"CCT_3D.png", "polar_2.png", "cartesian_plot_field.png", "cartesian_plot_lx.png"})},
        {"nothing straight down: no lux chart",
         quarters,
         {batwing, batwing, batwing, batwing, batwing},
         true,
         without(kAll, {"CCT_3D.png", "cartesian_plot_lx.png"})},
        // These stopped the export before the polar and Cartesian charts, which need no angle.
        {"a plane that never reaches the field threshold: no divergence",
         quarters,
         {down, {0, 0, 0, 0}, down, down, down},
         true,
         without(kAll, {"CCT_3D.png", "divergence.png"}),
         {0, 30, 60, 90},
         "no field angle"},
        {"an asymmetric luminaire whose C90 half never falls to half: no divergence",
         quarters,
         {down, {100, 100, 100, 100}, down, down, down},
         true,
         without(kAll, {"CCT_3D.png", "divergence.png"})},
        // 1000 cd down and 900 cd up: the edges lie at γ 180, which made a field of 360° whose
        // divergence picture was written as if it were a downward cone.
        {"an up-down luminaire: no divergence, with the reason",
         quarters,
         std::vector<std::vector<double>>(5, {1000, 50, 0, 600, 900}),
         true,
         without(kAll, {"CCT_3D.png", "divergence.png"}),
         {0, 45, 90, 135, 180},
         "divergence.png: a plane or its opposite half-plane stays above 10 % of the largest intensity beyond γ 90° "
         "(the light reaches upward): no field angle"},
    };
    for (const Case& c : cases) {
        Export t;
        if (c.spectrum)
            t.w->spectrum_tab->load_file_spectrum_path(
                QString::fromStdString(write_spectrum(t.folder.dir / "d65.sepctr").string()));
        install(*t.w, c.c, c.rows, c.gamma);
        EXPECT_TRUE(t.run()) << c.what << ": " << t.w->image_exporter()->last_error().toStdString();
        EXPECT_EQ(t.written(), c.files) << c.what;
        // Every picture not written is named on screen, with a reason, and the note stays.
        QCoreApplication::processEvents();
        QMessageBox* note = t.w->image_exporter()->note();
        ASSERT_NE(note, nullptr) << c.what;
        EXPECT_TRUE(note->isVisible()) << c.what;
        const QString text = note->text();
        for (const std::string& name : kAll) {
            if (!c.files.count(name)) {
                EXPECT_TRUE(text.contains(QString::fromStdString(name)))
                    << c.what << ": " << name << " is not named in\n" << text.toStdString();
            }
        }
        EXPECT_TRUE(text.contains("Left out:")) << c.what;
        const QString images = QString::fromStdString((t.out / "images").string());
        const QString saved = QStringLiteral("%1 pictures are saved").arg(c.files.size());
        EXPECT_TRUE(text.startsWith(saved + " in " + images + ".")) << c.what << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
    }
}

// "Save visualizations" of an up-down file on a 30° γ grid, no spectrum evaluated: a success
// that names what it left out and why, no error in the log, and the intensity charts written.
// It stopped with "Saving the pictures ... stopped; 13 pictures are saved there." and an ERROR.
TEST(ImageExport, AnUpDownFileIsExportedWithItsPlannedLeaveOutsSaid) {
    Export t;
    ASSERT_TRUE(load(*t.w, fixture("visualiser/up_down_30.ies")));
    std::ostringstream log;
    const auto saved_logger = spdlog::default_logger();
    auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    capture->set_pattern("%l %v");
    spdlog::set_default_logger(capture);
    const bool ok = t.run();
    spdlog::set_default_logger(saved_logger);
    EXPECT_TRUE(ok) << t.w->image_exporter()->last_error().toStdString();
    EXPECT_EQ(t.written(), (Names{"spot_jet.png", "spot_gray.png", "3D_LID.png", "surface.png", "polar_2.png",
                                  "cartesian_plot_field.png", "cartesian_plot_lx.png"}));
    for (const char* name : {"polar_2.png", "cartesian_plot_field.png", "cartesian_plot_lx.png"})
        EXPECT_FALSE(QImage(QString::fromStdString((t.out / "images" / name).string())).isNull()) << name;
    QCoreApplication::processEvents();
    ASSERT_NE(t.w->image_exporter()->note(), nullptr);
    const std::string text = t.w->image_exporter()->note()->text().toStdString();
    EXPECT_EQ(text.rfind("7 pictures are saved in ", 0), 0u) << text;
    EXPECT_EQ(text.find("stopped"), std::string::npos) << text;
    for (const char* said :
         {"divergence.png: a plane or its opposite half-plane stays above 10 % of the largest intensity beyond γ 90° "
          "(the light reaches upward): no field angle",
          "TM_image.png, Rf_image.png, HueShift_image.png, ColorSample_image.png, ChromaShift_image.png, "
          "Spectrum_image.png, spectrum.png: no spectrum has been evaluated on the Spectrum tab",
          "CCT_3D.png: the distribution has no X, Y and Z rows"})
        EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    EXPECT_EQ(log.str().find("error"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("info image export: left out: divergence.png"), std::string::npos) << log.str();
}

TEST(ImageExport, OldPicturesStayWhereTheirConditionFailsAndNothingLoadedIsRefused) {
    Export t;
    fs::create_directories(t.out / "images");
    q58::test::write_text(t.out / "images" / "CCT_3D.png", "old");
    // Refused up front, with a word to the operator, while nothing is loaded.
    t.w->save_images();
    EXPECT_FALSE(t.w->image_exporter()->running());
    EXPECT_FALSE(t.w->findChildren<QMessageBox*>().isEmpty());

    const std::vector<double> down{100, 80, 20, 0};
    install(*t.w, {0, 90, 180, 270, 360}, {down, down, down, down, down});
    ASSERT_TRUE(t.run());
    EXPECT_EQ(q58::test::read_text(t.out / "images" / "CCT_3D.png"), "old");
    EXPECT_EQ(t.written().count("CRI.png"), 0u);

    // A file named "images" in the way: a failure, nothing written.
    Export blocked;
    install(*blocked.w, {0, 90, 180, 270, 360}, {down, down, down, down, down});
    q58::test::write_text(blocked.out / "images", "a file");
    EXPECT_FALSE(blocked.run());
}

TEST(CsvExport, WritesTheLoadedDistributionAndShowsFailures) {
    Export t;
    const fs::path csv = t.out / "lid.csv";
    EXPECT_FALSE(t.w->export_csv_to(QString::fromStdString(csv.string())));  // nothing loaded
    EXPECT_FALSE(fs::exists(csv));

    ASSERT_TRUE(load(*t.w, fixture("visualiser/bilateral_xyz.ies")));
    ASSERT_TRUE(t.w->export_csv_to(QString::fromStdString(csv.string())));
    const std::string text = q58::test::read_text(csv);
    EXPECT_EQ(text.rfind("Name:;", 0), 0u);
    EXPECT_NE(text.find("y [°];I [cd];X [-];Y [lx];Z [-]\r\n"), std::string::npos);
    EXPECT_TRUE(t.w->findChildren<QMessageBox*>().isEmpty());

    EXPECT_FALSE(t.w->export_csv_to(QString::fromStdString((t.out / "missing" / "lid.csv").string())));
    EXPECT_FALSE(t.w->findChildren<QMessageBox*>().isEmpty());
}

TEST(ImageExport, TheSolidPicturePaintedOnAWorkerIsTheViewsOwn) {
    FilesFolder folder;
    auto w = make_window(folder);
    w->show();
    load_distribution(*w, 5, [](double g, std::size_t j) {
        return g <= 90 ? 800 * std::cos(g * M_PI / 180) + 40 * double(j % 3) : 20.0;
    });
    w->select_tab("3D LID");
    QTest::qWait(100);
    Lid3dTab& tab = *w->lid3d_tab;
    const QImage view = tab.save_image(300);
    QImage painted;
    std::thread([&, in = tab.picture_input()] { painted = paint_solid_picture(in, 300); }).join();
    ASSERT_EQ(painted.size(), view.size());
    // The same solid in the same place; the lines' edges may be shaded a little apart.
    struct Coloured {
        QRect box;
        long pixels = 0;
    };
    const auto coloured = [](const QImage& image) {
        Coloured c;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (solid_colour(image.pixel(x, y))) {
                    c.box |= QRect(x, y, 1, 1);
                    ++c.pixels;
                }
        return c;
    };
    const Coloured v = coloured(view), p = coloured(painted);
    ASSERT_GT(v.pixels, 10000);
    for (int edge : {v.box.left() - p.box.left(), v.box.right() - p.box.right(), v.box.top() - p.box.top(),
                     v.box.bottom() - p.box.bottom()})
        EXPECT_LE(std::abs(edge), 2);
    EXPECT_NEAR(double(p.pixels) / double(v.pixels), 1.0, 0.01);
    EXPECT_EQ(QColor(painted.pixel(2, 2)), QColor(view.pixel(2, 2)));  // the white ground
}

// The 3-D picture keeps the whole solid, whatever its shape: a narrow beam is tall and thin, a
// wide distribution flat and broad. Nothing drawn touches the picture's edges.
TEST(ImageExport, TheSolidPictureKeepsTheWholeSolid) {
    struct Shape {
        const char* name;
        std::function<double(double)> intensity;  // of γ in degrees
    };
    const Shape shapes[] = {
        {"narrow Gaussian", [](double g) { return 1000 * std::exp(-0.5 * (g / 4) * (g / 4)); }},
        {"wide", [](double g) { return g <= 90 ? 1000 * std::cos(g * M_PI / 180) + 50 : 50.0; }},
    };
    for (const Shape& s : shapes) {
        FilesFolder folder;
        auto w = make_window(folder);
        load_distribution(*w, 2, [&](double g, std::size_t) { return s.intensity(g); });
        const QImage solid = solid_picture(w->lid3d_tab->picture_input());
        ASSERT_FALSE(solid.isNull()) << s.name;
        if (const char* keep = std::getenv("Q58_KEEP_SOLID"))
            solid.save(QString::fromStdString(std::string(keep) + "/" + s.name + ".png"));
        auto blank_row = [&](int y) {
            for (int x = 0; x < solid.width(); ++x)
                if (solid_colour(solid.pixel(x, y))) return false;
            return true;
        };
        auto blank_column = [&](int x) {
            for (int y = 0; y < solid.height(); ++y)
                if (solid_colour(solid.pixel(x, y))) return false;
            return true;
        };
        EXPECT_TRUE(blank_row(0) && blank_row(solid.height() - 1)) << s.name;
        EXPECT_TRUE(blank_column(0) && blank_column(solid.width() - 1)) << s.name;
        // A picture of the solid, not of the empty space around it.
        EXPECT_FALSE(blank_row(solid.height() / 2)) << s.name;
    }
}
