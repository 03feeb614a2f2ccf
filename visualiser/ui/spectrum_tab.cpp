#include "visualiser/ui/spectrum_tab.hpp"

#include <spdlog/spdlog.h>

#include <QGridLayout>
#include <QHeaderView>
#include <filesystem>

#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;
namespace cui = q58::colorimetry::ui;

QStringList colorimetry_table_parameters() {
    return {"X: ", "Y: ", "Z: ", "x: ", "y: ", "u: ", "v: ", "CCT: ", "Duv: "};
}

SpectrumTab::SpectrumTab(app_raprot& app, QFrame* frame) : QObject(frame), app_(app) {
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    grid->setRowMinimumHeight(1, 150);
    build_tm30_panel(frame);
    grid->addWidget(report_frm, 0, 0, 2, 1, Qt::AlignTop);
    build_results_table(frame);
    build_gamut_chart(frame);
}

void SpectrumTab::build_tm30_panel(QFrame* frame) {
    report_frm = rounded_frame(frame, "white", 0, "report_frm");
    report_frm->setContentsMargins(5, 5, 5, 5);
    auto* grid = new QGridLayout(report_frm);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(0);
    const double u = fig_size;
    tm30.spd_plot = new cui::TM_30_18_SPD_Plot(report_frm, u, u / 2);
    tm30.chroma_shift_plot = new cui::TM_30_18_LocalChromaShiftPlot(report_frm, u, u / 2);
    tm30.hue_shift_plot = new cui::TM_30_18_LocalHueShiftPlot(report_frm, u, u / 2);
    tm30.local_fidelity_plot = new cui::TM_30_18_LocalColorFidelityPlot(report_frm, u, u / 2);
    tm30.sample_fidelity_plot = new cui::TM_30_18_ColorSampleFidelityPlot(report_frm, 2 * u, u / 2);
    const auto img = app_.report_folder() / "img";
    tm30.hue_plot = new cui::TM_30_18_HuePlot(report_frm, u, u, QString::fromStdString((img / "TM-30.png").string()));
    grid->addWidget(tm30.spd_plot, 0, 0, Qt::AlignTop);
    grid->addWidget(tm30.chroma_shift_plot, 0, 1);
    grid->addWidget(tm30.hue_shift_plot, 1, 1);
    grid->addWidget(tm30.local_fidelity_plot, 2, 1);
    grid->addWidget(tm30.sample_fidelity_plot, 3, 0, 1, 2);
    grid->addWidget(tm30.hue_plot, 1, 0, 2, 1);
    for (cui::Tm30Chart* chart :
         std::initializer_list<cui::Tm30Chart*>{tm30.spd_plot, tm30.chroma_shift_plot, tm30.hue_shift_plot,
                                                tm30.local_fidelity_plot, tm30.sample_fidelity_plot, tm30.hue_plot}) {
        chart->setFixedSize(int(chart->W * 100) + 2, int(chart->H * 100) + 2);
        chart->fig->set_face_color(Qt::white);
    }
}

void SpectrumTab::build_results_table(QFrame* frame) {
    QFrame* results = rounded_frame(frame, "grey17", 3, "results_frame", 2, "grey30");
    auto* layout = new QGridLayout(results);
    layout->setContentsMargins(2, 2, 2, 2);
    tree_parameter_kol = new QTreeWidget(results);
    tree_parameter_kol->setColumnCount(3);
    tree_parameter_kol->setHeaderLabels({"  Nr", "Parameter", "Value"});
    tree_parameter_kol->setRootIsDecorated(false);
    tree_parameter_kol->setIndentation(0);
    tree_parameter_kol->header()->setDefaultAlignment(Qt::AlignCenter);
    tree_parameter_kol->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    tree_parameter_kol->setColumnWidth(0, 30);
    tree_parameter_kol->setColumnWidth(1, 63);
    tree_parameter_kol->setColumnWidth(2, 63);
    tree_parameter_kol->setFont(fui::ui_font("Roboto", 10));
    tree_parameter_kol->header()->setFont(fui::ui_font("Roboto", 12));
    const QString label = fui::css_color("grey90");
    tree_parameter_kol->setStyleSheet(
        QStringLiteral("QTreeWidget { background-color: %1; color: %2; border: 0px; }"
                       "QTreeWidget::item { height: 30px; }"
                       "QTreeWidget::item:selected { color: %3; }"
                       "QHeaderView::section { background-color: %4; color: %2; border: 0px; height: 20px; }")
            .arg(fui::css_color("grey17"), label, fui::dark::accent.name(), fui::css_color("grey15")));
    cleat_treview_colorimetry();
    tree_parameter_kol->setMinimumWidth(30 + 63 + 63 + 4);
    tree_parameter_kol->setFixedHeight(20 + 9 * 30 + 4);
    layout->addWidget(tree_parameter_kol, 0, 0);
    auto* grid = static_cast<QGridLayout*>(frame->layout());
    auto* holder = new QWidget(frame);
    auto* holder_layout = new QGridLayout(holder);
    holder_layout->setContentsMargins(10, 10, 10, 0);
    holder_layout->addWidget(results, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(holder, 0, 1, Qt::AlignTop | Qt::AlignLeft);
}

void SpectrumTab::cleat_treview_colorimetry() {
    tree_parameter_kol->clear();
    const QStringList names = colorimetry_table_parameters();
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QTreeWidgetItem(tree_parameter_kol, {QStringLiteral("  %1.").arg(i + 1), names[i], ""});
        const QColor background = fui::named_color(i % 2 == 0 ? "grey25" : "grey15");
        for (int c = 0; c < 3; ++c) {
            item->setBackground(c, background);
            item->setForeground(c, Qt::white);
        }
    }
}

void SpectrumTab::build_gamut_chart(QFrame* frame) {
    frame_gamut = rounded_frame(frame, "#000000", 10, "frame_gamut");
    auto* layout = new QGridLayout(frame_gamut);
    layout->setContentsMargins(4, 4, 4, 4);

    const auto img = app_.report_folder() / "img";
    const auto white = img / "gamut_white.png";
    std::error_code ec;
    if (!std::filesystem::exists(white, ec)) {
        // The only repair the build makes: the light background comes from the installation.
        const auto source = fnd::source_files_dir() / "libs" / "pliki_ies_raport" / "img" / "gamut_white.png";
        try {
            std::filesystem::create_directories(img);
            fnd::copy_file_keeping_times(source, white);
        } catch (const std::exception& e) {
            spdlog::warn("gamut_white.png cannot be restored from {}: {}", source.string(), e.what());
        }
    }
    const QString dark_path = QString::fromStdString((img / "gamut.png").string());
    gamut_image.load(dark_path);
    gamut_white_image.load(QString::fromStdString(white.string()));

    fig_gammut = cui::make_gamut_chart(gamut, 6.2, 6.4, dark_path).release();
    fig_gammut->set_frame_color(QColor(app_.figure_color));
    for (QCPAxis* axis : {fig_gammut->xAxis, fig_gammut->yAxis}) {
        axis->grid()->setPen(fig_gammut->pen(QColor("grey"), 0.5, Qt::DashLine));
        axis->grid()->setSubGridVisible(true);
        axis->grid()->setSubGridPen(fig_gammut->pen(QColor("grey"), 0.25, Qt::DotLine));
    }
    fig_gammut->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    fig_gammut->setParent(frame_gamut);
    layout->addWidget(fig_gammut, 0, 0);
    cui::create_planckian_locus(gamut, 3);

    auto* grid = static_cast<QGridLayout*>(frame->layout());
    auto* holder = new QWidget(frame);
    auto* holder_layout = new QGridLayout(holder);
    holder_layout->setContentsMargins(10, 10, 10, 20);
    holder_layout->addWidget(frame_gamut, 0, 0);
    holder_layout->setRowStretch(0, 1);
    holder_layout->setColumnStretch(0, 1);
    grid->addWidget(holder, 1, 1);
}

void SpectrumTab::set_gamut_marker(double x, double y) {
    if (!target_circle) {
        target_circle = fig_gammut->add_circle(x, y, 0.006, fig_gammut->pen(QColor("yellow"), 1));
        gammut_point = fig_gammut->addGraph();
        gammut_point->setLineStyle(QCPGraph::lsNone);
        gammut_point->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssPlus, fig_gammut->pen(Qt::black, 1), Qt::NoBrush, fig_gammut->px(8)));
    }
    target_circle->topLeft->setCoords(x - 0.006, y + 0.006);
    target_circle->bottomRight->setCoords(x + 0.006, y - 0.006);
    gammut_point->setData({x}, {y});
    fig_gammut->redraw();
}

void SpectrumTab::clear_colour_data() {
    tm30.clear_results();
    for (cui::Tm30Chart* chart :
         std::initializer_list<cui::Tm30Chart*>{tm30.spd_plot, tm30.chroma_shift_plot, tm30.hue_shift_plot,
                                                tm30.local_fidelity_plot, tm30.sample_fidelity_plot, tm30.hue_plot})
        chart->configure_plot(true);
    LidReportInput& r = app_.raport;
    r.CCT = r.CRI_Ra = r.TM30_Rf = r.TM30_Rg = 0;
    cleat_treview_colorimetry();
    set_gamut_marker(0, 0);
}

// The spectrum file beside a loaded distribution is read and evaluated by the spectrum view;
// until it is, the tab keeps what it shows.
void SpectrumTab::load_file_spectrum_path(const QString& path) {
    spdlog::info("spectrum {} beside the loaded file is not shown", path.toStdString());
}

}  // namespace q58::visualiser::ui
