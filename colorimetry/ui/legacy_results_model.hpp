#pragma once
// The compact three-column results panel's rows without widgets: the 30 parameters, their
// display order and colours, moving the selected one, the layout file "results_config.xml",
// and the value texts of a Colorimetry record.
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "colorimetry/colorimetry_record.hpp"

namespace q58::colorimetry::ui {

inline constexpr int kLegacyRows = 30;

class LegacyResultsModel {
public:
    LegacyResultsModel();

    // Reads the layout file when it exists (else the defaults stay); throws std::runtime_error
    // on a file that cannot be parsed or a parameter without an integer order.
    void load(const QString& path);
    // Writes the layout file: declaration, <results>, one tab-indented line per parameter.
    void save(const QString& path) const;
    static std::string xml_text(const LegacyResultsModel& m);

    // false when nothing is selected (the console says "Choose object first").
    bool move_up();
    bool move_down();
    void select(int parameter) { selected_ = parameter; }
    std::optional<int> selected() const { return selected_; }

    // The 30 value texts of a record, in list order.
    static std::array<std::string, kLegacyRows> values(const Colorimetry& record);
    // Rounded half to even to `decimals`, in its shortest form (0.125 at 2 decimals: "0.12").
    static std::string rounded_text(double v, int decimals);

    std::array<std::string, kLegacyRows> names;
    std::array<int, kLegacyRows> order{};
    std::array<std::string, kLegacyRows> fg_colors, bg_colors, text_colors;

private:
    bool move(int step);
    std::optional<int> selected_;
};

}  // namespace q58::colorimetry::ui
