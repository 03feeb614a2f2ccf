#pragma once
// What a window that shows TM-30-18 results receives from calculate_TM. The main window, the
// LID visualiser and the colorimetric report implement it; the calls arrive on the thread that
// runs the evaluation (the GUI thread), in the order they are declared here.
#include <optional>
#include <string>

#include "colorimetry/tm30_result.hpp"

namespace q58::colorimetry {

class Tm30Host {
public:
    virtual ~Tm30Host() = default;

    // Spectrum chart: reference and test spectra over their wavelengths. Hosts without the
    // chart (the main window) keep the default.
    virtual void update_spd_plot(const Tm30Spectrum& ref_spd, const Tm30Spectrum& test_spd,
                                 const Tm30Spectrum& wv_base) {
        (void)ref_spd, (void)test_spd, (void)wv_base;
    }
    // Sample fidelity chart: Rf,i of the 99 samples in their display colours.
    virtual void update_sample_fidelity_plot(const Tm30SampleValues& fidelity_values,
                                             const Tm30SampleColors& test_colors) {
        (void)fidelity_values, (void)test_colors;
    }
    // The three bin charts; NaN marks an empty bin.
    virtual void update_local_chroma_shift_plot(const Tm30BinValues& shift_values) = 0;
    virtual void update_local_hue_shift_plot(const Tm30BinValues& shift_values) = 0;
    virtual void update_local_fidelity_plot(const Tm30BinValues& fidelity_values) = 0;
    // Colour vector graphic with its corner texts; NaN points mark empty bins.
    virtual void update_hue_plot(std::optional<int> Rf, std::optional<int> Rg, double CCT, std::optional<double> Duv,
                                 const Tm30BinValues& path_x_test, const Tm30BinValues& path_y_test,
                                 const Tm30BinValues& path_x_ref, const Tm30BinValues& path_y_ref) = 0;
    // Report fields (visualiser: TM30_Rf and TM30_Rg of its report builder; report window: x, y,
    // u, v, CCT, Duv, LER, TM30_Rf, TM30_Rg, then its table refresh). Last of the deliveries.
    virtual void set_report_fields(const TM30Result& result) { (void)result; }

    // The evaluation failed: the charts go back to their empty state and the report fields
    // read "N/A", so that no earlier result stays on screen as if it were the current one.
    virtual void clear_results() = 0;
};

// Text of an index for report fields and tables: the whole number, or "N/A" when empty.
std::string tm30_index_text(std::optional<int> index);

}  // namespace q58::colorimetry
