#include "sequencer/ui/sequencer_plugin.hpp"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include "app/procedures.hpp"
#include "app/ui/app.hpp"
#include "app/ui/chart_area.hpp"
#include "app/ui/main_window.hpp"
#include "foundations/storage/installation_settings.hpp"
#include "foundations/ui/appearance.hpp"
#include "sequencer/dmx_head_driver.hpp"
#include "sequencer/point_measurement.hpp"
#include "sequencer/ui/dmx_channel_editor.hpp"
#include "sequencer/ui/dmx_fixture_controls.hpp"
#include "sequencer/ui/lid_app_services.hpp"
#include "sequencer/ui/lid_panel.hpp"
#include "sequencer/ui/moving_head_panel.hpp"

namespace q58::sequencer::ui {

namespace {

// The information window: 400 x 200, centred on the main window, the text in 16 points and no
// buttons (closed with the window's own close control). Window-modal but not waited for: the
// handler that opens it returns at once.
// The information window of a head run; it takes the place of one still shown.
void show_information(QWidget* main_window, const QString& text, QPointer<QDialog>& shown) {
    if (shown) delete shown.data();
    auto* dialog = new QDialog(main_window);
    shown = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle("  Information");
    dialog->setFixedSize(400, 200);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(text, dialog);
    label->setFont(foundations::ui::ui_font("Arial", 16));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    if (main_window) {
        const QSize size = main_window->size().expandedTo(QSize(1024, 600));
        const QPoint centre = main_window->mapToGlobal(QPoint(size.width() / 2, size.height() / 2));
        dialog->move(centre - QPoint(200, 100));
    }
    dialog->open();
}

class SequencerWindows : public app::ui::SequencerPlugin {
public:
    explicit SequencerWindows(app::ui::App& app) : app_(app) {
        DmxDriverOptions o;
        o.files_dir = app.files_dir();
        // The FT-X adapter is used only when its serial number is the installation's one.
        foundations::InstallationSettings settings;
        try {
            settings = foundations::installation_settings();
        } catch (const foundations::SettingsError& e) {
            spdlog::warn("{}; no FT-X USB-DMX adapter is configured", e.what());
        }
        o.ftx_serial = configured_ftx_serial(settings);
        glowa_ = std::make_unique<ruchoma_glowa>(o);
    }

    QWidget* build_lid_panel(QWidget* parent) override {
        lid_panel_ = new LidPanel(lid_services(app_), parent);
        // STOP on the goniometer window ends a moving-head run as well.
        QObject::connect(lid_panel_, &LidPanel::goniometerStopPressed, lid_panel_, [this] {
            const auto& state = app_.state();
            if (panel_ && (state.kalibracja_dmx || state.pomiar_dmx)) panel_->run_control().do_stop_dmx();
        });
        return lid_panel_;
    }

    QWidget* build_moving_head_panel(QWidget* parent) override {
        MovingHeadPanel::Services s;
        s.main_window = app_.root();
        app::ui::ChartArea* chart = app_.chart_area();
        s.chart_area = chart ? chart->chart_cell : nullptr;
        s.images_dir = QString::fromStdString((app_.files_dir() / "Calibration_data" / "Images").string());
        if (chart) {
            s.show_overlay = [chart](QWidget* w) { chart->show_overlay(w); };
            s.hide_overlay = [chart](QWidget* w) { chart->hide_overlay(w); };
        }
        s.spectrometer_connected = [this] { return app_.spectrometr() && app_.spectrometr()->czy_connected(); };
        s.reconnect_spectrometer = [this] { reconect_spectrometr(); };
        s.may_start = [this](HeadRun run) {
            return app_.try_start_procedure(run == HeadRun::Calibration ? app::Procedure::HeadCalibration
                                                                        : app::Procedure::HeadMeasurement);
        };
        s.show_info = [this](const QString& text) { show_information(app_.root(), text, information_); };
        s.request_immediate_tick = [this] { app_.request_immediate_pass(); };
        s.status_line = [this](const std::string& text, const std::string& colour) {
            app_.update_log_label(text, colour);
        };
        s.load_ies_file = [this] { app_.load_ies_file(); };
        s.show_solid_results_window_show = [this] { app_.show_solid_results_window_show(); };
        s.averaging_number = [this] { return app_.state().N_do_usredniana; };
        s.load_ies_file_path = [this](const std::string& path) {
            if (auto* w = app_.create_window_ies_raport(app_.state().sciezka_do_dokumentow_dmx)) w->load_ies(path);
        };
        // The operator's STOP of a head run stops the goniometer's arm too.
        s.on_operator_stop = [this] {
            if (lid_panel_) lid_panel_->stop_arm();
        };
        s.auto_exposure = [this](int time_max_us) {
            if (device::spectrometr_new* driver = app_.spectrometr()) driver->measure_2_auto_short(time_max_us);
        };
        if (device::spectrometr_new* driver = app_.spectrometr())
            s.point_measurement = std::make_shared<DriverPointMeasurement>(*driver);
        s.draw_spectrum = [this](const std::vector<double>& values, bool fill, bool all_views) {
            std::vector<double> nm(values.size());
            for (std::size_t i = 0; i < nm.size(); ++i) nm[i] = 380.0 + static_cast<double>(i);
            device::spectrometr_new* driver = app_.spectrometr();
            if (driver && driver->kanal() == device::Channel::One)
                app_.rysuj_channel_1(nm, values);
            else
                app_.rysuj_channel_2(nm, values, fill, all_views, true);
        };
        // The runs take only the answer of their latest measurement: one given up is dropped.
        s.cancel_point_measurement = [pm = s.point_measurement] {
            if (pm) pm->cancel_wait();
        };
        panel_ = new MovingHeadPanel(*glowa_, app_.state(), s, parent);
        return panel_;
    }

    bool goniometer_window_exists() const override { return lid_panel_ && lid_panel_->goniometer_window_exists(); }
    bool head_driver_exists() const override { return glowa_ != nullptr; }

    void goniometer_lid_block() override {
        if (lid_panel_ && !closing_) lid_panel_->goniometer_lid_block();
    }
    void head_calibration_block() override {
        if (panel_ && !closing_) panel_->run_control().calibration_block();
    }
    void head_measurement_block() override {
        if (panel_ && !closing_) panel_->run_control().measurement_block();
    }

    void hide_frame_channel_dmx_measure() override {
        if (panel_) panel_->hide_frame_channel_dmx_measure();
    }
    void hide_frame_channel_dmx() override {
        if (panel_) panel_->hide_frame_channel_dmx();
    }
    void program_closing() override {
        // The runs stop where they are: a moving head is not sent back to its start, and the
        // goniometer's arm stops at once.
        closing_ = true;
        if (lid_panel_) lid_panel_->stop_for_program_end();
    }
    void finish_writing() override {
        if (lid_panel_) lid_panel_->run().wait_for_spectrum_files();
    }

    ~SequencerWindows() override {
        // The panel uses the driver: it goes first, then the sender thread ends with the driver.
        delete panel_.data();
        if (glowa_) glowa_->stop_and_disconnect();
        // The LID panel's point measurements use the spectrometer driver, which outlives this.
        delete lid_panel_.data();
    }

private:
    // Closes the spectrometer's link and connects again; waits for the outcome.
    void reconect_spectrometr() {
        device::spectrometr_new* s = app_.spectrometr();
        if (!s) return;
        s->disconnect();
        s->set_czy_connected(false);
        s->connect();
    }

    app::ui::App& app_;
    std::unique_ptr<ruchoma_glowa> glowa_;
    QPointer<MovingHeadPanel> panel_;
    QPointer<LidPanel> lid_panel_;
    QPointer<QDialog> information_;  // the head runs' information window, while shown
    bool closing_ = false;           // the program is ending: no run takes another step
};

}  // namespace

app::ui::SequencerFactory sequencer_factory() {
    return [](app::ui::App& app) -> std::unique_ptr<app::ui::SequencerPlugin> {
        return std::make_unique<SequencerWindows>(app);
    };
}

}  // namespace q58::sequencer::ui
