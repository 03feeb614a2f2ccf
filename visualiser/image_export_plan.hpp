#pragma once
// What the image export writes, worked out without drawing: the picture files in their order,
// the photometric pass over the distribution, and the curves, ranges and scales of the three
// charts it draws for print (the framed polar chart and the Cartesian charts in cd and lx).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace q58::visualiser {

// The pictures of the export folder "images", in the order they are written.
namespace export_image {
inline constexpr const char* cct_3d = "CCT_3D.png";
inline constexpr const char* spot_jet = "spot_jet.png";
inline constexpr const char* spot_gray = "spot_gray.png";
inline constexpr const char* tm = "TM_image.png";
inline constexpr const char* rf = "Rf_image.png";
inline constexpr const char* hue_shift = "HueShift_image.png";
inline constexpr const char* color_sample = "ColorSample_image.png";
inline constexpr const char* chroma_shift = "ChromaShift_image.png";
inline constexpr const char* spectrum_chart = "Spectrum_image.png";
inline constexpr const char* gammut = "gammut.png";
inline constexpr const char* gammut_zoom = "gammut_zoom.png";
inline constexpr const char* spectrum = "spectrum.png";
inline constexpr const char* lid_3d = "3D_LID.png";
inline constexpr const char* surface = "surface.png";
inline constexpr const char* cri = "CRI.png";
inline constexpr const char* divergence = "divergence.png";
inline constexpr const char* polar = "polar_2.png";
inline constexpr const char* cartesian_cd = "cartesian_plot_field.png";
inline constexpr const char* cartesian_lx = "cartesian_plot_lx.png";
}  // namespace export_image

// The six TM-30 pictures in the order the combined picture takes them: spectrum, chroma shift,
// vector graphic, hue shift, sample fidelity, local fidelity.
std::vector<std::string> stitch_order();

// An export that cannot go on; the pictures written so far stay.
class ImageExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pictures an export did not write, and why.
struct LeftOutPictures {
    std::vector<std::string> names;
    std::string reason;
};
// One line per entry: the names, then ": " and the reason.
std::string left_out_text(const std::vector<LeftOutPictures>& left_out);

// The largest intensity, its γ angle (the first cell holding it, planes in C order, each from its
// lowest γ) and the mean beam and field angles of the pairs of opposite planes, each absent with
// the reason when it cannot be found (a plane never reaches the threshold or reaches it only at
// its last γ, an edge beyond γ 90°, or fewer than two planes). Throws ImageExportError only for a
// distribution without intensities.
struct PhotometricPass {
    double i_max = 0;
    double gamma_max = 0;
    std::optional<double> mean_beam, mean_field;
    std::string no_beam, no_field;  // "...: no field angle"; empty with the angle
};
PhotometricPass photometric_pass(const std::vector<double>& c_angles, const std::vector<double>& gamma,
                                 const std::vector<std::vector<double>>& rows_per_c);

// The planes the print charts draw, looked up by value: C0 and C180 always, C90 and C270 when
// the list holds both. None without C0 or C180.
struct PrintCurves {
    std::vector<double> gamma;
    std::vector<double> c0, c180;
    std::optional<std::vector<double>> c90, c270;
    double peak = 1.0;  // the largest intensity of the drawn planes, at least 1
};
std::optional<PrintCurves> print_curves(const std::vector<double>& c_angles, const std::vector<double>& gamma,
                                        const std::vector<std::vector<double>>& rows_per_c);

// Radial range factor of the polar chart and the height of its centre in the frame: 2.2 and 0.5
// when the largest intensity lies beyond 45° or the γ list reaches 180°, else 1.5 and 0.75.
struct PolarFraming {
    double range_factor;
    double centre_height;
};
PolarFraming polar_framing(double gamma_max, const std::vector<double>& gamma);

// The illuminance chart: the scale k = 500 / I0 and the distance √(I0 / 500) in m to two
// decimals, I0 being the C0 intensity at the first γ. None when I0 is 0.
struct LuxScale {
    double k;
    double distance;
};
std::optional<LuxScale> lux_scale(const PrintCurves& curves);

}  // namespace q58::visualiser
