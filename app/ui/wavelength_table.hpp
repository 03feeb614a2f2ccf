#pragma once
// The wavelength table region (`FRAME_4`): the title "Results" over a one-row table of the
// current spectrum's values by wavelength (`distribution_tree`), scrolled sideways.
#include <QFrame>
#include <QTableWidget>
#include <string>
#include <vector>

namespace q58::app::ui {

class WavelengthTable : public QFrame {
    Q_OBJECT
public:
    explicit WavelengthTable(QWidget* parent);

    QTableWidget* distribution_tree = nullptr;

    // Replaces the table: the first column "  Wavelength [nm]" reading "Value [ ] :", then one
    // column per wavelength headed by its whole number of nm, holding its text.
    void show_values(const std::vector<int>& wavelengths, const std::vector<std::string>& texts);
};

}  // namespace q58::app::ui
