// Opens the results table with its controller in an 800 x 650 window titled
// "Colorimetry Results", column 1 showing x, y and CCT. With a file name, it saves a picture
// of the window there and quits.
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "colorimetry/ui/results_table_controller.hpp"
#include "foundations/ui/appearance.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    q58::foundations::ui::apply_dark_appearance(app);
    QWidget window;
    window.setWindowTitle("Colorimetry Results");
    window.resize(800, 650);
    auto* layout = new QVBoxLayout(&window);
    q58::colorimetry::ui::ResultsTableModel model;
    auto* view = new q58::colorimetry::ui::ResultsTableView(&window);
    layout->addWidget(view);
    q58::colorimetry::ui::ResultsTableController controller(model, view, &window);
    model.update_column(1, {{"x", std::string("0.312")}, {"y", std::string("0.329")}, {"CCT", std::string("6500")}});
    view->render(model);
    window.show();
    if (argc > 1) {
        const QString out = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(0, &window, [&window, out] {
            window.grab().save(out);
            QApplication::quit();
        });
    }
    return app.exec();
}
