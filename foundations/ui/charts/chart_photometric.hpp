#pragma once
// Photometric and colour charts shared by the windows: the CRI bar chart, the beam-divergence
// cone chart, the photometric solid in 3-D and the spectrum strip image.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "foundations/ui/charts/chart_figure.hpp"

namespace q58::foundations::ui {

// Bar chart of R1..R14 as a figure (exactly 14 values, else std::invalid_argument).
std::unique_ptr<Figure> cri_bars_figure(const std::vector<double>& cri_values);

// Writes the CRI bar chart as a 1400 × 500 PNG. Other counts than 14 throw
// std::invalid_argument before anything is written; a failed write throws std::runtime_error.
void plot_cri_bars(const std::vector<double>& cri_values, const QString& path_to_save = "CRI.png");

// Beam-divergence cone: spot diameters `heights` against `distances` (m), one text of `row1`
// per distance, the field angle `kat` in the caption. When `main_path` is not empty the chart
// is also written as main_path + "rozbierz.png" (main_path ends with a separator).
std::unique_ptr<Figure> plot_cone_image(const std::vector<double>& distances, const std::vector<double>& heights,
                                        const std::vector<std::string>& row1, const std::string& main_path,
                                        double y_lim = -1, double kat = 1);

// Photometric solid: intensities[g][c] in cd at gamma_angles[g] (from the downward vertical)
// and C_angles[c], drawn as a 3-D surface coloured by height.
std::unique_ptr<Figure> plot_photometric_solid(const std::vector<double>& C_angles,
                                               const std::vector<double>& gamma_angles,
                                               const std::vector<std::vector<double>>& intensities);

// Writes the spectrum strip image: 401 columns (380..780 nm) × 200 rows, 8 bits per channel.
// Returns false (and logs) when the file cannot be written.
bool write_spectrum_strip_png(const QString& path = "new_bg.png");

}  // namespace q58::foundations::ui
