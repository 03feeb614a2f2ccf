#pragma once
// The stability-in-time run's widgets: its sub-panel of the Custom mode
// (`frame_measurement_stability`) and its chart overlay over the spectrum chart
// (`frame_measure_3`).
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::app::ui {

class InstallationImages;

class StabilityPanel : public QFrame {
    Q_OBJECT
public:
    StabilityPanel(QWidget* parent, InstallationImages& images);

    QPushButton* button_show_chart = nullptr;  // the arrow of the header bar
    QLineEdit* entry_step_t = nullptr;         // "➤  Step t [min]: ", 0.5
    QLineEdit* entry_duration_t = nullptr;     // "➤  Duration [min]: ", 10
    QLineEdit* entry_n_average = nullptr;      // "➤  Measure Averaging of: ", 1
    QPushButton* button_start = nullptr;       // "START"
    QPushButton* button_save_csv = nullptr;    // "Save as CSV"
    QPushButton* button_save_png = nullptr;    // "Save as PNG"
};

class StabilityChartOverlay : public QFrame {
    Q_OBJECT
public:
    // `axis_label_color`: the theme's button colour.
    StabilityChartOverlay(QWidget* parent, InstallationImages& images, const QColor& axis_label_color);

    QPushButton* button_back = nullptr;
    foundations::ui::Figure* fig = nullptr;
    QComboBox* combo_data = nullptr;  // "-Data to draw-", "E", "x", "y", "CCT"
    QLabel* value_e_max = nullptr;
    QLabel* value_e_min = nullptr;
    QLabel* value_delta_e = nullptr;
    QLabel* value_e_avg = nullptr;
    QLabel* caption_max = nullptr;
    QLabel* caption_min = nullptr;
    QLabel* caption_delta = nullptr;
    QLabel* caption_avg = nullptr;
    QTextEdit* info_box = nullptr;  // "INFORMATION:"

    // A line of the information box in one of its styles: "important" (yellow), "info" (white),
    // "ok" (green).
    void add_info(const QString& text, const QString& style);
    // The four statistics captions of the drawn quantity.
    void set_captions(const QString& max, const QString& min, const QString& delta, const QString& avg);
};

}  // namespace q58::app::ui
