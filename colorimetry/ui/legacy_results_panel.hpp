#pragma once
// The compact results panel: 30 colorimetric parameters beside three value columns (target,
// follower and measured spectrum), a toolbar that moves the selected row up or down and saves
// the layout.
// No window places it; a host may put it in any frame.
#include <QImage>
#include <QWidget>
#include <array>

#include "colorimetry/ui/legacy_results_model.hpp"

class QGridLayout;
class QLabel;
class QRadioButton;
class QButtonGroup;

namespace q58::colorimetry::ui {

class Results : public QWidget {
    Q_OBJECT
public:
    // Loads `config_path` ("results_config.xml" in the working folder by default) and places
    // the rows; throws what the model's load throws.
    explicit Results(QWidget* parent = nullptr, QString config_path = QStringLiteral("results_config.xml"));

    void load();
    void save(bool printing = false);
    // Column 1, 2 or 3; any other writes "Choose column 1, 2 or 3" to the console.
    void update_labels(const Colorimetry& record, int column = 1);
    void radio_command(int parameter);
    void move_up();
    void move_down();
    void regrid();

    static QImage draw_move_up();
    static QImage draw_move_down();
    static QImage draw_save();
    static QImage draw_save2();
    static QImage fit_img(const QImage& image);

    const LegacyResultsModel& model() const { return model_; }
    QLabel* value_label(int parameter, int column) const { return values_[parameter][column - 1]; }
    QRadioButton* radio(int parameter) const { return radios_[parameter]; }
    QGridLayout* grid() const { return grid_; }

private:
    void colour_rows();

    QString config_path_;
    LegacyResultsModel model_;
    QGridLayout* grid_ = nullptr;
    QButtonGroup* group_ = nullptr;
    std::array<QRadioButton*, kLegacyRows> radios_{};
    std::array<std::array<QLabel*, 3>, kLegacyRows> values_{};
};

}  // namespace q58::colorimetry::ui
