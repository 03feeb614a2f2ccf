/*
 * Fills a LidServices from the main application: pointers into the app state's fields, callbacks
 * that forward to the app, and, when a spectrometer driver exists, a point measurement over it
 * that draws each reading on the main chart. The lambdas hold the app by reference, so the app
 * must outlive the services.
 */
#include "sequencer/ui/lid_app_services.hpp"

#include <QPointer>

#include "app/procedures.hpp"
#include "app/ui/app.hpp"
#include "app/ui/main_window.hpp"
#include "foundations/ui/safe_gui_call.hpp"
#include "sequencer/point_measurement.hpp"

namespace q58::sequencer::ui {

LidServices lid_services(app::ui::App& app) {
    LidServices s;
    auto& state = app.state();
    s.main_window = app.root();
    s.files_dir = app.files_dir();
    // The panel writes through these pointers, so its changes land in the shared app state.
    s.zmiana_stanu = &state.zmiana_stanu;
    s.N_do_usredniana = &state.N_do_usredniana;
    s.czy_pomiar_bryly = &state.czy_pomiar_bryly;
    s.sciezka_to_save_LID = &state.sciezka_to_save_LID;
    s.sciezka_do_dokumentow = &state.sciezka_do_dokumentow;
    s.setting_path_file = state.path_do_lid_path;
    s.update_log_label = [&app](const std::string& text, const std::string& colour) {
        app.update_log_label(text, colour);
    };
    s.may_start = [&app] { return app.try_start_procedure(app::Procedure::GoniometerLid); };
    // Without a driver, own_spectrometer stays empty.
    if (device::spectrometr_new* driver = app.spectrometr()) {
        auto measurement = std::make_shared<DriverPointMeasurement>(*driver);
        // Each reading is drawn as the main chart's current curve, on the GUI thread, without
        // the results table; a reading too weak for a colour leaves the colour views empty.
        measurement->on_spectrum = [&app, driver, root = QPointer<QWidget>(app.root())](
                                       const std::vector<double>& w, const std::vector<double>& v, bool colour) {
            // The channel is read where the reading arrives, before the drawing is queued for the
            // GUI thread.
            const bool one = driver->kanal() == device::Channel::One;
            // The wavelengths and values are copied into the queued call, so it does not depend on
            // the caller's vectors.
            foundations::ui::safe_gui_call(root, [&app, one, w, v, colour] {
                if (one) {
                    app.rysuj_channel_1(w, v, colour);
                } else {
                    app.rysuj_channel_2(w, v, false, true, false, colour);
                }
            });
        };
        s.own_spectrometer = std::move(measurement);
    }
    s.load_ies_file = [&app] { app.load_ies_file(); };
    s.load_ies_file_path = [&app](const std::string& path) { app.load_ies_file_path(path); };
    s.show_solid_results_window_show = [&app] { app.show_solid_results_window_show(); };
    return s;
}

}  // namespace q58::sequencer::ui
