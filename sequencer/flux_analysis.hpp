#pragma once
// The measured half-planes of a run and their flux analysis: planes that end short are
// completed from a partner plane, and the luminous flux of the distribution is integrated
// plane by plane, with the beam flux (zones above 50 % of the value on the axis) and the field
// flux (above 10 %).
#include <string>
#include <vector>

namespace q58::sequencer {

// One measured half-plane, four lists of equal length: the C angle repeated, the γ angles as
// texts (" 12.5"), the values as texts (intensity in cd, or X, Y or Z) and, in the intensity
// set, the illuminance at the detector in lx as texts (in a colour set: the values again).
struct HalfPlane {
    std::vector<double> c;
    std::vector<std::string> gamma;
    std::vector<std::string> values;
    std::vector<std::string> illuminance;

    std::size_t size() const { return gamma.size(); }
};
// A run's half-planes in measuring order. A run keeps four of them (intensity, X, Y, Z).
using HalfPlaneLists = std::vector<HalfPlane>;

// A number as the lists hold it: one blank, then the value rounded to `decimals`.
std::string plane_text(double value, int decimals);
// A list text read as a number; std::invalid_argument when it is none.
double plane_number(const std::string& text);

struct FluxAnalysis {
    HalfPlaneLists completed;  // the input with short planes completed
    double total = 0;          // lm when the values are intensities in cd
    double beam = 0;
    double field = 0;
};

// Goniometer runs: with an even number of planes, plane i and plane i + n/2 complete each other
// beyond their last γ. Zone contributions keep their sign.
FluxAnalysis analiza_wynikow(const HalfPlaneLists& lists);
// Moving-head runs: consecutive planes (2i, 2i + 1) complete each other, the shorter from the
// longer, by |γ|. Zone contributions are taken absolute.
FluxAnalysis analiza_wynikow_dmx(const HalfPlaneLists& lists);

}  // namespace q58::sequencer
