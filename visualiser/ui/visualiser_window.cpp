/*
 * Builds and runs the visualiser window: a fixed-width left panel of file and report buttons, a
 * top bar for mailing and exports, and a tab view whose pages each hold one content frame looked
 * up by tab name. Construction follows a set order. The settings file and report input come first,
 * then the panels and tab view, then the tab objects that fill those frames, the on-screen
 * keyboards, and last the loader, symmetriser and exporter workers. Closing only hides the window,
 * and the destructor releases the workers before the widgets.
 */
#include "visualiser/ui/visualiser_window.hpp"

#include <spdlog/spdlog.h>

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundations/formats/number_parse.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/dialog_folder.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "foundations/ui/screen_fit.hpp"
#include "visualiser/report_settings.hpp"
#include "visualiser/ui/cartesian_tab.hpp"
#include "visualiser/ui/divergence_tab.hpp"
#include "visualiser/ui/image_export.hpp"
#include "visualiser/ui/lamp_info_frame.hpp"
#include "visualiser/ui/lid360_tab.hpp"
#include "visualiser/ui/lid3d_tab.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/polar_tab.hpp"
#include "visualiser/ui/spectrum_tab.hpp"
#include "visualiser/ui/spot_tab.hpp"
#include "visualiser/ui/symmetriser.hpp"
#include "visualiser/ui/table_tab.hpp"
#include "visualiser/ui/visualiser_widgets.hpp"

namespace q58::visualiser::ui {

namespace fnd = q58::foundations;
namespace fui = q58::foundations::ui;

namespace {

// Tab buttons three text lines high, as their names (a line break on either side) ask.
class TallTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        // Three text lines plus 6 px of padding. With a font line height of 16 px the tab is at
        // least 54 px high; a taller natural hint is kept.
        size.setHeight(std::max(size.height(), 3 * fontMetrics().height() + 6));
        return size;
    }
};

class TallTabWidget : public QTabWidget {
public:
    // The tab bar must be set before any tab is added, so it is swapped in the constructor.
    explicit TallTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new TallTabBar(this)); }
};

}  // namespace

std::filesystem::path visualiser_files_dir() {
    // The second argument is passed as false; the shown code only takes FILES_DIR from the
    // prepared folder.
    return fnd::prepare_data_folder(fnd::kVisualiserAppName, false).FILES_DIR;
}

app_raprot::app_raprot(const std::string& dict_path, QWidget* parent, const std::filesystem::path& files)
    : QWidget(parent, Qt::Window), files_dir(files), path_to_save(dict_path) {
    // Closing must not destroy the window: closeEvent only hides it, so the owning plugin can show
    // it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    build_app();
}

app_raprot::~app_raprot() {
    // The cancel flag is set before any worker is released.
    mail_cancelled_->store(true);
    // The workers may still run; they must end before the views they report to.
    exporter_.reset();
    symmetriser_.reset();
    loader_.reset();
}

std::filesystem::path app_raprot::report_folder() const { return files_dir / "libs" / "pliki_ies_raport"; }
std::filesystem::path app_raprot::settings_path() const { return report_folder() / "settings.json"; }
std::filesystem::path app_raprot::images_dir() const { return files_dir / "Calibration_data" / "Images"; }

// If the file reads cleanly, nothing is touched. Otherwise the folder is created and a fresh file
// is written, so the report builder and settings page always find a file.
void app_raprot::ensure_settings_file() {
    const auto path = settings_path();
    const LoadedReportSettings loaded = load_report_settings(path);
    if (loaded.state == SettingsFileState::read) return;
    try {
        std::filesystem::create_directories(path.parent_path());
        if (loaded.state == SettingsFileState::damaged) {
            // Keep what was there for the operator to look at; the window starts with the defaults.
            auto aside = path;
            aside += ".damaged";
            // overwrite_existing means a second damaged file replaces the earlier ".damaged" copy
            // instead of throwing.
            std::filesystem::copy_file(path, aside, std::filesystem::copy_options::overwrite_existing);
            spdlog::warn("report settings {} cannot be read ({}); kept as {}, the defaults are used", path.string(),
                         loaded.problem, aside.string());
        } else {
            spdlog::warn("report settings {} are missing; the defaults are used", path.string());
        }
        // Writes the settings the loader returned for a missing or damaged file, which the log
        // lines call the defaults.
        save_report_settings(path, loaded.settings);
    } catch (const std::exception& e) {
        spdlog::error("report settings {} cannot be written: {}", path.string(), e.what());
    }
}

void app_raprot::build_app() {
    // The model and the report builder first: the builder writes its template from the
    // settings file, which therefore has to be in place before anything else is built.
    ensure_settings_file();
    // raport must exist before the left panel, whose two text boxes are filled from its fields.
    raport = default_lid_report_input(report_folder().string());
    // The builder is optional. If it is absent or its construction throws, report_builder stays
    // empty and both warm-up methods return at once.
    if (report_services().report_builder) {
        try {
            report_builder = report_services().report_builder(report_folder(), settings_path());
        } catch (const std::exception& e) {
            spdlog::error("the LID report builder cannot be made: {}", e.what());
        }
    }

    resize(1200, 800);
    setMinimumSize(1150, 650);
    // Called after resize, so it works with the real window size.
    fui::keep_on_screen(*this);
    setWindowTitle(QStringLiteral("LID Visualiser and Report Generator"));
    const QString icon = QString::fromStdString((files_dir / "exe_ico.ico").string());
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 5, 10, 5);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    // Column 0 holds the fixed 300 px panel, so columns 1 to 5 share all extra width equally.
    for (int c = 1; c <= 5; ++c) grid->setColumnStretch(c, 1);
    grid->setRowStretch(4, 1);
    grid->setRowStretch(5, 1);

    build_left_panel();
    grid->addWidget(parameter_frame, 0, 0, 6, 1);
    build_top_bar();
    grid->addWidget(mail_frame, 0, 1, 1, 5);
    build_tab_view();
    grid->addWidget(tabview_all, 1, 1, 6, 5);

    // Built right after the tab view because it needs its frame from tab_frame. It is given the
    // window's spectrum fields and a callback that brings its own tab to the front.
    spectrum_tab = new SpectrumTab({.dialog_parent = this,
                                    .report_folder = report_folder(),
                                    .figure_color = figure_color,
                                    .raport = raport,
                                    .measured_wavelenght = measured_wavelenght,
                                    .measured_values = measured_values,
                                    .colorimetry = colorimetry,
                                    .Ra = Ra,
                                    .tablica_Rf = tablica_Rf,
                                    .show_tab = [this] { select_tab(tab::spectrum); }},
                                   tab_frame(tab::spectrum));
    build_settings_tab();
    auto* info_layout = new QGridLayout(tab_frame(tab::fixture_info));
    info_layout->setContentsMargins(20, 20, 20, 20);
    lamp_info_frame = new LampInfoFrame(tab_frame(tab::fixture_info));
    info_layout->addWidget(lamp_info_frame, 0, 0);
    // Every tab is placed in a frame made by build_tab_view and is given the window itself.
    table_tab = new TableTab(*this, tab_frame(tab::table));
    polar_tab = new PolarTab(*this, tab_frame(tab::polar));
    cartesian_tab = new CartesianTab(*this, tab_frame(tab::cartesian));
    spot_tab = new SpotTab(*this, tab_frame(tab::spot));
    lid3d_tab = new Lid3dTab(*this, tab_frame(tab::lid_3d));
    divergence_tab = new DivergenceTab(*this, tab_frame(tab::divergence));
    lid360_tab = new Lid360Tab(*this, tab_frame(tab::lid_360));

    raise();
    activateWindow();

    // Built only after the Spot and Divergence tabs exist, because their entries are watched here.
    // The numeric keyboard starts bound to the W entry, and open_keyboard rebinds it to whichever
    // entry is pressed.
    keyboard = new fui::OnScreenKeyboardNumber(this, spot_tab->entry_W_plane);
    keyboard->hide();
    for (QLineEdit* entry : {spot_tab->entry_W_plane, spot_tab->entry_H_plane, spot_tab->entry_Z_plane,
                             divergence_tab->entry_max_diameter, divergence_tab->entry_max_distance_diver})
        entry->installEventFilter(this);
    keyboard_text = new fui::OnScreenKeyboard(entry_mail, this);
    keyboard_text->hide();
    // The mail entry gets the text keyboard; eventFilter tells it apart from the numeric entries.
    entry_mail->installEventFilter(this);

    main_color = QStringLiteral("grey30");
    // The workers come last because they are handed the finished window. The destructor releases
    // them in the reverse order.
    loader_ = std::make_unique<LidLoader>(*this);
    symmetriser_ = std::make_unique<Symmetriser>(*this);
    exporter_ = std::make_unique<ImageExporter>(*this);

    // Both timers use this window as context, so they do not fire if the window is gone.
    // close_keyboard runs after finish_loading and draws the 3D LID tab.
    QTimer::singleShot(500, this, [this] { finish_loading(); });
    QTimer::singleShot(1000, this, [this] { close_keyboard(); });
}

void app_raprot::build_left_panel() {
    parameter_frame = rounded_frame(this, "grey17", 6, "parameter_frame");
    parameter_frame->setFixedWidth(300);
    auto* grid = new QGridLayout(parameter_frame);
    grid->setContentsMargins(10, 10, 10, 10);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    // Rows 1 to 3 share the spare height, which keeps the spectrum button at the top and gives the
    // measurement text room.
    for (int r = 1; r <= 3; ++r) grid->setRowStretch(r, 1);

    button_load_file = make_button(parameter_frame, QStringLiteral("Load File"));
    grid->addWidget(button_load_file, 0, 0, 1, 3, Qt::AlignHCenter);
    connect(button_load_file, &QPushButton::clicked, this, fui::gui_handler([this] { load_ies(); }));

    button_load_spectrum = make_button(parameter_frame, QStringLiteral("Load SPECTRUM"));
    grid->addWidget(button_load_spectrum, 1, 0, 1, 3, Qt::AlignTop);
    connect(button_load_spectrum, &QPushButton::clicked, this, fui::gui_handler([this] { load_file_spectrum(); }));

    const auto images = images_dir();
    button_info_symetrize = make_icon_button(parameter_frame, load_icon(images, "info.png"), "grey30");
    button_symetrize = make_icon_button(parameter_frame, load_icon(images, "symetry.png"), "grey30");
    button_save_ies = make_icon_button(parameter_frame, load_icon(images, "save.png"), "grey30");
    grid->addWidget(button_info_symetrize, 2, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(button_symetrize, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(button_save_ies, 2, 2, Qt::AlignLeft | Qt::AlignTop);
    connect(button_info_symetrize, &QPushButton::clicked, this, fui::gui_handler([this] { show_info_symetrize(); }));
    connect(button_symetrize, &QPushButton::clicked, this, fui::gui_handler([this] { do_symetrize_LID(); }));
    connect(button_save_ies, &QPushButton::clicked, this, fui::gui_handler([this] { save_ies(); }));

    // The text is taken once from raport at build time.
    text_pox_info_pomiar = new QPlainTextEdit(QString::fromStdString(raport.informacja_o_pomiarze), parameter_frame);
    grid->addWidget(text_pox_info_pomiar, 3, 0, 1, 3);

    button_load_image = make_button(parameter_frame, QStringLiteral("Load Fixture Image"), "grey30");
    grid->addWidget(button_load_image, 4, 0, 1, 3);
    connect(button_load_image, &QPushButton::clicked, this, fui::gui_handler([this] { load_image(); }));

    open_image_label = new QLabel(parameter_frame);
    open_image_label->setAlignment(Qt::AlignCenter);
    grid->addWidget(open_image_label, 5, 0, 1, 3);

    text_pox_info_oprawa = new QPlainTextEdit(QString::fromStdString(raport.informacja_o_oprawie), parameter_frame);
    grid->addWidget(text_pox_info_oprawa, 6, 0, 1, 3);

    button_generate_report = make_button(parameter_frame, QStringLiteral("Generate REPORT"), "grey30");
    grid->addWidget(button_generate_report, 7, 0, 1, 3);
    connect(button_generate_report, &QPushButton::clicked, this, fui::gui_handler([this] { generuj_raport_word(); }));
    button_open_report = make_button(parameter_frame, QStringLiteral("Open REPORT"), "grey30");
    grid->addWidget(button_open_report, 8, 0, 1, 3);
    connect(button_open_report, &QPushButton::clicked, this, fui::gui_handler([this] { open_raport_pdf(); }));
}

void app_raprot::build_top_bar() {
    mail_frame = rounded_frame(this, "grey17", 6, "mail_frame");
    auto* row = new QHBoxLayout(mail_frame);
    row->setContentsMargins(5, 5, 5, 5);
    row->addWidget(new QLabel(QStringLiteral("Send files by email to: "), mail_frame));
    entry_mail = new QLineEdit(mail_frame);
    entry_mail->setFixedWidth(250);
    row->addWidget(entry_mail);
    // Height 0 keeps the button's natural height in the single-row bar, and an empty fill keeps
    // the theme colour.
    button_send_files = make_button(mail_frame, QStringLiteral("Send Files"), {}, 0);
    row->addWidget(button_send_files);
    connect(button_send_files, &QPushButton::clicked, this, fui::gui_handler([this] { send_files(); }));
    label_result_mail = new QLabel(mail_frame);
    row->addWidget(label_result_mail);
    button_save_images = make_button(mail_frame, QStringLiteral("Save visualizations"), "grey30", 0);
    row->addWidget(button_save_images);
    connect(button_save_images, &QPushButton::clicked, this, fui::gui_handler([this] { save_images(); }));
    button_export_csv = make_button(mail_frame, QStringLiteral("Export to CSV"), "grey30", 0);
    row->addWidget(button_export_csv);
    connect(button_export_csv, &QPushButton::clicked, this, fui::gui_handler([this] { export_csv(); }));
    // The trailing stretch keeps every control packed to the left.
    row->addStretch(1);
}

void app_raprot::build_tab_view() {
    tabview_all = new TallTabWidget(this);
    tabview_all->setObjectName("tabview_all");
    // The order of this list fixes the tab indices, and selected_tab and select_tab map between
    // names and indices through it.
    tabview_frames = {tab::fixture_info, tab::table,  tab::polar,    tab::cartesian, tab::spot,
                      tab::divergence,   tab::lid_3d, tab::spectrum, tab::lid_360,   tab::settings};
    for (const QString& name : tabview_frames) {
        auto* page = new QWidget(tabview_all);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(10, 10, 10, 10);
        const bool spectrum = name == tab::spectrum;
        // Only the Spectrum page has a grey17 frame; every other page uses the dark chart
        // background.
        QFrame* frame = rounded_frame(page, spectrum ? "grey17" : kChartBackground, 6, "content_frame");
        layout->addWidget(frame);
        tabview_all->addTab(page, name);
        // Each frame is filed under its tab's name, which tab_frame searches later.
        tablica_frames.emplace_back(name, frame);
    }
    tabview_all->setCurrentIndex(0);
    refit_timer_.setSingleShot(true);
    // on_tab_change restarts this single-shot timer, so a quick run of tab changes leads to one
    // resize_all 25 ms after the last change.
    refit_timer_.setInterval(25);
    connect(&refit_timer_, &QTimer::timeout, this, [this] { resize_all(); });
    connect(tabview_all, &QTabWidget::currentChanged, this, [this] { on_tab_change(); });
}

void app_raprot::build_settings_tab() {
    settings_frame = tab_frame(tab::settings);
    auto* layout = new QGridLayout(settings_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a settings page service the Settings tab stays an empty frame and setting_tab stays
    // null.
    if (!report_services().settings_page) return;
    try {
        setting_tab = report_services().settings_page(settings_frame, settings_path());
        if (setting_tab && setting_tab->widget()) layout->addWidget(setting_tab->widget(), 0, 0);
    } catch (const std::exception& e) {
        spdlog::error("the report settings page cannot be built: {}", e.what());
    }
}

// A linear search over the ten names. An unknown name gives nullptr, which the tab constructors
// would receive as their parent.
QFrame* app_raprot::tab_frame(const QString& name) const {
    for (const auto& [key, frame] : tablica_frames)
        if (key == name) return frame;
    return nullptr;
}

QString app_raprot::selected_tab() const {
    const int i = tabview_all->currentIndex();
    // currentIndex is −1 when there is no tab, and that case returns an empty name.
    return i >= 0 && i < tabview_frames.size() ? tabview_frames[i] : QString();
}

void app_raprot::select_tab(const QString& name) {
    // An unknown name gives −1 and leaves the current tab unchanged.
    const auto i = tabview_frames.indexOf(name);
    if (i >= 0) tabview_all->setCurrentIndex(int(i));
}

void app_raprot::on_tab_change() {
    refit_timer_.start();
}

// Only the 3D LID, Polar and Cartesian figures are refitted here. Other tabs return early, so
// refit_count_ and figure_refitted count only these three.
void app_raprot::resize_all() {
    const QString name = selected_tab();
    fui::Figure* figure = nullptr;
    if (name == tab::lid_3d)
        figure = lid3d_tab->fig_3;
    else if (name == tab::polar)
        figure = polar_tab->fig_polar;
    else if (name == tab::cartesian)
        figure = cartesian_tab->fig_kart;
    if (!figure) return;
    refit_figure(figure);
    ++refit_count_;
    emit figure_refitted(name);
}

void app_raprot::finish_loading() {
    show();
    raise();
    activateWindow();
}

void app_raprot::close_keyboard() {
    // Hides the numeric keyboard, whose widget is created shown, then draws the 3D LID figure
    // once.
    keyboard->hide();
    lid3d_tab->radiobaton_3D_LID_draw();
}

void app_raprot::place_over_window(QWidget* popup) const {
    const QRect w = frameGeometry();
    // adjustSize comes first so the width and height used below are the popup's real size.
    // Example: window left 100, width 1200 and popup width 300 give x = 100 + 450 = 550.
    popup->adjustSize();
    popup->move(w.left() + (w.width() - popup->width()) / 2, w.top() + (w.height() - popup->height()) / 2);
}

void app_raprot::open_keyboard(QLineEdit* entry) {
    // If the entry's text is not a decimal number, no keyboard opens.
    const auto value = fnd::parse_decimal(entry->text().toStdString());
    if (!value) return;
    keyboard->set_last_value(*value);
    // The keyboard is retargeted on every open, so its result goes to the entry that was pressed.
    keyboard->entry = entry;
    keyboard->show();
    place_over_window(keyboard);
    keyboard->raise();
}

void app_raprot::open_keyboard_text() {
    keyboard_text->show();
    place_over_window(keyboard_text);
    keyboard_text->raise();
}

void app_raprot::on_closing() {
    // Settings are saved on every close, so the next opening reads the operator's last values.
    if (setting_tab) setting_tab->_save_settings_close();
    // Any mouse or keyboard grab is released before hiding, so the main window gets input again.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    if (QWidget::keyboardGrabber() == this) releaseKeyboard();
    hide();
}

void app_raprot::closeEvent(QCloseEvent* event) {
    on_closing();
    // Ignoring the event keeps the window alive, only hidden, as on_closing left it.
    event->ignore();
}

bool app_raprot::eventFilter(QObject* watched, QEvent* event) {
    // Only mouse presses open a keyboard, and the event is still passed on to the base filter, so
    // the entry also takes the click.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == entry_mail) {
            open_keyboard_text();
        } else if (auto* entry = qobject_cast<QLineEdit*>(watched)) {
            open_keyboard(entry);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void app_raprot::load_ies(const QString& path_file) { loader_->load_ies(path_file); }

void app_raprot::warm_up_report_converter() {
    // The flag makes the warm-up run at most once per window, however many times it is asked for.
    if (converter_warmed_ || !report_builder) return;
    converter_warmed_ = true;
    report_builder->warm_up();
}

void app_raprot::warm_up_report_converter_later() {
    if (converter_warmed_ || !report_builder) return;
    // The flag is checked again when the timer fires, so several scheduled calls still warm up
    // only once. A coarse timer is used because exact timing is not needed.
    QTimer::singleShot(kConverterWarmUpDelayMs, Qt::VeryCoarseTimer, this, [this] { warm_up_report_converter(); });
}

void app_raprot::load_file_spectrum() { spectrum_tab->load_file_spectrum(); }

void app_raprot::load_image() {
    const QString path = fui::remember_chosen_file(
        QFileDialog::getOpenFileName(this, QStringLiteral("Wybierz plik graficzny"), fui::dialog_folder(),
                                     QStringLiteral("Obrazy (*.png *.jpg *.jpeg *.gif *.bmp);;Wszystkie pliki (*)")));
    // An empty path means the dialog was cancelled, and the current picture stays.
    if (path.isEmpty()) return;
    load_image_file(path);
}

bool app_raprot::load_image_file(const QString& path) {
    const QImage image(path);
    // The zero-height check also protects the aspect division below.
    if (image.isNull() || image.height() == 0) {
        spdlog::warn("fixture picture {} cannot be read as an image", path.toStdString());
        return false;
    }
    // Example: a 400 × 200 picture has aspect 2, giving a 100 × 50 thumbnail.
    const double aspect = double(image.width()) / double(image.height());
    // A very wide picture would truncate to no rows at all; one row is the least that shows.
    const int height = std::max(1, int(100.0 / aspect));
    thumbnail_ = QPixmap::fromImage(image.scaled(100, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The report gets the absolute path of the source file, not the thumbnail.
    raport.luminaire_picture = QFileInfo(path).absoluteFilePath().toStdString();
    open_image_label->setPixmap(thumbnail_);
    return true;
}

}  // namespace q58::visualiser::ui
