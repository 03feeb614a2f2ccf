/*
 * Builds and runs the spectrometer program's main window. The constructor makes the hidden window
 * and a splash, fills empty option hooks with defaults and defers build_app to a timer;
 * build_steps reads the installation files, creates and connects the driver, builds the regions
 * and controllers, wires button handlers and the Tick, and arms timers that maximize, show the
 * window and start the tick. A build that throws closes the splash and hands its reason to
 * on_build_failure. Afterwards the controllers call back into App for mode changes, live-view
 * stop, host changes, the Wi-Fi window, procedure refusals and closing.
 */
#include "app/ui/app.hpp"

#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <utility>

#include "app/modes.hpp"
#include "app/spectrometer_access.hpp"
#include "app/tick.hpp"
#include "app/ui/calibration_controller.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/filter_dark_controller.hpp"
#include "app/ui/stability_controller.hpp"
#include "app/ui/colour_views.hpp"
#include "app/ui/connection_display.hpp"
#include "app/ui/main_window.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/options_bar.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/spectrum_navigation.hpp"
#include "app/ui/stability_panel.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "app/ui/ui_helpers.hpp"
#include "app/ui/touch_navigation.hpp"
#include "app/ui/wavelength_table.hpp"
#include "app/ui/wifi_configurator.hpp"
#include "foundations/platform/dialog_folder.hpp"
#include "foundations/platform/error_hooks.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/gui_application.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "foundations/ui/screen_fit.hpp"

namespace q58::app::ui {

namespace fs = std::filesystem;
namespace fui = q58::foundations::ui;

namespace {

// A given path wins; otherwise HOME is used, and an unset HOME yields an empty path.
fs::path home_folder(const fs::path& given) {
    if (!given.empty()) return given;
    const char* home = std::getenv("HOME");
    return home ? fs::path(home) : fs::path();
}

// The run script and the tests point the program at an emulator; that address wins over the
// installation's.
bool device_address_overridden() {
    // A variable that is set but does not parse as a device address does not count, and the
    // installation's address is applied as usual.
    const char* env = std::getenv("Q58_SPECTROMETER_ADDRESS");
    return env && device::parse_device_address(env).has_value();
}

}  // namespace

App::App(AppOptions options)
    : options_(std::move(options)),
      local_dir_(options_.local_dir),
      files_dir_(local_dir_ / "files"),
      paths_(installation_file_paths(files_dir_)),
      images_(files_dir_) {
    // Ends the event loop without asking the other windows: a window that only hides on its close
    // (the visualiser, a progress window) would otherwise keep the program running unseen.
    if (!options_.quit) options_.quit = [] { QCoreApplication::exit(0); };
    // Hooks already given in options are kept; only empty ones receive these defaults.
    if (!options_.show_startup_problems) {
        options_.show_startup_problems = [this](const QString& text) {
            // open() shows the box window-modal and returns at once, and WA_DeleteOnClose frees it
            // when it is dismissed.
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Q58 Spectrometer"), text, QMessageBox::Ok,
                                        root_.get());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        };
    }
    if (!options_.on_build_failure) {
        options_.on_build_failure = [this](const QString& reason) {
            const QString platform = QGuiApplication::platformName();
            // On the offscreen and minimal platforms no blocking dialog is raised; the program
            // quits in every case.
            if (platform != "offscreen" && platform != "minimal")
                QMessageBox::critical(nullptr, QStringLiteral("Q58 Spectrometer"),
                                      QStringLiteral("The main window could not be built:\n") + reason);
            options_.quit();
        };
    }
    root_ = std::make_unique<MainWindow>();
    fui::install_gui_exception_hook(root_.get());
    splash_ = new fui::SplashScreen(root_.get());
    // Stays hidden until finish_loading shows it.
    root_->hide();
    // The build runs from the event loop after options_.timings.build, so the constructor returns
    // first and the splash is already up while the build works.
    QTimer::singleShot(options_.timings.build, this, [this] { build_app(); });
}

App::~App() = default;

void App::splash_progress(double value, const char* text) {
    if (splash_) splash_->set_progress(value, QString::fromUtf8(text));
}

void App::build_app() {
    // build_steps serves pending events once, so a queued call could arrive mid-build; this guard
    // also keeps a finished window from being built again.
    if (built_ || building_) return;
    building_ = true;
    try {
        build_steps();
    } catch (const std::exception& e) {
        building_ = false;
        // build_failed_ stops finish_loading, which build_steps may already have armed before the
        // step that threw.
        build_failed_ = true;
        spdlog::critical("The main window could not be built: {}", e.what());
        foundations::write_unhandled("BUILD EXCEPTION", foundations::error_report(e));
        if (splash_) {
            splash_->close();
            splash_->deleteLater();
            splash_ = nullptr;
        }
        options_.on_build_failure(QString::fromStdString(e.what()));
        return;
    }
    building_ = false;
    built_ = true;
    spdlog::info("Main window built");
    // A missing calibration record does not fail the build: the window comes up and the status
    // line says why no spectrum can be measured.
    if (!spectrometr_->calibration_record_loaded()) {
        calibration_problem_ = "no usable calibration record in " + (files_dir_ / "Calibration_data").string() +
                               " (" + calibration_record_problem(files_dir_ / "Calibration_data") + ")";
        spdlog::warn("Start: {}", calibration_problem_);
        update_log_label("No usable calibration record: no spectrum can be measured until a calibration is downloaded "
                         "or written; " +
                             calibration_problem_,
                         "orange");
    }
    // A close asked for while the build served events is carried out now that it has finished.
    if (close_requested_) close_app();
}

void App::build_steps() {
    // 1-2. Defaults are the state's own; the installation flags start off.
    splash_progress(0.1, "Data Loading...");
    // 3-5. Installation files, result folders, the state's start values.
    read_installation_files();
    // Stamping the start time makes the first housekeeping wait a full interval from this moment.
    state_.time_spect_conn = std::chrono::steady_clock::now();
    state_.data_dzisiejsza = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // 6-8. The driver: created, connected, its address and flags settled.
    create_driver();
    spectrometr_->check_spectrometr_plug_in();
    settle_driver_address();
    // 9. The filter results over the driver's 1 nm grid.
    state_.tablica_wynikow_filter.assign(6, std::vector<double>(spectrometr_->tablica_dlugosci_2_co_1nm.size(), 0.0));
    // 10. The window itself.
    state_.main_color = fui::dark::accent.name().toStdString();
    root_->setMinimumSize(1280, 720);
    root_->setWindowTitle(QStringLiteral("Spectrometer G1.40"));
    root_->resize(1280, 720);
    // On a 1280 x 720 screen the title bar takes its share: the window gives up that height
    // rather than hang its status line below the screen.
    fui::keep_on_screen(*root_);
    const QImage icon = images_.image(QStringLiteral("exe_ico.ico"));
    if (!icon.isNull()) root_->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    const double scaling = display_scaling(root_.get());
    // 11. Regions, status line, top bar.
    root_->set_grid(scaling);
    top_bar_ = new TopBar(root_.get());
    if (spectrometr_->czy_plug_in()) top_bar_->show_connection(QStringLiteral("Connect"), QStringLiteral("red"));
    status_line_ = new StatusLine(root_.get());
    splash_progress(0.3, "GUI Generating...");
    // 13. Options bar.
    options_bar_ = new OptionsBar(root_.get(), state_.czy_wifi_version != 0, images_);
    options_bar_->show_host(QString::fromStdString(spectrometr_->host()));
    options_bar_->entry_n_live->setText(QString::number(spectrometr_->N_live()));
    // 14.
    splash_progress(0.5, "GUI Generating...");
    // finish_loading is armed here and again at the end of the build; whichever fires first shows
    // the window, the second only raises it again, and the problem report runs once.
    QTimer::singleShot(options_.timings.finish, this, [this] { finish_loading(); });
    // 15. Spectrum chart and wavelength table.
    chart_area_ = new ChartArea(root_.get(), images_, spectrometr_->tablica_dlugosci_2_co_1nm,
                                spectrometr_->calibration_1().tablica_dlugosci);
    wavelength_table_ = new WavelengthTable(root_.get());
    splash_progress(0.6, "GUI Generating...");
    // 17. Results table with its layout file; CRI, gamut and TM-30 views.
    results_panel_ = new ResultsPanel(root_.get());
    {
        // A refused layout file joins the start-up's one message instead of a dialog of its own.
        const fs::path layout = files_dir_ / "libs" / "colorimetry_treview_config.json";
        auto& show_error = results_panel_->results_controller->show_error;
        // show_error is swapped for a collector during start_with_layout and restored afterwards,
        // so a refused layout file becomes one line of the start-up report, while later errors
        // reach the original handler.
        auto later = std::exchange(show_error, [this, layout](const QString& title, const QString& text) {
            startup_problems_.push_back(layout.string() + ": " + (title + ": " + text).toStdString() +
                                        "; the default table layout is used");
        });
        results_panel_->start_with_layout(layout);
        show_error = std::move(later);
    }
    colour_views_ = new ColourViews(root_.get(), images_);
    splash_progress(0.7, "GUI Generating...");
    // 19. The left mode column with every panel.
    build_mode_column();
    lay_out_regions();
    drawing_ = std::make_unique<SpectrumDrawing>(
        state_, SpectrumDrawing::Views{*chart_area_, *wavelength_table_, *results_panel_, *colour_views_},
        [this] { spectrometr_->set_ret(false); });
    navigation_ = new SpectrumNavigation(state_, *chart_area_, *options_bar_, *results_panel_);
    // Touch navigation for the stability chart, given the state's stability zoom mode string by
    // reference.
    _enable_touch_nav(frame_measure_3_->fig, state_.tryb_zoom_stability, true);
    measurement_ = std::make_unique<MeasurementControl>(*this);
    connection_ = std::make_unique<ConnectionDisplay>(state_, *access_, *top_bar_);
    // A lost live link stops the live view the same way the mode buttons do, then says so in red.
    connection_->switch_live_off = [this] {
        stop_live_view();
        update_log_label(kLiveLostText, "red");
    };
    calibration_ = std::make_unique<CalibrationController>(
        *this, mode_column_->frame7_left_measure->frame_calibr_measurement_spin);
    connection_->offer_calibration_download = [this] { calibration_->offer_calibration_download(); };
    // The point measurer's colour range comes from the state's wavelength limits and step as they
    // stand at build time.
    point_ = std::make_unique<PointMeasurement>(
        *spectrometr_, colour_over_range(state_.min_mavelenght_c, state_.max_mavelenght_c, state_.step_wavelenght));
    // The stability controller is handed the panel and chart overlay made by build_mode_column, so
    // that call must come first.
    stability_ = std::make_unique<StabilityController>(*this, *stability_panel_, *frame_measure_3_);
    filter_dark_ = std::make_unique<FilterDarkController>(*this);
    // One link change reaches both the calibration controller and the Wi-Fi window, if that window
    // exists.
    connection_->follow_link = [this](bool connected, bool wifi_link) {
        calibration_->follow_link(connected);
        wifi_follow_link(connected, wifi_link);
    };
    connection_->say = [this](const std::string& text, const std::string& colour) { update_log_label(text, colour); };
    wire_handlers();
    // Comes last because its blocks call the controllers made above; the tick itself only starts
    // later in start_spectr.
    wire_tick();
    // 20. The CRI view in front; pending events once (a slow build shows the window here).
    root_->on_close_request = [this] { close_app(); };
    colour_views_->aktualizujview_frame_6(QStringLiteral("CRI"));
    // Pending events are served once here: a close request is deferred by the building_ flag, and
    // the finish timer armed earlier may fire and show the window.
    QCoreApplication::processEvents();
    // 21.
    splash_progress(0.9, "Data Loading...");
    // 22. Timers counted from the end of the build.
    QTimer::singleShot(options_.timings.maximize, this, [this] { fui::maximize_window(root_.get()); });
    QTimer::singleShot(options_.timings.finish, this, [this] { finish_loading(); });
    // The tick starts only after the build has ended, so no block can run against half-built
    // views.
    QTimer::singleShot(options_.timings.start, this, [this] { start_spectr(); });
}

void App::read_installation_files() {
    AddFileReading add = read_add_file(paths_.add_file);
    // Problems in the add file are collected for the single start-up report, and its values,
    // defaults included, still fill the state.
    for (auto& p : add.problems) startup_problems_.push_back(std::move(p));
    state_.czy_service_version = add.values.czy_service_version;
    state_.czy_wifi_version = add.values.czy_wifi_version;
    state_.czy_LID_addon = add.values.czy_LID_addon;
    state_.czy_DMX_addon = add.values.czy_DMX_addon;
    state_.czy_dark_old_method = add.values.czy_dark_old_method;
    add_file_address_ = add.values.address;

    state_.ip_path = paths_.ip_path;
    state_.path_do_lid_path = paths_.setting_path;
    state_.path_do_lid_path_dir = paths_.setting_path.parent_path();
    state_.path_do_lid_path_dmx = paths_.setting_path_dmx;
    state_.path_do_lid_path_dir_dmx = paths_.setting_path_dmx.parent_path();
    const fs::path home = home_folder(options_.home);
    // Each resolution may append a problem of its own; the save paths begin equal to the result
    // folders.
    state_.sciezka_do_dokumentow = resolve_result_folder(paths_.setting_path, home, startup_problems_);
    state_.sciezka_to_save_LID = state_.sciezka_do_dokumentow;
    state_.sciezka_do_dokumentow_dmx = resolve_result_folder(paths_.setting_path_dmx, home, startup_problems_);
    state_.sciezka_to_save_LID_dmx = state_.sciezka_do_dokumentow_dmx;
    // The file dialogs open in the result folder until one of them is used.
    foundations::set_default_dialog_folder(state_.sciezka_do_dokumentow);
}

void App::create_driver() {
    device::DriverOptions o = options_.driver;
    // An empty data folder falls back to the program's local folder.
    if (o.data_folder.empty()) o.data_folder = local_dir_;
    spectrometr_ = std::make_unique<device::spectrometr_new>(std::move(o));
    // The access wrapper is what the Tick reads the driver's status through.
    access_ = std::make_unique<DriverAccess>(*spectrometr_);
    // The start-up connects it itself, now, while the splash stands.
    spectrometr_->start();
}

void App::settle_driver_address() {
    const auto address = settle_address(paths_.ip_path, add_file_address_, startup_problems_);
    // An absent or empty settled address leaves the driver's host as created; when
    // Q58_SPECTROMETER_ADDRESS holds a valid address, the installation's is only logged.
    if (address && !address->empty()) {
        if (device_address_overridden())
            spdlog::info("Device address {} of the installation left aside for Q58_SPECTROMETER_ADDRESS", *address);
        else
            spectrometr_->set_host(*address);
    }
    // The driver takes its Wi-Fi and dark-method flags from the values just read from the add
    // file.
    spectrometr_->set_czy_wifi_version(state_.czy_wifi_version != 0);
    spectrometr_->set_old_dark_method(state_.czy_dark_old_method != 0);
}

void App::build_mode_column() {
    mode_column_ = new ModeColumn(root_.get());
    QWidget* holder = mode_column_->frame7_left;
    auto* file = new FilePanel(holder, has_color_report());
    auto* measure = new MeasurePanel(holder, state_.czy_service_version != 0, has_color_report());
    // The sequencer plugin is optional: without it the custom combo gets no entries for it and the
    // LID and moving-head sub-panels are not added.
    if (options_.plugins.sequencer) sequencer_ = options_.plugins.sequencer(*this);
    auto* custom = new CustomPanel(
        holder, custom_combo_entries(state_.czy_LID_addon != 0, state_.czy_DMX_addon != 0, sequencer_ != nullptr));
    if (sequencer_) {
        custom->add_sub_panel(CustomSubPanel::Lid, sequencer_->build_lid_panel(custom->sub_panel_parent()));
        custom->add_sub_panel(CustomSubPanel::MovingHead,
                              sequencer_->build_moving_head_panel(custom->sub_panel_parent()));
    }
    stability_panel_ = new StabilityPanel(custom->sub_panel_parent(), images_);
    custom->add_sub_panel(CustomSubPanel::Stability, stability_panel_);
    // The stability chart overlay lives in the chart cell, which is why chart_area_ must exist
    // before this column is built.
    frame_measure_3_ = new StabilityChartOverlay(chart_area_->chart_cell, images_, fui::dark::accent);
    mode_column_->set_panels(file, measure, custom);
}

void App::lay_out_regions() {
    root_->place_regions(top_bar_, options_bar_, chart_area_, wavelength_table_, results_panel_, colour_views_,
                         mode_column_, status_line_);
}

void App::wire_handlers() {
    connect(top_bar_->button_file, &QPushButton::clicked, this, fui::gui_handler([this] { open_file_window(); }));
    connect(top_bar_->button_measure, &QPushButton::clicked, this, fui::gui_handler([this] { open_measure_window(); }));
    connect(top_bar_->button_custom, &QPushButton::clicked, this, fui::gui_handler([this] { open_custom_window(); }));
    connect(top_bar_->button_settings, &QPushButton::clicked, this,
            fui::gui_handler([this] { open_settings_window(); }));
    wire_file_panel();
    // The calibration controller sees the press before the connection attempt starts.
    connect(top_bar_->button_connect, &QPushButton::clicked, this, fui::gui_handler([this] {
                calibration_->connect_pressed();
                try_connect_spectrometr();
            }));
    connect(options_bar_->button_wifi, &QPushButton::clicked, this, fui::gui_handler([this] { on_off_wifi(); }));
    // button_set_ip may be null, and then it gets no handler.
    if (options_bar_->button_set_ip)
        connect(options_bar_->button_set_ip, &QPushButton::clicked, this, fui::gui_handler([this] { set_ip(); }));
    // activated fires only on a user's choice, also when the same item is picked again; setting
    // the item from code does not trigger it.
    connect(mode_column_->frame7_left_measure->type_measurement_spinbox, &QComboBox::activated, this,
            [this] { change_type_measurement(); });
    connect(mode_column_->frame7_left_custom->type_measurement_spinbox_custom, &QComboBox::activated, this,
            [this] { change_type_measurement_custom(); });
    {
        MeasurementControl* m = measurement_.get();
        MeasurementsPanel* p = mode_column_->frame7_left_measure->frame_measurement_spin;
        connect(p->button_single, &QPushButton::clicked, m, fui::gui_handler([m] { m->start_single_measurement(); }));
        connect(p->button_multiple, &QPushButton::clicked, m,
                fui::gui_handler([m] { m->start_multiple_measurement(); }));
        connect(p->button_stop, &QPushButton::clicked, m, fui::gui_handler([m] { m->do_stop_measure(); }));
        connect(p->combo_n_multi, &QComboBox::activated, m, [m] { m->change_N_multi(); });
        connect(options_bar_->check_live, &QCheckBox::clicked, m,
                fui::gui_handler([m] { m->measure_live_spectrometr_thread(); }));
        connect(options_bar_->entry_n_live, &QLineEdit::returnPressed, m, [m] { m->change_n_live_spectr(); });
    }
    connect(stability_panel_->button_show_chart, &QPushButton::clicked, this,
            fui::gui_handler([this] { show_frame_stability(); }));
    connect(frame_measure_3_->button_back, &QPushButton::clicked, this,
            fui::gui_handler([this] { hide_frame_stability(); }));
}

void App::wire_tick() {
    tick_ = std::make_unique<Tick>(
        state_, *access_, [] { return std::chrono::steady_clock::now(); },
        [this](std::chrono::milliseconds delay, std::function<void()> fn) {
            QTimer::singleShot(delay, this, std::move(fn));
        },
        options_.timings.tick);
    tick_->housekeeping.take_wifi_address = [this]() -> std::optional<std::string> {
        // Until the Wi-Fi window has been created the hook is empty and no address is handed over.
        return wifi_window.take_new_address ? wifi_window.take_new_address() : std::nullopt;
    };
    tick_->housekeeping.adopt_address = [this](const std::string& host) { adopt_host(host); };
    tick_->housekeeping.refuse_address = [this](const std::string& address) {
        update_log_label("Address from the Wi-Fi window refused: '" + address + "' is not an IP address.", "orange");
    };
    tick_->housekeeping.connect_spectrometr = [this] { connect_spectrometr(); };
    tick_->housekeeping.show_link_kind = [this](bool wifi) { options_bar_->show_wifi_link(wifi); };
    // Runs after every pass, also one cut short by a throwing block.
    tick_->after_blocks = [this] { lock_mode_combos(); };
    MeasurementControl* m = measurement_.get();
    tick_->set_block(TickBlock::MeasurementRedraw, [m] { m->measurement_redraw(); });
    tick_->set_block(TickBlock::LoadedRedraw, [m] { m->loaded_redraw(); });
    tick_->set_block(TickBlock::LiveRedraw, [m] { m->live_redraw(); });
    tick_->set_block(TickBlock::Stability, [this] { stability_->step(); });
    tick_->set_block(TickBlock::DarkCurrent, [this] { filter_dark_->dark_block(); });
    tick_->set_block(TickBlock::Filter, [this] { filter_dark_->filter_block(); });
    // Without the plugin the gates stay empty, and the Tick's gate tests then keep the three
    // plugin blocks from ever running.
    if (sequencer_) {
        SequencerPlugin* s = sequencer_.get();
        tick_->gates.goniometer_window_exists = [s] { return s->goniometer_window_exists(); };
        tick_->gates.head_driver_exists = [s] { return s->head_driver_exists(); };
        tick_->set_block(TickBlock::GoniometerLid, [s] { s->goniometer_lid_block(); });
        tick_->set_block(TickBlock::HeadCalibration, [s] { s->head_calibration_block(); });
        tick_->set_block(TickBlock::HeadMeasurement, [s] { s->head_measurement_block(); });
    }
}

void App::finish_loading() {
    // After a failed build the splash is already gone, and the window is never shown.
    if (build_failed_) return;
    splash_progress(1.0, "Ready!");
    // Only the first call logs that the window is shown; later calls raise it again.
    const bool first = !shown_;
    shown_ = true;
    root_->show();
    root_->raise();
    root_->activateWindow();
    root_->setFocus();
    if (splash_) {
        splash_->close();
        splash_->deleteLater();
        splash_ = nullptr;
    }
    if (first) spdlog::info("Main window shown");
    report_startup_problems();
}

void App::report_startup_problems() {
    // Missing pictures are added only next to other problems; on their own they produce no report.
    if (problems_reported_ || startup_problems_.empty()) return;
    problems_reported_ = true;
    QString text = QStringLiteral("The program started with default settings where the installation is incomplete:\n");
    for (const auto& p : startup_problems_) {
        spdlog::warn("Start-up: {}", p);
        text += QStringLiteral("\n- ") + QString::fromStdString(p);
    }
    const QStringList& missing = images_.missing();
    if (!missing.isEmpty()) text += QStringLiteral("\n- missing pictures: ") + missing.join(", ");
    options_.show_startup_problems(text);
}

void App::start_spectr() {
    // The chain starts first, then the connection is attempted right away instead of waiting for
    // the first housekeeping second.
    tick_->start();
    connect_spectrometr();
}

void App::close_app() {
    // Asked for while the build runs (it serves events once): the build finishes first.
    if (building_) {
        close_requested_ = true;
        return;
    }
    spdlog::info("The main window closes: the program ends");
    // Before anything that may take a while: an arm must not go on moving meanwhile.
    if (sequencer_) sequencer_->program_closing();
    // A running measurement is stopped, then the window hides while the plugin finishes its queued
    // writing before the event loop is ended.
    if (measurement_) measurement_->do_stop_measure();
    root_->hide();
    // The spectra a run has queued are written before the program ends.
    if (sequencer_) sequencer_->finish_writing();
    options_.quit();
}

void App::update_log_label(const std::string& text, const std::string& color) {
    if (status_line_) status_line_->update_log_label(text, color);
}

void App::set_window_on_screen(QWidget* window) {
    if (!window) return;
    // Over a small main window a large child would reach above the screen, its buttons out of
    // reach: it is made to fit the screen's available area, title bar included, and kept inside.
    place_child_window(*root_, *window);
}

void App::update_add_file() {
    InstallationSettingsFile values;
    values.czy_service_version = state_.czy_service_version;
    values.czy_wifi_version = state_.czy_wifi_version;
    values.czy_LID_addon = state_.czy_LID_addon;
    values.czy_DMX_addon = state_.czy_DMX_addon;
    values.czy_dark_old_method = state_.czy_dark_old_method;
    // The flags go back to the add file and the driver's current host to the IP file, so an
    // adopted address survives a restart.
    write_add_and_ip_files(paths_, values, spectrometr_->host());
}

void App::adopt_host(const std::string& host) {
    // The host is set on the driver before update_add_file, which writes the driver's host, so the
    // new value is what gets stored.
    spectrometr_->set_host(host);
    update_add_file();
    options_bar_->show_host(QString::fromStdString(host));
}

void App::set_ip() {
    if (!options_bar_->ip_entry) return;
    const std::string text = options_bar_->ip_entry->text().toStdString();
    // Text that is not an IP literal changes nothing: the entry is reset to the driver's current
    // host.
    if (!is_ip_literal(text)) {
        options_bar_->show_host(QString::fromStdString(spectrometr_->host()));
        return;
    }
    adopt_host(text);
    // Keeps the Wi-Fi window's own copy of the address in step.
    if (wifi_window.set_ip) wifi_window.set_ip(text);
}

void App::open_file_window() { mode_button(mode::file); }
void App::open_measure_window() { mode_button(mode::measure); }
void App::open_custom_window() { mode_button(mode::custom); }

void App::mode_button(const std::string& pressed) {
    // The plan depends on the current mode, the live flag and the pressed button; stop_live_view
    // sets the mode to none, but the plan's new mode is written last.
    const ModeButtonPlan plan = mode_button_plan(state_.co_robimy, state_.czy_live, pressed);
    if (plan.stop_live) stop_live_view();
    mode_column_->remove_panels();
    if (plan.hide_overlays) hide_chart_overlays();
    mode_column_->place(plan.place);
    state_.co_robimy = plan.new_mode;
}

void App::stop_live_view() {
    state_.czy_live = false;
    spectrometr_->stop_live();
    // What stays on the screen is what "Save" writes.
    if (measurement_) measurement_->keep_last_live();
    {
        // The box is unchecked with its signals blocked, so no handler connected to its state
        // runs.
        const QSignalBlocker quiet(options_bar_->check_live);
        options_bar_->check_live->setChecked(false);
    }
    top_bar_->button_connect->setEnabled(true);
    mode_column_->remove_panels();
    state_.co_robimy = mode::none;
}

void App::change_type_measurement() {
    MeasurePanel* panel = mode_column_->frame7_left_measure;
    // The sub-panel and all three chart lines are cleared before the new choice places its own
    // panel.
    panel->show_sub_panel(MeasureSubPanel::None);
    chart_area_->hide_line_3();
    chart_area_->hide_line_2();
    chart_area_->hide_line_1();
    const MeasureChoice choice = measure_choice(panel->type_measurement_spinbox->currentText().toStdString());
    state_.wybrany_typ_pomiaru = choice.wybrany_typ_pomiaru;
    panel->show_sub_panel(choice.panel);
}

void App::change_type_measurement_custom() {
    CustomPanel* panel = mode_column_->frame7_left_custom;
    const CustomChoice choice = custom_choice(panel->type_measurement_spinbox_custom->currentText().toStdString());
    panel->show_sub_panel(choice.panel);
    state_.wybrany_typ_pomiaru_custom = choice.wybrany_typ_pomiaru_custom;
    // Leaving stability hides its chart overlay; the head overlays are hidden only when the plugin
    // exists.
    if (choice.hide_stability_overlay) hide_frame_stability();
    if (choice.hide_head_overlays && sequencer_) {
        sequencer_->hide_frame_channel_dmx_measure();
        sequencer_->hide_frame_channel_dmx();
    }
}

void App::lock_mode_combos() {
    // Called after every tick pass, so it must also cope with a missing column.
    if (!mode_column_) return;
    // A combo turned while its panel's run runs would take the run's panel, its STOP and its
    // table off the screen while the run goes on unseen.
    if (CustomPanel* p = mode_column_->frame7_left_custom; p && p->type_measurement_spinbox_custom)
        p->type_measurement_spinbox_custom->setEnabled(!custom_panel_runs(state_));
    if (MeasurePanel* p = mode_column_->frame7_left_measure; p && p->type_measurement_spinbox)
        p->type_measurement_spinbox->setEnabled(!measure_panel_runs(state_));
}

void App::hide_chart_overlays() {
    hide_frame_stability();
    if (sequencer_) {
        sequencer_->hide_frame_channel_dmx_measure();
        sequencer_->hide_frame_channel_dmx();
    }
}

void App::show_frame_stability() { chart_area_->show_overlay(frame_measure_3_); }
void App::hide_frame_stability() { chart_area_->hide_overlay(frame_measure_3_); }

void App::connect_spectrometr() { connection_->connect_spectrometr(); }
void App::try_connect_spectrometr() { connection_->try_connect_spectrometr(); }

DrawResult App::rysuj_channel_2(const std::vector<double>& xx, const std::vector<double>& yy, bool czy_fill,
                                bool czy_all, bool czy_table, bool colour, bool amounts) {
    // The drawing itself lives in SpectrumDrawing; App only forwards, so controllers can reach it
    // through App.
    return drawing_->rysuj_channel_2(xx, yy, czy_fill, czy_all, czy_table, colour, amounts);
}

DrawResult App::rysuj_channel_1(const std::vector<double>& xx, const std::vector<double>& yy, bool colour,
                                bool amounts) {
    return drawing_->rysuj_channel_1(xx, yy, colour, amounts);
}

void App::rysuj_channel_both(const std::vector<double>& xx1, const std::vector<double>& yy1,
                             const std::vector<double>& xx2, const std::vector<double>& yy2) {
    drawing_->rysuj_channel_both(xx1, yy1, xx2, yy2);
}

TouchNavigation* App::_enable_touch_nav(fui::Figure* figure, std::string& mode, bool stability_chart, double min_span_x,
                                        double min_span_y) {
    // A null figure gives no navigation and a null result.
    if (!figure) return nullptr;
    return new TouchNavigation(figure, mode, stability_chart, images_, fui::dark::accent, min_span_x, min_span_y);
}

void App::show__info(const QString& info, bool buttony) {
    // Before the calibration controller exists, the message is dropped.
    if (calibration_) calibration_->show__info(info, buttony);
}

void App::on_off_wifi() {
    const device::DriverStatus s = spectrometr_->status();
    // The window is created once and only shown again later; the hooks hold a QPointer, so they
    // return nothing and set nothing once the window is destroyed.
    if (!window_wifi_) {
        window_wifi_ = new WifiConfigurator({}, root_.get());
        window_wifi_->ip = s.host;
        state_.czy_wifi_window_created = true;
        QPointer<WifiConfigurator> w = window_wifi_;
        wifi_window.take_new_address = [w]() -> std::optional<std::string> {
            // Each address is handed over once: the flag is cleared as it is taken.
            if (!w || !w->nowe_ip) return std::nullopt;
            w->nowe_ip = false;
            return w->ip;
        };
        wifi_window.set_ip = [w](const std::string& host) {
            if (w) w->ip = host;
        };
    }
    wifi_follow_link(s.czy_connected, s.czy_cnnected_by_wifi);
    window_wifi_->show();
    window_wifi_->raise();
}

void App::wifi_follow_link(bool connected, bool wifi_link) {
    if (!window_wifi_) return;
    // The window gets a driver link only over USB; connected over Wi-Fi, usb is false and any link
    // it held is dropped.
    const bool usb = connected && !wifi_link;
    if (usb && !window_wifi_->ser) {
        window_wifi_->ser = device::wifi::driver_link(*spectrometr_);
    } else if (!usb && window_wifi_->ser) {
        window_wifi_->ser = nullptr;
    }
    window_wifi_->_set_connected_state(usb);
}

bool App::try_start_procedure(Procedure p) {
    // A procedure that is in the way is named in an orange status line, and false tells the caller
    // not to start.
    if (const auto other = procedure_in_the_way(state_, p)) {
        update_log_label(refusal_text(*other), "orange");
        return false;
    }
    return true;
}

void App::request_immediate_pass() {
    // Before wire_tick has run there is no tick, and the request does nothing.
    if (tick_) tick_->immediate_pass();
}

LidVisualiserWindow* App::create_window_ies_raport(const fs::path& dict_path) {
    // Created at most once, and only when the plugin is present; without it the caller receives a
    // null pointer.
    if (!window_ies_raport_ && options_.plugins.lid_visualiser)
        window_ies_raport_ = options_.plugins.lid_visualiser(dict_path, root_.get());
    return window_ies_raport_.get();
}

ColorReportWindow* App::create_measure_raport(const fs::path& dict_path) {
    if (!measure_raport_ && options_.plugins.color_report)
        measure_raport_ = options_.plugins.color_report(dict_path, root_.get());
    return measure_raport_.get();
}

}  // namespace q58::app::ui
