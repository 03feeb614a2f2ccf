#pragma once
// The moving-head measurement overlay over the main window's chart: a polar and a cartesian
// LID plot, three flux labels and the runs' information box.
#include <QFrame>
#include <QString>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTextEdit;

namespace q58::foundations::ui {
class Figure;
}

namespace q58::sequencer::ui {

class HeadMeasurementOverlay : public QFrame {
    Q_OBJECT
public:
    // `images_dir` holds "left-arrow.png"; `tryb_zoom` is the field the cartesian plot's
    // navigation sets ("zoom" after a zoom or a pan, "fit all" after fit-all).
    HeadMeasurementOverlay(const QString& images_dir, std::string& tryb_zoom, QWidget* parent = nullptr);

    QPushButton* back_button = nullptr;  // hides the overlay
    foundations::ui::Figure* ax_polar_m = nullptr;
    foundations::ui::Figure* ax_cart_m = nullptr;
    QLabel* name_lm_m = nullptr;
    QLabel* name_lm_beam_m = nullptr;
    QLabel* name_lm_field_m = nullptr;
    QTextEdit* text_box_dmx = nullptr;

    // One line of the information box: style 1 "### " white, 2 "/// " yellow, else "*** " green.
    void add_info_dmx(const QString& info, int style = 1);
    // Both plots emptied to their grids and redrawn.
    void clear_plots();
    // The cartesian plot's fit-all: -90..90 at least.
    void fit_all();

private:
    void draw_polar_grid();
    void style_cartesian();
    std::string& tryb_zoom_;
};

}  // namespace q58::sequencer::ui
