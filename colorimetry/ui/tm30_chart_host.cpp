/*
 * Forwards each part of a TM-30-18 evaluation from the Tm30Host callbacks to the matching chart
 * widget of this host, skipping any widget pointer that is null. Fixed-size spectra are copied
 * into vectors for the spectrum chart, and the hue plot's integer indices are widened to optional
 * doubles. clear_results and save_tm30_images walk the same six pointers: the first blanks each
 * present chart, and the second writes each present chart to a PNG file.
 */
#include "colorimetry/ui/tm30_chart_host.hpp"

#include <QDir>

namespace q58::colorimetry::ui {

namespace {
// Copies a fixed-size spectrum into a vector, the form TM_30_18_SPD_Plot::update_plot takes.
// Passed as an engaged optional, it means that chart's built-in illuminant defaults are not used.
template <std::size_t N>
std::vector<double> to_vector(const std::array<double, N>& a) {
    return std::vector<double>(a.begin(), a.end());
}
}  // namespace

void Tm30ChartHost::update_spd_plot(const Tm30Spectrum& ref_spd, const Tm30Spectrum& test_spd,
                                    const Tm30Spectrum& wv_base) {
    if (spd_plot) spd_plot->update_plot(to_vector(ref_spd), to_vector(test_spd), to_vector(wv_base));
}

void Tm30ChartHost::update_sample_fidelity_plot(const Tm30SampleValues& fidelity_values,
                                                const Tm30SampleColors& test_colors) {
    if (sample_fidelity_plot) sample_fidelity_plot->update_plot(fidelity_values, test_colors);
}

void Tm30ChartHost::update_local_chroma_shift_plot(const Tm30BinValues& shift_values) {
    if (chroma_shift_plot) chroma_shift_plot->update_plot(shift_values);
}

void Tm30ChartHost::update_local_hue_shift_plot(const Tm30BinValues& shift_values) {
    if (hue_shift_plot) hue_shift_plot->update_plot(shift_values);
}

void Tm30ChartHost::update_local_fidelity_plot(const Tm30BinValues& fidelity_values) {
    if (local_fidelity_plot) local_fidelity_plot->update_plot(fidelity_values);
}

void Tm30ChartHost::update_hue_plot(std::optional<int> Rf, std::optional<int> Rg, double CCT, std::optional<double> Duv,
                                    const Tm30BinValues& path_x_test, const Tm30BinValues& path_y_test,
                                    const Tm30BinValues& path_x_ref, const Tm30BinValues& path_y_ref) {
    if (!hue_plot) return;
    // An empty Rf or Rg stays empty rather than becoming a number; a present 86 becomes 86.0.
    auto as_double = [](std::optional<int> v) { return v ? std::optional<double>(*v) : std::nullopt; };
    hue_plot->update_plot(as_double(Rf), as_double(Rg), CCT, Duv, path_x_test, path_y_test, path_x_ref, path_y_ref);
}

void Tm30ChartHost::clear_results() {
    const std::initializer_list<Tm30Chart*> charts{
        spd_plot, hue_plot, chroma_shift_plot, hue_shift_plot, local_fidelity_plot, sample_fidelity_plot};
    // configure_plot(true) removes each chart's data and redraws its bare axes.
    for (Tm30Chart* chart : charts)
        if (chart) chart->configure_plot(true);
}

void save_tm30_images(const Tm30ChartHost& host, const QString& folder) {
    const QDir dir(folder);
    const std::pair<Tm30Chart*, const char*> images[] = {
        {host.hue_plot, "TM_image.png"},
        {host.local_fidelity_plot, "Rf_image.png"},
        {host.hue_shift_plot, "HueShift_image.png"},
        {host.sample_fidelity_plot, "ColorSample_image.png"},
        {host.chroma_shift_plot, "ChromaShift_image.png"},
        {host.spd_plot, "Spectrum_image.png"},
    };
    // File names are joined to the folder with QDir::filePath. Absent widgets are skipped, so a
    // host with fewer charts writes fewer files.
    for (const auto& [chart, name] : images)
        if (chart) chart->save_png(dir.filePath(name), 200);
}

}  // namespace q58::colorimetry::ui
