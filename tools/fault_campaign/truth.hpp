#pragma once
// LidTruth, HeadTruth: what the lab's luminaire and moving head really give, as the referee holds
// a run's files against it: the intensity toward a direction (C, γ), the colour of that light,
// and the luminous flux the runs' formula gives of the truth on a grid. The lab and the referee
// share these: the lab lights the detector with them, the referee computes the expected values
// from them apart from anything the program computes.
#include <functional>
#include <vector>

#include "black_body.hpp"
#include "head_lab.hpp"
#include "drawn_run.hpp"
#include "virtual_lab.hpp"

namespace q58::fault_campaign {

struct LidTruth {
    virtual_lab::Luminaire luminaire;
    double distance = 5.66;  // m
    double peak = 1000;      // cd; a value may be off by kDarkShare of it where the light is dim
    double intensity(double c, double gamma) const { return luminaire.intensity(c, gamma); }
    virtual_lab::Chromaticity colour(double c, double gamma) const {
        return virtual_lab::black_body_chromaticity(luminaire.cct(c, gamma));
    }
    double cct(double c, double gamma) const { return luminaire.cct(c, gamma); }
};

// The first campaign's luminaire: a 60° Gaussian of 1000 cd, brighter toward C 0 than toward
// C 180 away from its axis (1 + 0.2·cos C·sin γ).
virtual_lab::Luminaire smooth_gaussian_luminaire();

LidTruth lid_truth(const DrawnRun& drawn);

// The moving head of a run and where it stands when the measurement starts: the beam toward the
// direction (C, γ) of the run is what the detector sees once the head is turned, from the spot's
// centre, by the PAN and TILT that the direction asks for (PAN = asin(cos C·sin γ),
// TILT = atan(sin C·tan γ)) over its true travels.
struct HeadTruth {
    virtual_lab::HeadLabOptions options;
    int start_pan = 32768, start_tilt = 32768;  // the 16-bit values the measurement starts from
    double peak = 1000;
    double intensity(double c, double gamma) const;
    virtual_lab::Chromaticity colour() const { return virtual_lab::black_body_chromaticity(options.cct); }
};

// The lab of a moving-head run: the standard head (a beam wider across TILT than across PAN in
// version 2; the first campaign's 40° Gaussian on the head's axis in version 1) and its detector.
virtual_lab::HeadLabOptions head_lab_options(const DrawnRun& drawn);
HeadTruth head_truth(const DrawnRun& drawn);

// What a value may be off by where the light is dim, as a share of the peak.
inline constexpr double kDarkShare = 0.002;

// ---- runs through the spectrum chain ----

// The integration time the lab's operator sets for the runs through the spectrum chain (the one
// they keep at a fixed time, and where the automatic exposure starts): every direction of the
// lab's luminaire stands some hundreds of counts above the dark level at the runs' distances, its
// brightest well below the sensor's limit.
inline constexpr int kChainTimeUs = 1000000;
// The longest the device exposes: the automatic exposure's limit in dim light.
inline constexpr int kDeviceLongestTimeUs = 3000000;
// How far, in counts, the peak of the frame the spectrometer emulator gives of the lab's light
// toward (C, γ) stands above the frame's dark level, at an integration time (the lab's own
// instrument model, channel 2).
double chain_peak_counts(const LidTruth& truth, double c, double gamma, double time_us);
// A frame whose light stands less than this above its dark level may be refused a colour by the
// noise rule (a dark level known to a count moves x or y by 0.002 at some 60 counts); above it the
// light gives one.
inline constexpr double kChainNoColourBelowCounts = 150;

// The luminous flux, lm, that the runs' formula gives of intensities I(C, γ) on a grid: for each
// plane the sum over its zones of ((I_k + I_k+1) / 2) · 2π · (cos γ_k − cos γ_k+1), the mean over
// the planes.
double grid_flux(const std::function<double(double, double)>& intensity, const std::vector<double>& planes,
                 const std::vector<double>& gamma);

}  // namespace q58::fault_campaign
