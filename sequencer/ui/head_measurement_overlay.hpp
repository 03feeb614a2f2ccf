#pragma once
// The moving-head measurement overlay over the main window's chart: a polar and a cartesian
// LID plot, three flux labels and the runs' information box.
#include <QFrame>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QCPCurve;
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

    // A measured plane's two curves begin, width 1 in `colour`; with a label both enter the
    // plots' legends (upper right).
    void begin_plane_curves(const QString& colour, const QString& label);
    // The current plane's curves take these points (γ in degrees, negative for planes drawn to
    // the left; intensity in cd). The cartesian plot rescales its vertical axis, and its
    // horizontal one too after fit-all; the polar plot shows every plane relative to the
    // largest intensity drawn.
    void update_plane_curves(const std::vector<double>& gamma, const std::vector<double>& intensity);

private:
    struct PlaneCurves {
        QCPCurve* polar = nullptr;
        QCPCurve* cart = nullptr;
        std::vector<double> gamma, intensity;
    };
    void draw_polar_grid();
    void style_cartesian();
    void draw_polar_planes();
    std::string& tryb_zoom_;
    std::vector<PlaneCurves> plane_curves_;
};

}  // namespace q58::sequencer::ui
