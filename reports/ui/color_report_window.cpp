/*
 * Loads a spectrometer file, computes its colorimetry and TM-30 values, shows them as charts and a
 * table, and writes them out as a DOCX report converted to PDF. The measured arrays and verdict
 * from load_file_spectrum feed calculate_vizualize_colorimetry, which fills values, the charts and
 * the gamut marker. generate_color_report exports the pictures on the GUI thread, then posts
 * writing and conversion to worker_; the outcome returns through safe_gui_call to finish_report.
 * The dialog and message hooks get defaults only when unset. closing_ is shared with mail jobs so
 * the destructor can stop them.
 */
#include "reports/ui/color_report_window.hpp"

#include <spdlog/spdlog.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <ctime>

#include "colorimetry/tm30.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/storage/data_file.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/on_screen_keyboard.hpp"
#include "foundations/ui/path_text.hpp"
#include "foundations/ui/progress_dialog.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "foundations/ui/screen_fit.hpp"
#include "reports/ui/document_converter.hpp"
#include "visualiser/image_export_plan.hpp"
#include "visualiser/spectrum_colour.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::reports::ui {

namespace fs = std::filesystem;
namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;
namespace cui = q58::colorimetry::ui;
using visualiser::ui::rounded_frame;

namespace {

using fui::qpath;

// The pictures an export writes; all are removed first, so a failed export never leaves an
// older picture to be taken for the new one.
constexpr const char* kExportImages[] = {"TM_image.png",         "Rf_image.png",          "HueShift_image.png",
                                         "ColorSample_image.png", "ChromaShift_image.png", "Spectrum_image.png",
                                         "gammut.png",            "gammut_zoom.png",       "spectrum.png"};

// A light button comes from the shared make_button; a dark one is styled here: grey10 fill, white
// text, grey30 border, and grey30 text when disabled.
QPushButton* bar_button(QWidget* parent, const QString& text, bool dark) {
    if (!dark) return visualiser::ui::make_button(parent, text, {}, 40);
    auto* b = new QPushButton(text, parent);
    b->setFixedHeight(40);
    b->setFont(fui::ui_font("Roboto", 12));
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px solid %2;"
                                        " border-radius: 2px; padding: 0 12px; }"
                                        "QPushButton:disabled { color: %2; }")
                             .arg(fui::css_color("grey10"), fui::css_color("grey30")));
    return b;
}

}  // namespace

// A null converter gives make_default_converter(), so converter_ is never empty for the calls
// below.
rapot_color::rapot_color(const fs::path& dict_path, QWidget* parent, const fs::path& files,
                         std::unique_ptr<DocumentConverter> converter)
    : QWidget(parent, Qt::Window),
      path_to_save(dict_path),
      files_dir(files),
      converter_(converter ? std::move(converter) : make_default_converter()) {
    build_app();
}

void rapot_color::warm_up() {
    // The converter's warm-up runs on the worker thread, so the GUI thread does not wait for the
    // office program to start.
    worker_.post([this] { converter_->warm_up(); });
}

rapot_color::~rapot_color() {
    // A conversion or a mail still running is stopped rather than waited for.
    closing_->store(true);
    converter_->cancel();
    worker_.stop();
}

void rapot_color::build_app() {
    setWindowTitle(QStringLiteral("Measurement Report"));
    resize(1200, 800);
    setMinimumSize(1150, 650);
    fui::keep_on_screen(*this);
    setObjectName("rapot_color");
    setStyleSheet(QStringLiteral("#rapot_color { background-color: %1; }").arg(fui::css_color("grey14")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* bar = new QWidget(this);
    build_top_bar(bar);
    layout->addWidget(bar);

    // Two pages in one stack; the colorimetry page is shown first, and on_tab_change switches
    // between them.
    views = new QStackedWidget(this);
    table_view = rounded_frame(views, "grey17", 0, "table_view");
    colorimetry_view = rounded_frame(views, "grey17", 0, "colorimetry_view");
    views->addWidget(table_view);
    views->addWidget(colorimetry_view);
    layout->addWidget(views, 1);
    build_table_tab();
    build_colorimetry_tab();
    views->setCurrentWidget(colorimetry_view);

    // Needs entry_mail, so it must follow build_top_bar; the event filter opens the keyboard when
    // the field is clicked.
    keyboard_text = new fui::OnScreenKeyboard(entry_mail, this);
    keyboard_text->hide();
    entry_mail->installEventFilter(this);

    // Each hook is filled only when it is still empty, so a value set beforehand is kept.
    if (!ask_save_path)
        ask_save_path = [this](const QString& start, const QString& proposed) {
            // The question about replacing covers the report's PDF too: asked below.
            return QFileDialog::getSaveFileName(this, QStringLiteral("Save colorimetric report"),
                                                QDir(start).filePath(proposed),
                                                QStringLiteral("Word document (*.docx)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
        };
    if (!confirm_replace)
        confirm_replace = [this](const QString& question) {
            return QMessageBox::question(this, QStringLiteral("Save colorimetric report"), question) ==
                   QMessageBox::Yes;
        };
    if (!ask_spectrum_path)
        ask_spectrum_path = [this] {
            return QFileDialog::getOpenFileName(this, {}, {},
                                                QStringLiteral("Spectrometer files (*.sepctr);;All files (*.*)"));
        };
    // The window is shown, raised and activated half a second after construction.
    QTimer::singleShot(500, this, [this] { finish_loading(); });
}

void rapot_color::build_top_bar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    button_load = bar_button(bar, QStringLiteral("Load Spectrum"), false);
    connect(button_load, &QPushButton::clicked, this, fui::gui_handler([this] { load_file_spectrum(); }));
    row->addWidget(button_load);
    auto* label = new QLabel(QStringLiteral("Send files by email to: "), bar);
    label->setStyleSheet("color: white;");
    row->addWidget(label);
    entry_mail = new QLineEdit(bar);
    entry_mail->setFixedSize(250, 40);
    row->addWidget(entry_mail);
    button_send = bar_button(bar, QStringLiteral("Send Files"), false);
    connect(button_send, &QPushButton::clicked, this, fui::gui_handler([this] { send_files(); }));
    row->addWidget(button_send);
    label_result_mail = new QLabel(bar);
    label_result_mail->setWordWrap(true);
    // A fixed width with word wrap makes a long mail status wrap instead of widening the bar.
    label_result_mail->setFixedWidth(100);
    row->addWidget(label_result_mail);
    button_report = bar_button(bar, QStringLiteral("Generate DOCX/PDF Report"), true);
    connect(button_report, &QPushButton::clicked, this, fui::gui_handler([this] { generate_color_report(); }));
    row->addWidget(button_report);
    row->addStretch(1);
    button_view = bar_button(bar, QStringLiteral("View Table"), true);
    // One button toggles both the page shown and its own label.
    connect(button_view, &QPushButton::clicked, this, fui::gui_handler([this] { on_tab_change(); }));
    row->addWidget(button_view);
}

void rapot_color::build_table_tab() {
    auto* grid = new QGridLayout(table_view);
    grid->setContentsMargins(10, 10, 10, 10);
    auto* title = new QLabel(QStringLiteral("Colorimetric parameters preview"), table_view);
    title->setFont(fui::ui_font("Roboto", 16, false, true));
    title->setStyleSheet("color: white;");
    grid->addWidget(title, 0, 0, Qt::AlignLeft);
    QFrame* holder = rounded_frame(table_view, "grey12", 6, "table_holder");
    auto* hl = new QGridLayout(holder);
    hl->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(holder, 1, 0);
    grid->setRowStretch(1, 1);

    tree_color_report = new QTreeWidget(holder);
    tree_color_report->setColumnCount(6);
    tree_color_report->setHeaderLabels({"Nr", "Parameter", "Symbol", "Value", "Unit", "Description"});
    tree_color_report->setRootIsDecorated(false);
    tree_color_report->setIndentation(0);
    tree_color_report->setFont(fui::ui_font("Roboto", 12));
    tree_color_report->header()->setFont(fui::ui_font("Roboto", 13, false, true));
    tree_color_report->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_color_report->setStyleSheet(
        QStringLiteral("QTreeWidget { background-color: %1; color: white; border: 0px; }"
                       "QTreeWidget::item { height: 34px; }"
                       "QTreeWidget::item:selected { background-color: %2; color: white; }"
                       "QHeaderView::section { background-color: %3; color: white; border: 0px; padding: 6px 10px; }")
            .arg(fui::css_color("grey15"), fui::css_color("grey30"), fui::css_color("grey10")));
    // Column 1 stretches and column 5 takes the rest as the last section; columns 0, 2, 3 and 4
    // keep their fixed widths.
    const int widths[6] = {50, 230, 90, 120, 80, 300};
    for (int c = 0; c < 6; ++c) tree_color_report->setColumnWidth(c, widths[c]);
    QHeaderView* h = tree_color_report->header();
    h->setStretchLastSection(true);
    h->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c : {0, 2, 3, 4}) h->setSectionResizeMode(c, QHeaderView::Fixed);
    for (int c = 0; c < 6; ++c)
        tree_color_report->headerItem()->setTextAlignment(
            c, (c == 1 || c == 5 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    hl->addWidget(tree_color_report, 0, 0);
    // Fills the table from the current values, which are still empty before a spectrum is loaded.
    refresh_color_table();
}

void rapot_color::build_colorimetry_tab() {
    auto* grid = new QGridLayout(colorimetry_view);
    grid->setContentsMargins(10, 10, 10, 10);
    QFrame* report_frm = rounded_frame(colorimetry_view, "white", 0, "report_frm");
    auto* g = new QGridLayout(report_frm);
    g->setContentsMargins(1, 1, 1, 1);
    g->setSpacing(1);
    // The base size unit of the charts; the sample fidelity plot is twice as wide and spans both
    // grid columns.
    const double u = 3;
    spd_plot = new cui::TM_30_18_SPD_Plot(report_frm, u, u / 2);
    chroma_shift_plot = new cui::TM_30_18_LocalChromaShiftPlot(report_frm, u, u / 2);
    hue_shift_plot = new cui::TM_30_18_LocalHueShiftPlot(report_frm, u, u / 2);
    local_fidelity_plot = new cui::TM_30_18_LocalColorFidelityPlot(report_frm, u, u / 2);
    sample_fidelity_plot = new cui::TM_30_18_ColorSampleFidelityPlot(report_frm, 2 * u, u / 2);
    const fs::path img = files_dir / "libs" / "pliki_ies_raport" / "img";
    hue_plot = new cui::TM_30_18_HuePlot(report_frm, u, u, qpath(img / "TM-30.png"));
    g->addWidget(spd_plot, 0, 0);
    g->addWidget(chroma_shift_plot, 0, 1);
    g->addWidget(hue_plot, 1, 0, 2, 1);
    g->addWidget(hue_shift_plot, 1, 1);
    g->addWidget(local_fidelity_plot, 2, 1);
    g->addWidget(sample_fidelity_plot, 3, 0, 1, 2);
    for (cui::Tm30Chart* chart : std::initializer_list<cui::Tm30Chart*>{
             spd_plot, chroma_shift_plot, hue_shift_plot, local_fidelity_plot, sample_fidelity_plot, hue_plot}) {
        // Each chart is fixed at its W and H times 100 in pixels, plus 2.
        chart->setFixedSize(int(chart->W * 100) + 2, int(chart->H * 100) + 2);
        chart->fig->set_face_color(Qt::white);
    }
    grid->addWidget(report_frm, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    QFrame* holder = rounded_frame(colorimetry_view, "#000000", 10, "frame_gamut");
    auto* hl = new QGridLayout(holder);
    hl->setContentsMargins(4, 4, 4, 4);
    // The chart object stays owned here; only its figure widget is reparented into the black
    // holder.
    gamut_chart = std::make_unique<visualiser::ui::GamutChart>(img, 5.2, 6.4, QColor(figure_color));
    fig_gammut = gamut_chart->fig;
    fig_gammut->setParent(holder);
    hl->addWidget(fig_gammut, 0, 0);
    grid->addWidget(holder, 0, 1);
    grid->setColumnStretch(1, 1);
}

void rapot_color::finish_loading() {
    show();
    raise();
    activateWindow();
}

bool rapot_color::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_mail && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        open_keyboard_text();
    // The click is still passed on, so the field also gets focus as usual.
    return QWidget::eventFilter(watched, event);
}

void rapot_color::open_keyboard_text() {
    keyboard_text->show();
    keyboard_text->set_grab(true);
    // Centres the keyboard over this window.
    keyboard_text->move(x() + (width() - keyboard_text->width()) / 2, y() + (height() - keyboard_text->height()) / 2);
}

void rapot_color::on_tab_change() {
    // The label decides the direction: "View Table" shows the table and becomes "View
    // Colorimetry", and the other way round.
    if (button_view->text().contains("Table")) {
        views->setCurrentWidget(table_view);
        button_view->setText(QStringLiteral("View Colorimetry"));
    } else {
        views->setCurrentWidget(colorimetry_view);
        button_view->setText(QStringLiteral("View Table"));
    }
}

void rapot_color::refresh_color_table() {
    // Does nothing when called before build_table_tab has made the tree.
    if (!tree_color_report) return;
    tree_color_report->clear();
    const auto rows = get_color_report_rows();
    for (int i = 0; i < int(rows.size()); ++i) {
        const ColorReportRow& r = rows[i];
        auto* item = new QTreeWidgetItem(
            tree_color_report,
            {QString::number(i + 1), QString::fromStdString(r.parameter), QString::fromStdString(r.symbol),
             QString::fromStdString(fmt_report_value(r.value)), QString::fromStdString(r.unit),
             QString::fromStdString(r.description)});
        // The tag is stored on column 0 and picks the row colour: "important" gives dark yellow,
        // "evenrow" grey22, and any other tag grey15.
        const std::string tag = color_report_row_tag(i + 1, r.symbol);
        item->setData(0, Qt::UserRole, QString::fromStdString(tag));
        const QColor bg = tag == "important" ? QColor("#2b2b18") : fui::named_color(tag == "evenrow" ? "grey22" : "grey15");
        for (int c = 0; c < 6; ++c) {
            item->setBackground(c, bg);
            item->setForeground(c, Qt::white);
            item->setTextAlignment(c, (c == 1 || c == 5 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
        }
    }
}

void rapot_color::message(bool warning, const QString& title, const QString& text) {
    // A show_message hook takes the place of the message box.
    if (show_message) {
        show_message(warning, title, text);
        return;
    }
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, title, text,
                                QMessageBox::Ok, this);
    // open() is not modal and the box deletes itself when closed, so this returns at once.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void rapot_color::load_file_spectrum(const std::string& given) {
    // An empty argument asks with the dialog; a cancelled dialog gives an empty path, which fails
    // the extension check and changes nothing.
    const std::string path = given.empty() ? ask_spectrum_path().toStdString() : given;
    constexpr std::string_view ext = ".sepctr";
    // The check is case-sensitive: "a.SEPCTR" is ignored without a message.
    if (path.size() < ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0) return;
    std::vector<double> wl, vals;
    fnd::DataFileContent content;
    try {
        content = fnd::load_file(path);
        wl = fnd::to_doubles(content.wavelengths);
        vals = fnd::to_doubles(content.values);
        // Called inside the try so that a spectrum it cannot use throws before any of the window's
        // state is replaced; its result is not kept.
        visible_spectrum(wl, vals);
    } catch (const std::exception& e) {
        spdlog::warn("spectrum {} not loaded: {}", path, e.what());
        message(true, QStringLiteral("Spectrum"),
                QStringLiteral("The spectrum was not loaded:\n%1").arg(QString::fromStdString(e.what())));
        return;
    }
    // State changes only after a load without errors; the verdict decides below whether any colour
    // is computed.
    verdict = colorimetry::spectrum_verdict(content.info_list, wl, vals);
    info_to_save = content.info_list;
    measured_wavelenght = std::move(wl);
    measured_values = std::move(vals);
    std::vector<double> visible;
    // Only column 1 of each visible row, the values, goes to the SPD plot.
    for (const auto& row : visible_spectrum(measured_wavelenght, measured_values)) visible.push_back(row[1]);
    update_SPD(visible);
    calculate_vizualize_colorimetry();
    // The view and the button label are reset together so on_tab_change stays in step.
    views->setCurrentWidget(colorimetry_view);
    button_view->setText(QStringLiteral("View Table"));
}

void rapot_color::update_SPD(const std::vector<double>& v) { spd_plot->show_spectrum(v); }

void rapot_color::set_report_fields(const colorimetry::TM30Result& result) {
    apply_tm30(values, result);
    refresh_color_table();
}

void rapot_color::clear_results() {
    Tm30ChartHost::clear_results();
    // Also empties the TM-30 and LER fields of the report values after the charts' own clearing.
    values.TM30_Rf = values.TM30_Rg = values.LER = std::nullopt;
    refresh_color_table();
}

void rapot_color::calculate_vizualize_colorimetry() {
    const colorimetry::SPDTable spd = visible_spectrum(measured_wavelenght, measured_values);
    if (verdict.gives_colour) {
        try {
            colorimetry::calculate_TM(*this, spd);
        } catch (const std::exception& e) {
            spdlog::warn("TM-30 of the report spectrum: {}", e.what());
        }
    } else {
        // No colour: the spectrum alone, no TM-30 chart or value made from noise (nor a
        // reference curve, as none was chosen).
        clear_results();
        spd_plot->show_without_reference(visualiser::spd_values(spd));
    }
    // Computed in both cases; apply_colorimetry receives the verdict along with the record.
    colorimetry::Colorimetry record;
    record.calculate(spd);
    apply_colorimetry(values, record, verdict);
    refresh_color_table();
    // Without both x and y any earlier marker is removed, so it is not taken for this spectrum's.
    if (values.x && values.y)
        gamut_chart->set_marker(*values.x, *values.y);
    else
        gamut_chart->clear_marker();
}

void rapot_color::customize_plot_gamut(const QString& color, double size) { gamut_chart->customize(color, size); }

void rapot_color::zoom_in() {
    if (values.x && values.y) gamut_chart->zoom_in(*values.x, *values.y);
}

void rapot_color::zoom_out() { gamut_chart->zoom_out(); }

void rapot_color::do_colorimetrc_images_for_raport(const fs::path& base) {
    const fs::path folder = base / "images_color";
    fs::create_directory(folder);  // one level: the base folder must exist
    // fs::remove treats a missing file as no error; a file that cannot be removed throws out to
    // the caller.
    for (const char* name : kExportImages) fs::remove(folder / name);
    // Restores the on-screen gamut view, zoomed out with a black marker of size 3, even when a
    // save below throws.
    struct DarkAgain {
        rapot_color* w;
        ~DarkAgain() {
            w->zoom_out();
            w->customize_plot_gamut(QStringLiteral("#000000"), 3);
        }
    };
    {
        DarkAgain restore{this};
        cui::save_tm30_images(*this, qpath(folder));
        // The exported gamut pictures get a white marker: size 3 for the whole chart, then size 6
        // on the zoomed one.
        customize_plot_gamut(QStringLiteral("#ffffff"), 3);
        fig_gammut->save_png(qpath(folder / "gammut.png"), 200);
        customize_plot_gamut(QStringLiteral("#ffffff"), 6);
        zoom_in();
        fig_gammut->save_png(qpath(folder / "gammut_zoom.png"), 200);
    }
    std::vector<fs::path> parts;
    for (const std::string& name : visualiser::stitch_order()) parts.push_back(folder / name);
    // Joins the pictures, in the order stitch_order gives, into one grid picture.
    stitch_images_grid(parts, folder / "spectrum.png");
}

void rapot_color::generate_color_report() {
    // One local time serves both the proposed file name and the report's date (doc.when).
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const QString proposed = QString::fromStdString(proposed_color_report_name(local)) + ".docx";
    std::error_code ec;
    // Never the working folder: where the program was started says nothing about the reports.
    const QString start = fs::is_directory(path_to_save, ec) ? qpath(path_to_save) : QDir::homePath();
    const QString chosen = ask_save_path(start, proposed);
    if (chosen.isEmpty()) return;
    // Both files from the stem the operator chose, whatever ending (or none) was typed.
    const ColorReportPaths paths = color_report_paths(chosen.toStdString());
    // An empty question means neither file is there, so nothing is asked.
    if (const std::string question = replace_question(paths);
        !question.empty() && !confirm_replace(QString::fromStdString(question)))
        return;

    // Disabled until finish_report enables it again, so only one report is made at a time.
    button_report->setEnabled(false);
    progress_ = new fui::ProgressDialog(this, QStringLiteral("Report"), true, fui::HostModule::report);
    const QString writing = QStringLiteral("The colorimetric report is being written ...");
    progress_->set_text(writing);
    progress_->show();
    // Repainted so the dialog and the disabled button show before the picture export keeps the GUI
    // thread busy.
    repaint();
    // The dialog's cancel flag goes to the worker and from there to the converter.
    const auto cancel = progress_->cancel_flag();

    std::string export_error;
    try {
        // Exported on the GUI thread because the window's own charts are drawn to files; a failure
        // is kept and the report is still written.
        do_colorimetrc_images_for_raport(path_to_save);
    } catch (const std::exception& e) {
        export_error = e.what();
        spdlog::warn("colorimetric report pictures: {}", export_error);
    }
    ColorReportDocument doc;
    // The document is captured by value in the worker's job, so the worker never reads the
    // window's values.
    doc.values = values;
    doc.device_name = report_device_name;
    doc.logo = get_q58_logo_path(path_to_save, files_dir);
    // Without this report's pictures page 2 shows none: a picture found under the same name is
    // an earlier measurement's.
    if (export_error.empty()) doc.spectrum_image = get_spectrum_png_path(path_to_save);
    doc.when = local;
    if (!verdict.gives_colour) doc.no_colour_reason = verdict.why;

    // The wait for the office program shows its time, so that a hang is seen and cancelled.
    QPointer<fui::ProgressDialog> shown(progress_);
    // -1 means the conversion has not started; the clock shows nothing until the worker stores the
    // start time.
    auto converting_since = std::make_shared<std::atomic<qint64>>(-1);
    auto* clock = new QTimer(progress_);
    connect(clock, &QTimer::timeout, progress_, [shown, converting_since] {
        const qint64 since = converting_since->load();
        // The QPointer turns null if the dialog has been deleted, and the clock then stops writing
        // to it.
        if (!shown || since < 0) return;
        // Whole seconds since the start: 65432 ms elapsed shows "65 s".
        const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - since) / 1000;
        shown->set_text(QStringLiteral("The PDF is being made by the office program ... %1 s").arg(seconds));
    });
    clock->start(1000);

    worker_.post([this, doc, paths, export_error, cancel, converting_since] {
        std::string doc_error;
        std::optional<ConversionResult> conversion;
        std::optional<fs::path> earlier_pdf;
        try {
            create_color_report_docx(paths.docx, doc);
        } catch (const std::exception& e) {
            doc_error = e.what();
        }
        if (doc_error.empty()) {
            // An older PDF of the same name stays until a finished one replaces it: the converter
            // makes the new one under a name of its own and moves it there only when finished.
            converting_since->store(QDateTime::currentMSecsSinceEpoch());
            // Set before and cleared after the conversion, so a later conversion is not stopped by
            // this report's flag.
            converter_->set_report_cancel(cancel);
            conversion = converter_->convert(paths.docx, paths.pdf);
            converter_->set_report_cancel(nullptr);
            if (conversion->ok())
                spdlog::info("colorimetric report {} converted in {} ms", paths.docx.string(),
                             conversion->elapsed.count());
            else
                spdlog::warn("colorimetric report {} not converted after {} ms: {}", paths.docx.string(),
                             conversion->elapsed.count(), conversion->message);
            // Without a PDF of its own the new DOCX must not stand beside an earlier one's PDF.
            if (!conversion->pdf_made) {
                // Gives the path the earlier PDF was moved to, or none when there was no earlier
                // PDF to move.
                earlier_pdf = set_earlier_pdf_aside(paths);
                if (earlier_pdf)
                    spdlog::info("the earlier PDF of {} is kept as {}", paths.docx.string(), earlier_pdf->string());
            }
        }
        // All results are copied into the call, which runs finish_report back on the GUI thread.
        fui::safe_gui_call(this, [this, paths, doc_error, conversion, export_error, earlier_pdf] {
            finish_report(paths, doc_error, conversion, export_error, earlier_pdf);
        });
    });
}

void rapot_color::finish_report(const ColorReportPaths& paths, const std::string& doc_error,
                                const std::optional<ConversionResult>& conversion, const std::string& export_error,
                                const std::optional<fs::path>& earlier_pdf) {
    // Closed only if still set, and cleared so that no stale dialog is used for the next report.
    if (progress_) {
        progress_->close();
        progress_ = nullptr;
    }
    button_report->setEnabled(true);
    const ColorReportOutcome outcome = color_report_outcome(paths, doc_error, conversion, export_error, earlier_pdf);
    // doc_path changes only when a DOCX was written, so send_files attaches the last report
    // actually made.
    if (outcome.docx_made) doc_path = paths.docx;
    message(outcome.warning, QString::fromStdString(outcome.title), QString::fromStdString(outcome.text));
    if (on_job_done) on_job_done();
}

void rapot_color::send_files() {
    label_result_mail->setText(QStringLiteral("Sending ..."));
    label_result_mail->setStyleSheet("color: white;");
    button_send->setEnabled(false);
    repaint();
    const std::string to = entry_mail->text().toStdString();
    const std::string attachment = doc_path.string();
    fnd::MailTransport transport = mail_transport;
    // The mail job shares closing_, so the destructor's store stops a mail still being sent.
    transport.cancelled = closing_;
    worker_.post([this, to, attachment, transport] {
        std::string status;
        try {
            status = fnd::send_wyniki_mail(files_dir, to, "Measurement Report", attachment, true, transport);
        } catch (const std::exception& e) {
            // The mail account or the host name could not be read: said, never left at "Sending ...".
            status = std::string("Not sent - ") + e.what();
        }
        fui::safe_gui_call(this, [this, status] {
            label_result_mail->setText(QString::fromStdString(status));
            // Green only for the exact kMailSent status; any other text, errors included, shows in
            // orange.
            label_result_mail->setStyleSheet(status == fnd::kMailSent ? "color: darkgreen;" : "color: orange;");
            button_send->setEnabled(true);
            if (on_job_done) on_job_done();
        });
    });
}

}  // namespace q58::reports::ui
