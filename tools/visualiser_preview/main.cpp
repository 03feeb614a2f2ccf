// Usage: q58_visualiser_preview <output folder> [file.ies [lower.ies upper.ies]]
// Builds the visualiser window on a temporary copy of the installation tree, with the report
// services registered as the program registers them, loads the file
// when one is given (printing the time from the load request to the last view drawn), loads
// and merges the two half-space files on the 360 LID tab when they are given, and writes the
// window with each tab selected as <output folder>/tab_<n>.png: the pixels the window system holds
// after the tabs were shown in turn, as a screen shows them.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <iostream>

#include "foundations/platform/data_folders.hpp"
#include "foundations/ui/appearance.hpp"
#include "foundations/ui/window_pixels.hpp"
#include "reports/ui/lid_report_service.hpp"
#include "visualiser/ui/app_raprot.hpp"
#include "visualiser/ui/lid360_tab.hpp"
#include "visualiser/ui/lid_loader.hpp"
#include "visualiser/ui/report_hooks.hpp"

namespace vui = q58::visualiser::ui;

namespace {

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: q58_visualiser_preview <output folder> [file.ies]\n";
        return 2;
    }
    q58::foundations::ui::apply_dark_appearance(app);
    // As the program's main does: the Settings tab and the report buttons need them.
    vui::set_report_services(q58::reports::ui::lid_report_services());
    QTemporaryDir temp;
    const std::filesystem::path files = temp.path().toStdString() + "/files";
    std::filesystem::copy(q58::foundations::source_files_dir(), files, std::filesystem::copy_options::recursive);
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(".");

    vui::app_raprot window(temp.path().toStdString(), nullptr, files);
    window.show();
    wait(1200);
    if (argc > 2) {
        bool ok = false;
        QEventLoop loop;
        QObject::connect(window.loader(), &vui::LidLoader::finished, &loop, [&](bool result) {
            ok = result;
            loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        window.load_ies(QString::fromLocal8Bit(argv[2]));
        if (window.loader()->running()) loop.exec();
        std::cout << "load " << (ok ? "succeeded" : "failed") << " in " << clock.elapsed() << " ms\n";
        if (!ok) std::cout << window.loader()->last_error().toStdString() << "\n";
        wait(300);
    }
    if (argc > 4) {
        vui::Lid360Tab& tab = *window.lid360_tab;
        for (auto [half_space, arg] : {std::pair{180, argv[3]}, std::pair{360, argv[4]}}) {
            QEventLoop loop;
            bool ok = false;
            auto done = QObject::connect(&tab, &vui::Lid360Tab::half_space_loaded, &loop, [&](int, bool result) {
                ok = result;
                loop.quit();
            });
            tab.load_half_space_file(half_space, QString::fromLocal8Bit(arg));
            loop.exec();
            QObject::disconnect(done);
            std::cout << "half-space " << half_space << " load " << (ok ? "succeeded" : "failed") << "\n";
        }
        tab.do_360_lid_form_two_spaes();
        wait(300);
    }
    for (int i = 0; i < window.tabview_all->count(); ++i) {
        window.tabview_all->setCurrentIndex(i);
        wait(150);
        const QString name = out.filePath(QStringLiteral("tab_%1.png").arg(i + 1));
        if (!q58::foundations::ui::window_as_shown(window).save(name)) std::cerr << "cannot write " << name.toStdString() << "\n";
    }
    return 0;
}
