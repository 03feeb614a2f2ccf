/*
 * Builds and drives the spectrum tab: a scrollable white panel of six TM-30 charts in column 0, a
 * nine-row colorimetry table at the top of column 1 and a gamut chart below it, held at its
 * figure's shape. A spectrometer file is read, checked and turned into a colour record before
 * anything shown changes. Only then are the measured arrays, the verdict, the SPD chart, the TM-30
 * results, the table and the gamut marker updated, in that order. A refusal is logged and shown,
 * either through a supplied callback or a message box, and then thrown as SpectrumRefused. The
 * gamut report pictures recolour and zoom the chart, and a scope guard restores colour #000000,
 * size 3 and the unzoomed view.
 */
#include "visualiser/ui/spectrum_tab.hpp"

#include <spdlog/spdlog.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMargins>
#include <QMessageBox>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "colorimetry/tm30.hpp"
#include "foundations/formats/number_text.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/storage/data_file.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/dialog_folder.hpp"
#include "visualiser/image_export_plan.hpp"
#include "visualiser/spectrum_colour.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;
namespace cui = q58::colorimetry::ui;

namespace {

// Holds the chromaticity chart's frame inside its margins, as large as fits with the figure at
// its own width-to-height ratio and centred: the horseshoe keeps its shape whatever the cell's.
class ChromaticityFrameHolder : public QWidget {
public:
    // The ratio is the figure's width over its height in inches. The frame is reparented here and
    // placed by hand in resizeEvent, with no layout.
    ChromaticityFrameHolder(QWidget* parent, QWidget* frame, const fui::Figure& figure, QMargins margins,
                            int frame_padding)
        : QWidget(parent),
          frame_(frame),
          ratio_(figure.width_in() / figure.height_in()),
          margins_(margins),
          padding_(frame_padding) {
        frame_->setParent(this);
    }

protected:
    // Example with ratio 0.969, holder 400×300, margins (10,10,10,20) and padding 4: room is
    // 380×270, the inner area 372×262, and 372 > 0.969·262 ≈ 253.8, so w becomes 253.8. The frame
    // is then 262×270 at (69,10).
    void resizeEvent(QResizeEvent*) override {
        const QRect room = rect().marginsRemoved(margins_);
        // Clamping to 1 keeps both sides positive when the cell is smaller than its margins and
        // padding, so the fitted size is never negative.
        double w = std::max(1, room.width() - 2 * padding_), h = std::max(1, room.height() - 2 * padding_);
        // The side that limits the fit is kept, and the other is derived from the ratio.
        if (w > ratio_ * h)
            w = ratio_ * h;
        else
            h = w / ratio_;
        // The padding is added back on both sides after the inner area is fitted, so the padding
        // takes no part in the ratio.
        const int fw = int(std::lround(w)) + 2 * padding_, fh = int(std::lround(h)) + 2 * padding_;
        frame_->setGeometry(room.x() + (room.width() - fw) / 2, room.y() + (room.height() - fh) / 2, fw, fh);
    }

private:
    QWidget* frame_;
    double ratio_;
    QMargins margins_;
    int padding_;
};

// A scroll area that asks for all of its panel (and room for the scroll bar): placed at the
// top of its cell it is as tall as the panel, or the cell where that is shorter.
class PanelScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The panel is not resizable in the scroll area, so its current size is the size to ask for.
    // The scroll bar's width is added so that a vertical bar never covers the panel.
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        return widget()->size() + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }
    QSize minimumSizeHint() const override {
        if (!widget()) return QScrollArea::minimumSizeHint();
        // The height is capped at 150, the grid's minimum for row 1. Below the panel's full
        // height, the area shrinks and scrolls.
        return {sizeHint().width(), std::min(widget()->height(), 150)};
    }
};

}  // namespace

// The order of these nine labels is the table's row order; fill_table pairs values with them by
// index, and cleat_treview_colorimetry supplies nine.
QStringList colorimetry_table_parameters() {
    return {"X: ", "Y: ", "Z: ", "x: ", "y: ", "u: ", "v: ", "CCT: ", "Duv: "};
}

// Column 1 and row 1 stretch. The TM-30 panel fills column 0 across both rows, the table sits at
// (0,1), and the gamut chart takes the rest of (1,1), at least 150 px tall.
SpectrumTab::SpectrumTab(SpectrumTabWindow window, QFrame* frame)
    : QObject(frame), tm30(window.raport), app_(std::move(window)) {
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    grid->setRowMinimumHeight(1, 150);
    build_tm30_panel(frame);
    // The panel's charts keep their size: in a window too short for all of them (1280 × 720)
    // the panel scrolls rather than lay its rows over each other.
    auto* scroll = new PanelScrollArea(frame);
    scroll->setObjectName(QStringLiteral("report_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#report_scroll { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // With setWidgetResizable(false), the scroll area keeps the panel at its present size, so the
    // panel is sized to its layout first. PanelScrollArea::sizeHint reads that size.
    report_frm->adjustSize();
    scroll->setWidget(report_frm);
    // Aligned top-left, the scroll area takes its size hint instead of being stretched to the
    // cell.
    grid->addWidget(scroll, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
    build_results_table(frame);
    build_gamut_chart(frame);
}

// Grid placement: the SPD plot at (0,0), the hue plot over rows 1–2 of column 0, the three local
// plots in rows 0–2 of column 1, and sample fidelity across row 3. The widths are in units of
// fig_size, with sample fidelity twice as wide.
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
    const auto img = app_.report_folder / "img";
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
        // Each chart is fixed at 100 px per unit of W and H plus 2, for example W 1.5 gives 152
        // px, so the panel's size, and with it the scroll area's, stays constant.
        chart->setFixedSize(int(chart->W * 100) + 2, int(chart->H * 100) + 2);
        chart->fig->set_face_color(Qt::white);
    }
}

// The table is framed, then wrapped in a holder that adds 10 px at the left, top and right, and
// placed at (0,1) of the tab's grid.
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
    tree_parameter_kol->setFont(fui::ui_font("Roboto", 10));
    tree_parameter_kol->header()->setFont(fui::ui_font("Roboto", 12));
    // Each column at least as wide as its heading.
    const QFontMetrics heading(tree_parameter_kol->header()->font());
    // These are minimum widths for the Nr, Parameter and Value columns.
    const int widths[3] = {30, 63, 63};
    int total = 0;
    for (int c = 0; c < 3; ++c) {
        // A heading that measures 70 px gives the column max(63, 70 + 12) = 82 px. The sum sets
        // the table's minimum width.
        const int w = std::max(widths[c], heading.horizontalAdvance(tree_parameter_kol->headerItem()->text(c)) + 12);
        tree_parameter_kol->setColumnWidth(c, w);
        total += w;
    }
    const QString label = fui::css_color("grey90");
    tree_parameter_kol->setStyleSheet(
        QStringLiteral("QTreeWidget { background-color: %1; color: %2; border: 0px; }"
                       "QTreeWidget::item { height: 30px; }"
                       "QTreeWidget::item:selected { color: %3; }"
                       "QHeaderView::section { background-color: %4; color: %2; border: 0px; height: 20px; }")
            .arg(fui::css_color("grey17"), label, fui::dark::accent.name(), fui::css_color("grey15")));
    // Creates the nine rows with empty values before the height is fixed.
    fill_table({});
    tree_parameter_kol->setMinimumWidth(total + 4);
    // A 20 px header, nine 30 px rows and 4 px of border: 294 px, so every row shows without
    // scrolling.
    tree_parameter_kol->setFixedHeight(20 + 9 * 30 + 4);
    layout->addWidget(tree_parameter_kol, 0, 0);
    // Relies on the constructor having set a QGridLayout on `frame` before this runs.
    auto* grid = static_cast<QGridLayout*>(frame->layout());
    auto* holder = new QWidget(frame);
    auto* holder_layout = new QGridLayout(holder);
    holder_layout->setContentsMargins(10, 10, 10, 0);
    holder_layout->addWidget(results, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(holder, 0, 1, Qt::AlignTop | Qt::AlignLeft);
}

// Rebuilds all nine rows. QStringList::value returns an empty string past the end, so a short or
// empty list leaves the trailing rows blank rather than failing. Rows are numbered "  1." to "
// 9.".
void SpectrumTab::fill_table(const QStringList& values) {
    tree_parameter_kol->clear();
    const QStringList names = colorimetry_table_parameters();
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QTreeWidgetItem(tree_parameter_kol,
                                         {QStringLiteral("  %1.").arg(i + 1), names[i], values.value(i)});
        // Rows alternate "evenrow" and "oddrow", the first being even.
        item->setData(0, Qt::UserRole, i % 2 == 0 ? QStringLiteral("evenrow") : QStringLiteral("oddrow"));
        // Row i has the grey25 background when i is even and grey15 when odd, matching the tag set
        // just above.
        const QColor background = fui::named_color(i % 2 == 0 ? "grey25" : "grey15");
        for (int c = 0; c < 3; ++c) {
            item->setBackground(c, background);
            item->setForeground(c, Qt::white);
        }
    }
}

// Marks every row with the not-available text, which differs from fill_table({}), where the rows
// stay blank.
void SpectrumTab::cleat_treview_colorimetry() {
    // No spectrum, no values: none of the nine can be formed.
    QStringList none;
    for (int i = 0; i < 9; ++i) none << QString::fromLatin1(foundations::kNotAvailable);
    fill_table(none);
}

// Reads column 2 of every row, top to bottom; after fill_table that gives nine strings in the
// order of colorimetry_table_parameters.
QStringList SpectrumTab::table_values() const {
    QStringList out;
    for (int i = 0; i < tree_parameter_kol->topLevelItemCount(); ++i)
        out << tree_parameter_kol->topLevelItem(i)->text(2);
    return out;
}

// The GamutChart is owned through a unique_ptr, while its figure widget is reparented into
// frame_gamut. The holder keeps the frame at the figure's ratio inside 10/10/10/20 margins, with 4
// px padding that matches the frame layout's 4 px margins.
void SpectrumTab::build_gamut_chart(QFrame* frame) {
    frame_gamut = rounded_frame(frame, "#000000", 10, "frame_gamut");
    auto* layout = new QGridLayout(frame_gamut);
    layout->setContentsMargins(4, 4, 4, 4);
    gamut_chart = std::make_unique<GamutChart>(app_.report_folder / "img", 6.2, 6.4, QColor(app_.figure_color));
    fig_gammut = gamut_chart->fig;
    fig_gammut->setParent(frame_gamut);
    layout->addWidget(fig_gammut, 0, 0);

    auto* grid = static_cast<QGridLayout*>(frame->layout());
    grid->addWidget(new ChromaticityFrameHolder(frame, frame_gamut, *fig_gammut, QMargins(10, 10, 10, 20), 4), 1, 1);
}

void SpectrumTab::set_gamut_marker(double x, double y) { gamut_chart->set_marker(x, y); }

void SpectrumTab::customize_plot_gamut(const QString& color, double size) { gamut_chart->customize(color, size); }

// Does nothing unless the report holds both CIE x and y, so without them the zoomed picture is the
// whole chart.
void SpectrumTab::zoom_in() {
    if (app_.raport.CIE_x && app_.raport.CIE_y) gamut_chart->zoom_in(*app_.raport.CIE_x, *app_.raport.CIE_y);
}

void SpectrumTab::zoom_out() { gamut_chart->zoom_out(); }

void SpectrumTab::save_tm30_pictures(const std::filesystem::path& folder) {
    cui::save_tm30_images(tm30, QString::fromStdString(folder.string()));
}

// The guard's destructor also runs when save_png throws, so the chart is never left zoomed in or
// with the white, larger settings used for the pictures.
void SpectrumTab::save_gamut_pictures(const std::filesystem::path& folder) {
    struct DarkAgain {
        SpectrumTab* tab;
        ~DarkAgain() {
            tab->zoom_out();
            tab->customize_plot_gamut(QStringLiteral("#000000"), 3);
        }
    } restore{this};
    const auto path = [&](const char* name) { return QString::fromStdString((folder / name).string()); };
    customize_plot_gamut(QStringLiteral("#ffffff"), 3);
    fig_gammut->save_png(path(export_image::gammut), 200);
    // The zoomed picture is drawn with size 6 instead of 3, then zoomed onto the current CIE
    // point.
    customize_plot_gamut(QStringLiteral("#ffffff"), 6);
    zoom_in();
    fig_gammut->save_png(path(export_image::gammut_zoom), 200);
}

// Clears the TM-30 charts and the report's colour fields and blanks the rows. The marker is moved
// to (0,0) rather than cleared.
void SpectrumTab::clear_colour_data() {
    tm30.clear_charts();
    clear_colour_fields(app_.raport);
    // Without a spectrum there are no values: the rows stand empty rather than read 0.
    fill_table({});
    set_gamut_marker(0, 0);
}

// The path comes from the injected ask_spectrum_path when set, otherwise from a file dialog. An
// empty or cancelled choice fails the length check and returns.
void SpectrumTab::load_file_spectrum() {
    const QString path =
        ask_spectrum_path
            ? ask_spectrum_path()
            : fui::remember_chosen_file(QFileDialog::getOpenFileName(
                  app_.dialog_parent, {}, fui::dialog_folder(), QStringLiteral("Spectrometer files (*.sepctr);;All files (*.*)")));
    // A path shorter than the seven characters of ".sepctr", or one with another ending, is
    // ignored silently.
    if (path.size() < 7 || !path.endsWith(QStringLiteral(".sepctr"))) return;
    try {
        show_file(path);
    } catch (const SpectrumRefused&) {
        return;  // shown and logged
    }
    // The tab is brought forward only when the file was shown; a refusal was already reported by
    // refuse.
    if (app_.show_tab) app_.show_tab();
}

// Unlike load_file_spectrum, this lets SpectrumRefused reach the caller and never switches tabs.
void SpectrumTab::load_file_spectrum_path(const QString& path) {
    if (!path.endsWith(QStringLiteral(".sepctr"))) return;
    show_file(path);
}

// Always ends by throwing. The message box is opened non-modally and deletes itself when closed.
void SpectrumTab::refuse(const QString& path, const std::string& why) {
    spdlog::warn("spectrum {} refused: {}", path.toStdString(), why);
    const QString text = QStringLiteral("The spectrum %1 cannot be shown:\n%2")
                             .arg(QFileInfo(path).fileName(), QString::fromStdString(why));
    if (show_refusal) {
        show_refusal(text);
    } else {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Spectrum"), text, QMessageBox::Ok, app_.dialog_parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    throw SpectrumRefused(why);
}

void SpectrumTab::show_file(const QString& path) {
    std::vector<double> wavelengths, values;
    colorimetry::SPDTable spd;
    colorimetry::ColourVerdict verdict;
    // Reading, conversion to the 380–780 range and the verdict share one try; a failure in any of
    // them refuses the file before any state is touched.
    try {
        const fnd::DataFileContent content = fnd::load_file(path.toStdString());
        wavelengths = fnd::to_doubles(content.wavelengths);
        values = fnd::to_doubles(content.values);
        spd = spectrum_380_780(wavelengths, values);
        verdict = colorimetry::spectrum_verdict(content.info_list, wavelengths, values);
    } catch (const std::exception& e) {
        // refuse throws, so the code below never runs with a half-filled spd.
        refuse(path, e.what());
    }
    // The colour record first: a spectrum without a chromaticity (no light at all) is refused
    // before anything shown changes.
    colorimetry::Colorimetry record;
    try {
        record.calculate(spd);
    } catch (const std::exception& e) {
        refuse(path, e.what());
    }
    if (!record.x || !record.y) refuse(path, "no chromaticity can be computed from it");
    // The file has passed every check; from here the tab's state changes, the measured arrays
    // first, because calculate_vizualize_colorimetry rebuilds the spectrum from them.
    app_.measured_wavelenght = std::move(wavelengths);
    app_.measured_values = std::move(values);
    verdict_ = std::move(verdict);
    update_SPD(spd_values(spd));
    calculate_vizualize_colorimetry();
}

void SpectrumTab::update_SPD(const std::vector<double>& values_380_780) { tm30.show_raw_spectrum(values_380_780); }

// Recomputes everything from the stored measured arrays rather than from the file. It throws
// SpectrumRefused itself, not through refuse, so nothing is shown to the operator on that path.
void SpectrumTab::calculate_vizualize_colorimetry() {
    const colorimetry::SPDTable spd = spectrum_380_780(app_.measured_wavelenght, app_.measured_values);
    colorimetry::Colorimetry record;
    record.calculate(spd);
    if (!record.x || !record.y) throw SpectrumRefused("no chromaticity can be computed from the spectrum");
    // TM-30 is computed only when the verdict says the spectrum gives a colour; a failure there is
    // logged and the rest still runs.
    if (verdict_.gives_colour) {
        try {
            colorimetry::calculate_TM(tm30, spd);
        } catch (const std::exception& e) {
            spdlog::warn("TM-30 of the spectrum: {}", e.what());
        }
    } else {
        tm30.clear_results();  // no TM-30 chart or value made from noise; the spectrum stays
    }
    // The record is passed through the verdict before it is stored, written to the report and
    // shown in the table.
    record = colorimetry::obeying(std::move(record), verdict_);
    app_.colorimetry = record;
    // CRI is computed only when the verdict says the spectrum gives a colour; otherwise an empty
    // result falls into the reset branch below.
    const colorimetry::CRIResult cri =
        verdict_.gives_colour ? colorimetry::SPD_to_CRI(spd, 380, 780, 1) : colorimetry::CRIResult{};
    // Ra and the R values are stored only when both exist and Ra is finite; otherwise Ra becomes 0
    // and the list empty.
    if (cri.Ra && cri.R && std::isfinite(*cri.Ra)) {
        app_.Ra = *cri.Ra;
        app_.tablica_Rf.assign(cri.R->begin(), cri.R->end());
    } else {
        app_.Ra = 0;
        app_.tablica_Rf.clear();
    }
    set_colour_fields(app_.raport, record);
    QStringList values;
    for (const std::string& v : colour_table_values(record, app_.raport)) values << QString::fromStdString(v);
    fill_table(values);
    // The marker follows the report's CIE fields as just set; when either is missing the marker is
    // cleared, not moved.
    if (app_.raport.CIE_x && app_.raport.CIE_y)
        set_gamut_marker(*app_.raport.CIE_x, *app_.raport.CIE_y);
    else
        gamut_chart->clear_marker();
}

void SpectrumTm30Host::set_report_fields(const colorimetry::TM30Result& result) {
    raport_.TM30_Rf = result.Rf;
    raport_.TM30_Rg = result.Rg;
}

// The charts come in the same order as in build_tm30_panel; entries may be null before the panel
// is built, which clear_charts checks for.
std::vector<colorimetry::ui::Tm30Chart*> SpectrumTm30Host::charts() const {
    return {spd_plot, chroma_shift_plot, hue_shift_plot, local_fidelity_plot, sample_fidelity_plot, hue_plot};
}

void SpectrumTm30Host::clear_charts() {
    for (colorimetry::ui::Tm30Chart* chart : charts())
        if (chart) chart->configure_plot(true);
}

// Rf and Rg become empty. The raw spectrum is redrawn only if show_raw_spectrum stored a non-empty
// one.
void SpectrumTm30Host::clear_results() {
    clear_charts();
    raport_.TM30_Rf = raport_.TM30_Rg = std::nullopt;
    // Without an evaluation no reference was chosen: the spectrum is drawn alone.
    if (spd_plot && !raw_.empty()) spd_plot->show_without_reference(raw_);
}

void SpectrumTm30Host::show_raw_spectrum(const std::vector<double>& values) {
    // Kept so that clear_results can redraw the spectrum without a reference.
    raw_ = values;
    if (spd_plot) spd_plot->show_spectrum(values);
}

}  // namespace q58::visualiser::ui
