#pragma once
// A virtual laboratory for LID runs: the emulated goniometer turns a luminaire whose luminous
// intensity I(C, γ) and chromaticity are given as functions; the detector at distance R sees
// the illuminance E = I / R² of the direction the goniometer points the luminaire at (its custom
// C and γ). The spectrometer emulator's source follows that direction: a black body of the
// direction's colour temperature whose illuminance is E, as spectral irradiance in the units the
// program's calibrated spectra have (mW/(m²·nm): E = 0.683 lm/mW · Σ E(λ)·ȳ(λ) · 1 nm).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "controller.hpp"
#include "transports.hpp"
#include "virtual_instrument.hpp"

namespace q58::virtual_lab {

struct Luminaire {
    // cd, for C in [0, 360) and γ in [−180, 180] (degrees).
    std::function<double(double c, double gamma)> intensity;
    // Correlated colour temperature of a direction, K.
    std::function<double(double c, double gamma)> cct = [](double, double) { return 3000.0; };
};

// A luminaire of 1000·cos γ cd towards the lower hemisphere and nothing above.
Luminaire cosine_luminaire(double peak_cd = 1000.0);

// A spot: a Gaussian beam straight down, `fwhm_deg` wide at half its peak, the same in every C
// plane.
Luminaire gaussian_luminaire(double fwhm_deg, double peak_cd = 1000.0);

// A luminaire that shows a run's errors wherever it looks: two lobes at 38° (a batwing) over a
// cosine, with a side glow that keeps light at 90° and falls on past it (about 190 cd there toward
// C 0, 8 cd per degree), brighter toward C 0 and C 90 than toward their opposite planes away from
// the axis, and a ripple of ±4 % with a period of 7° (a lens's rings), so that a value filled in
// across a gap, read a little beside its label or filed under another plane is off. Its light
// warms toward the axis: 3000 K there, 4200 K at 90°. About `peak_cd` at its lobes, a third of it
// on the axis.
Luminaire batwing_luminaire(double peak_cd = 1000.0);

// The luminaires a lab can be started with by name: "cosine", "gaussN" (a Gaussian beam N°
// wide, e.g. "gauss30"), "batwing". std::invalid_argument for any other name.
Luminaire luminaire_by_name(const std::string& name, double peak_cd = 1000.0);

struct Direction {
    double c = 0;      // 0 ≤ C < 360
    double gamma = 0;  // −180..180
};

// What the lab knows of one exposure: when it ran (s on the controller's clock), where the arm
// stood at its start and at its end (custom C and γ, and the range γ swept over), and the
// illuminance that reached the detector over it, lx.
struct Exposure {
    double from_s = 0, to_s = 0;
    Direction first, last;
    double gamma_min = 0, gamma_max = 0;
    double illuminance = 0;
    // The tristimulus values X and Z of the same light (Y is the illuminance), and the mean
    // colour temperature of its two ends.
    double X = 0, Z = 0;
    double cct = 0;
};

class VirtualLab {
public:
    VirtualLab(std::shared_ptr<goniometer_emulator::GoniometerController> controller, Luminaire luminaire,
               double distance_m = 5.66);

    goniometer_emulator::GoniometerController& controller() { return *controller_; }
    // The direction of the luminaire that faces the detector now.
    Direction direction();
    // Illuminance at the detector, lx.
    double illuminance();
    double cct();
    double distance() const { return distance_; }
    void set_distance(double m) { distance_ = m; }
    void set_luminaire(Luminaire l) { luminaire_ = std::move(l); }

    // A source for the spectrometer emulator that follows the goniometer: the spectral
    // irradiance of a black body at the direction's CCT that gives the illuminance E.
    emulator::SourceSpectrum source();

    // The luminaire's intensity in a direction, cd: the truth a run's results are held against.
    double intensity(double c, double gamma) const { return luminaire_.intensity(c, gamma); }
    const Luminaire& luminaire() const { return luminaire_; }

    // The truth of the exposures: one opens now and, closed later, takes the mean of the light
    // at its two ends and joins the record.
    Exposure open_exposure();
    void close_exposure(Exposure& exposure);
    std::vector<Exposure> exposures() const;

private:
    double seconds();
    std::shared_ptr<goniometer_emulator::GoniometerController> controller_;
    Luminaire luminaire_;
    double distance_;
    mutable std::mutex record_mutex_;
    std::vector<Exposure> record_;
};

}  // namespace q58::virtual_lab
