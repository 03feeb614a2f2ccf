#include "app/ui/startup.hpp"

#include <QGuiApplication>
#include <QMessageBox>
#include <filesystem>
#include <iostream>

#include "app/ui/app.hpp"
#include "foundations/net/mail.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/platform/error_hooks.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/charts/chart_photometric.hpp"
#include "foundations/ui/gui_application.hpp"
#include "foundations/ui/termination_signals.hpp"

namespace q58::app::ui {

namespace fnd = q58::foundations;
namespace fs = std::filesystem;

namespace {

void show_startup_failure(const std::string& text) {
    std::cerr << "Q58 Spectrometer cannot start: " << text << std::endl;
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal")
        QMessageBox::critical(nullptr, "Q58 Spectrometer", QString::fromStdString(text));
}

}  // namespace

void close_on_termination_signals(App& application) {
    fnd::ui::handle_termination_signals(&application, [&application](int) { application.close_app(); });
}

int run_main(int argc, char** argv, const AppPlugins& plugins) {
    fnd::ui::GuiApplication app(argc, argv);
    app.setApplicationName("Q58 Spectrometer");
    fnd::DataFolder main_folder;
    try {
        fnd::add_preparation_step(fnd::create_mail_files);
        // The colorimetry widgets find their images under the main data folder.
        fnd::get_local_dir(fnd::kMainAppName);
        // The visualiser and the colorimetric report share their folder; it is prepared once.
        fnd::prepare_data_folder(fnd::kVisualiserAppName, false);
        main_folder = fnd::prepare_data_folder(fnd::kMainAppName, true);
    } catch (const std::exception& e) {
        if (!fnd::active_log_dir().empty()) fnd::report_main_thread_exception(std::current_exception());
        show_startup_failure(e.what());
        return 1;
    }

    // The spectrum strip image in the main data folder (never the folder the program was started
    // in), rewritten at every start; a failure is logged.
    fnd::ui::write_spectrum_strip_png(
        QString::fromStdString((fs::path(main_folder.LOCAL_DIR) / "new_bg.png").string()));

    try {
        fnd::ui::apply_dark_appearance(app);
        AppOptions options;
        options.local_dir = main_folder.LOCAL_DIR;
        options.plugins = plugins;
        App application(std::move(options));
        QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
        close_on_termination_signals(application);
        const int status = app.exec();
        // A start that could not build its window is a failed run, whatever ended the loop.
        return application.build_failed() ? 1 : status;
    } catch (...) {
        fnd::report_main_thread_exception(std::current_exception());
        return 1;
    }
}

}  // namespace q58::app::ui
