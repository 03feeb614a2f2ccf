#pragma once
// Delivery of a TM-30-18 evaluation to a window's chart widgets. A window holds the widgets it
// shows (the main window four, the visualiser and the report window six); the missing ones are
// null and skipped. Windows with report fields derive from it and add set_report_fields.
#include "colorimetry/tm30_host.hpp"
#include "colorimetry/ui/tm30_charts.hpp"
#include "colorimetry/ui/tm30_hue_plot.hpp"

namespace q58::colorimetry::ui {

class Tm30ChartHost : public Tm30Host {
public:
    TM_30_18_SPD_Plot* spd_plot = nullptr;
    TM_30_18_HuePlot* hue_plot = nullptr;
    TM_30_18_LocalChromaShiftPlot* chroma_shift_plot = nullptr;
    TM_30_18_LocalHueShiftPlot* hue_shift_plot = nullptr;
    TM_30_18_LocalColorFidelityPlot* local_fidelity_plot = nullptr;
    TM_30_18_ColorSampleFidelityPlot* sample_fidelity_plot = nullptr;

    void update_spd_plot(const Tm30Spectrum& ref_spd, const Tm30Spectrum& test_spd,
                         const Tm30Spectrum& wv_base) override;
    void update_sample_fidelity_plot(const Tm30SampleValues& fidelity_values,
                                     const Tm30SampleColors& test_colors) override;
    void update_local_chroma_shift_plot(const Tm30BinValues& shift_values) override;
    void update_local_hue_shift_plot(const Tm30BinValues& shift_values) override;
    void update_local_fidelity_plot(const Tm30BinValues& fidelity_values) override;
    void update_hue_plot(std::optional<int> Rf, std::optional<int> Rg, double CCT, std::optional<double> Duv,
                         const Tm30BinValues& path_x_test, const Tm30BinValues& path_y_test,
                         const Tm30BinValues& path_x_ref, const Tm30BinValues& path_y_ref) override;
    // Every chart back to its dressing without data.
    void clear_results() override;
};

// The six report image names, in the order of the widgets: hue plot "TM_image.png", local
// fidelity "Rf_image.png", hue shift "HueShift_image.png", samples "ColorSample_image.png",
// chroma shift "ChromaShift_image.png", spectrum "Spectrum_image.png". Writes each present
// widget's figure at 200 dpi into `folder`; throws std::runtime_error naming a file it cannot
// write.
void save_tm30_images(const Tm30ChartHost& host, const QString& folder);

}  // namespace q58::colorimetry::ui
