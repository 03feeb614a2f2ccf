// lid_panel_preview <out.png>: the LID panel with a few result rows, rendered offscreen.
#include <QApplication>
#include <QPixmap>

#include "sequencer/ui/lid_panel.hpp"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("lid_panel.png");
    std::string path = "/home/lab/Documents";
    q58::sequencer::ui::LidServices s;
    s.sciezka_to_save_LID = &path;
    q58::sequencer::ui::LidPanel panel(s);
    panel.resize(320, 1150);
    panel.add_result_row("180", "-90.0", "0.0", true);
    panel.add_result_row("180", "-89.0", "17.45", false);
    panel.add_result_row("180", "-88.0", "34.9", true);
    panel.show();
    app.processEvents();
    return panel.grab().save(out) ? 0 : 1;
}
