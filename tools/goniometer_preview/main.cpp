// Renders the goniometer window offscreen against the emulated controller, one PNG per view,
// to compare with what the operator should see.
// Usage: q58_goniometer_preview <output folder> [files folder]
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>
#include <memory>

#include "controller.hpp"
#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "goniometer/ui/goniometer_window.hpp"
#include "goniometer/ui/goniometer_keypad.hpp"
#include "goniometer/ui/goniometer_progress_window.hpp"
#include "goniometer/ui/service_login_window.hpp"
#include "transports.hpp"

namespace {

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget* w, const QDir& out, const QString& name) {
    const bool ok = w->grab().save(out.filePath(name));
    std::cout << (ok ? "wrote " : "cannot write ") << out.filePath(name).toStdString() << "\n";
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    q58::foundations::ui::apply_dark_appearance(app);
    if (argc < 2) {
        std::cerr << "usage: q58_goniometer_preview <output folder> [files folder]\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    const QString installation = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                          : QString::fromStdString(q58::foundations::source_files_dir().string());

    // A files folder of its own, so the preview's log lines stay out of any real one.
    QTemporaryDir files;
    QDir().mkpath(files.filePath(QStringLiteral("libs/gonio")));
    for (const char* f : {"libs/gonio/gonio_app.png", "libs/gonio/wifi.png", "libs/gonio/goniometer_settings.json"}) {
        QFile::copy(installation + "/" + f, files.filePath(QString::fromLatin1(f)));
    }

    namespace emu = q58::goniometer_emulator;
    emu::ControllerOptions options;
    options.position = {12.5, -47.25, -30.0};
    auto controller = std::make_shared<emu::GoniometerController>(options);
    auto bridge = std::make_shared<emu::InProcessBridge>(controller);
    auto ports = std::make_shared<emu::EmulatorPorts>();
    ports->add(bridge);

    // A plan with two tasks due, for the due-services panel.
    QFile plan(files.filePath(QStringLiteral("service_plan.json")));
    if (plan.open(QIODevice::WriteOnly)) {
        const QDate today = QDate::currentDate();
        plan.write(QStringLiteral("{\"fan_cleaning\": {\"last_date\": \"%1\"}, \"visual_inspection\": "
                                  "{\"last_date\": \"%2\"}, \"gearbox_inspection\": {\"last_date\": \"%3\"}}")
                       .arg(today.addDays(-93).toString(Qt::ISODate), today.addDays(-360).toString(Qt::ISODate),
                            today.addDays(-340).toString(Qt::ISODate))
                       .toUtf8());
        plan.close();
    }

    q58::goniometer::ui::WindowServices services;
    services.driver.ports = ports;
    services.driver.open_link = [bridge](const std::string& device, const q58::goniometer::LinkSettings& s) {
        return bridge->open_link(device, s.timeout);
    };
    services.internet_check = [] { return true; };
    q58::goniometer::ui::App_goniometr window(files.path() + "/", nullptr, services);
    window.show();
    wait(200);
    bool ok = save(&window, out, QStringLiteral("goniometer_due_services.png"));
    window.show_control();
    wait(2300);
    window.log_error("Preview of the goniometer window");
    ok &= save(&window, out, QStringLiteral("goniometer_control.png"));

    window.show_settings();
    window.do_bazowanie_3_goniometr();
    wait(300);
    ok &= save(&window, out, QStringLiteral("goniometer_settings.png"));
    window.stop_motor();

    window.show_control();
    window.open_keyboard(window.custom_entries[1]);
    wait(100);
    ok &= save(window.keyboard, out, QStringLiteral("goniometer_keypad.png"));
    window.keyboard->close();

    window.otworz_okno_logowania();
    wait(100);
    if (window.login_window) ok &= save(window.login_window, out, QStringLiteral("goniometer_login.png"));
    window.show_service();
    for (int view = 1; view <= 3; ++view) {
        window.change_view_logs_plans(view);
        wait(100);
        const char* names[3] = {"goniometer_service_logs.png", "goniometer_service_plan.png",
                                "goniometer_service_security.png"};
        ok &= save(&window, out, QString::fromLatin1(names[view - 1]));
    }
    window.show_control();

    window.show_lid_custom_info();
    wait(100);
    if (window.custom_zero_dialog)
        ok &= save(window.custom_zero_dialog, out, QStringLiteral("goniometer_custom_zero.png"));
    window.close_lid_custom();

    q58::goniometer::ui::progress_window_gonio info(QStringLiteral("LOGS WAS COPIED TO USB!"),
                                                    QStringLiteral("/media/stick/LOGS/log_2024-03-09.txt"),
                                                    QStringLiteral("white"), QStringLiteral("white"), true, &window);
    wait(100);
    ok &= save(info.start_window, out, QStringLiteral("goniometer_info.png"));
    return ok ? 0 : 1;
}
