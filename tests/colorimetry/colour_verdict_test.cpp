// The colour verdict of a spectrum: made from the values where the spectrum carries none, carried
// in its info rows where it has one, and obeyed by the colour record.
#include "colorimetry/colour_verdict.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace q58::colorimetry;
namespace fnd = q58::foundations;

struct Sampled {
    std::vector<double> wavelengths, values;
};

Sampled sample(double first, double last, double step, const std::function<double(double)>& f) {
    Sampled s;
    for (double nm = first; nm <= last + 1e-9; nm += step) {
        s.wavelengths.push_back(nm);
        s.values.push_back(f(nm));
    }
    return s;
}

// CIE illuminant A by its defining formula.
double illuminant_a(double nm) {
    return 100 * std::pow(560.0 / nm, 5) * (std::exp(1.435e7 / (2848.0 * 560.0)) - 1) /
           (std::exp(1.435e7 / (2848.0 * nm)) - 1);
}

// 683 · Σ S(λ)·ȳ(λ) over 380..780 nm at 1 nm with the observer of tests/data, in the units of the
// engine (which takes 0.683 for mW).
double luminance_by_hand(const std::function<double(double)>& s) {
    std::ifstream in(std::string(Q58_TEST_DATA_DIR) + "/colorimetry/cie1931_2deg_360_830_1nm.csv");
    std::string line;
    std::getline(in, line);
    double Y = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string nm, xb, yb;
        std::getline(row, nm, ',');
        std::getline(row, xb, ',');
        std::getline(row, yb, ',');
        const double w = std::stod(nm);
        if (w >= 380 && w <= 780) Y += s(w) * std::stod(yb);
    }
    return 0.683 * Y;
}

}  // namespace

// Y over 380..780 nm of spectra on the main window's grid and on a coarser one: the values are
// taken straight-line between their wavelengths, nothing outside 380..780 nm counts.
TEST(ColourVerdict, LuminanceOverTheVisibleRange) {
    const auto ramp = [](double nm) { return nm - 300; };  // straight: exact between 5 nm points
    const Sampled coarse = sample(350, 850, 5, ramp);
    ASSERT_TRUE(luminance_380_780(coarse.wavelengths, coarse.values));
    EXPECT_NEAR(*luminance_380_780(coarse.wavelengths, coarse.values), luminance_by_hand(ramp),
                1e-6 * luminance_by_hand(ramp));
    const Sampled a = sample(350, 849, 1, illuminant_a);
    EXPECT_NEAR(*luminance_380_780(a.wavelengths, a.values), luminance_by_hand(illuminant_a),
                1e-6 * luminance_by_hand(illuminant_a));
    // A spectrum that covers only part of the range: the rest is dark.
    const Sampled half = sample(580, 849, 1, illuminant_a);
    EXPECT_NEAR(*luminance_380_780(half.wavelengths, half.values),
                luminance_by_hand([](double nm) { return nm < 580 ? 0.0 : illuminant_a(nm); }),
                1e-6 * luminance_by_hand(illuminant_a));
    EXPECT_FALSE(luminance_380_780({}, {}));
    EXPECT_FALSE(luminance_380_780({380, 381}, {1}));
}

// The bumps the chain leaves of noise where no light falls: smoothed peaks of `height` (scattered
// from half to twice it) about 8 nm wide, every 25 to 45 nm, 0 between them.
std::function<double(double)> noise_bumps(double height, unsigned seed) {
    std::vector<std::pair<double, double>> bumps;
    unsigned state = seed;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xffff) / 65535.0;
    };
    for (double at = 360 + 40 * next(); at < 860; at += 25 + 20 * next())
        bumps.emplace_back(at, height * (0.5 + 1.5 * next()));
    return [bumps](double nm) {
        double v = 0;
        for (const auto& [at, h] : bumps)
            if (std::abs(nm - at) < 12) v += h * std::exp(-0.5 * std::pow((nm - at) / 3.5, 2));
        return v;
    };
}

double gauss(double nm, double centre, double sigma) { return std::exp(-0.5 * std::pow((nm - centre) / sigma, 2)); }

// The verdict of the values alone: colour only where Y over 380..780 nm is a positive number and
// the noise the values show cannot move x or y by more than 0.002.
TEST(ColourVerdict, ValuesGiveAColourOnlyWithVisibleLight) {
    struct Case {
        const char* name;
        Sampled s;
        bool colour;
    };
    const std::vector<Case> cases = {
        {"illuminant A, 350..849 nm", sample(350, 849, 1, illuminant_a), true},
        {"illuminant A every 5 nm", sample(380, 780, 5, illuminant_a), true},
        {"weak but real: 1e-6 of A", sample(350, 849, 1, [](double nm) { return 1e-6 * illuminant_a(nm); }), true},
        {"all zero", sample(350, 849, 1, [](double) { return 0.0; }), false},
        {"one positive value, at 350 nm", sample(350, 849, 1, [](double nm) { return nm == 350 ? 5000.0 : 0.0; }),
         false},
        {"light beyond 780 nm only", sample(350, 849, 1, [](double nm) { return nm > 790 ? 1e4 : 0.0; }), false},
        {"noise below zero with one spike",
         sample(350, 849, 1, [](double nm) { return nm == 555 ? 10.0 : -20.0; }), false},
        {"no value", {}, false},
        // What a dark measurement leaves: its Y is positive, its colour is that of its noise.
        {"the smoothed bumps of noise", sample(350, 849, 1, noise_bumps(0.005, 1)), false},
        {"other bumps of noise", sample(350, 849, 1, noise_bumps(3.0, 7)), false},
        // Light beside the noise: its peaks stand far above the bumps.
        {"a red LED over bumps of 1/10000 of its height",
         sample(350, 849, 1, [b = noise_bumps(0.0001, 3)](double nm) { return gauss(nm, 630, 8.5) + b(nm); }), true},
        // Bumps of 1/1000 across the visible range move the narrow red light's x by some 0.005.
        {"a red LED over bumps of 1/1000 of its height",
         sample(350, 849, 1, [b = noise_bumps(0.001, 3)](double nm) { return gauss(nm, 630, 8.5) + b(nm); }), false},
        {"three LEDs (red, green, blue) over bumps",
         sample(350, 849, 1,
                [b = noise_bumps(0.001, 5)](double nm) {
                    return gauss(nm, 630, 8.5) + gauss(nm, 525, 13) + gauss(nm, 455, 9) + b(nm);
                }),
         true},
        {"lines over a continuum with ripples of 1/100 (a fluorescent lamp as measured)",
         sample(350, 849, 1,
                [](double nm) {
                    double v = 2 + 0.02 * std::sin(nm);
                    for (const double line : {405.0, 436.0, 546.0, 578.0, 611.0}) v += 60 * gauss(nm, line, 1.5);
                    return v;
                }),
         true},
        {"illuminant A with ripples of 1/1000",
         sample(350, 849, 1, [](double nm) { return illuminant_a(nm) * (1 + 0.001 * std::sin(nm)); }), true},
    };
    for (const Case& c : cases) {
        const ColourVerdict v = verdict_of_values(c.s.wavelengths, c.s.values);
        EXPECT_EQ(v.gives_colour, c.colour) << c.name;
        EXPECT_EQ(v.why.empty(), c.colour) << c.name << ": " << v.why;
    }
}

// The verdict travels in the rows: written once (replacing an earlier one), with the peak row
// emptied; read back from text rows and from a file's "Info List"; a row of no colour wins over
// values that compute to a colour, and a verdict of colour takes the row away.
TEST(ColourVerdict, TravelsInTheInfoRows) {
    const TextInfoRows measured = {{"Date:", "2026-04-08"}, {"Channel:", "Channel 2"}, {"Dominant wavelenght:", "554"}};
    const ColourVerdict dark = ColourVerdict::no_colour("No light: its peak lies within the dark");
    const TextInfoRows once = rows_with_verdict(measured, dark);
    const TextInfoRows expected = {{"Date:", "2026-04-08"},
                                   {"Channel:", "Channel 2"},
                                   {"Dominant wavelenght:", "n/a"},
                                   {"No colour:", "No light: its peak lies within the dark"}};
    EXPECT_EQ(once, expected);
    EXPECT_EQ(rows_with_verdict(once, dark), expected) << "never twice";
    EXPECT_EQ(stored_verdict(once), dark);
    EXPECT_FALSE(stored_verdict(measured));

    const Sampled a = sample(350, 849, 1, illuminant_a);
    EXPECT_FALSE(spectrum_verdict(once, a.wavelengths, a.values).gives_colour) << "the row wins over noise";
    EXPECT_TRUE(spectrum_verdict(measured, a.wavelengths, a.values).gives_colour) << "a file without the row";
    const TextInfoRows light = rows_with_verdict(once, ColourVerdict::colour());
    EXPECT_EQ(light.size(), 3u);
    EXPECT_FALSE(stored_verdict(light));

    // A saturated spectrum: its reason, the mark that its amounts do not hold either; a doubt on
    // a spectrum that stands: the doubt alone. Each replaces the rows of an earlier verdict.
    const ColourVerdict cut = ColourVerdict::saturated_frame("Saturated: 65535 counts at 1.000 s");
    const TextInfoRows saturated = rows_with_verdict(once, cut);
    const TextInfoRows saturated_expected = {{"Date:", "2026-04-08"},
                                             {"Channel:", "Channel 2"},
                                             {"Dominant wavelenght:", "n/a"},
                                             {"No colour:", "Saturated: 65535 counts at 1.000 s"},
                                             {"Saturated:", "True"}};
    EXPECT_EQ(saturated, saturated_expected);
    EXPECT_EQ(stored_verdict(saturated), cut);
    EXPECT_FALSE(stored_verdict(saturated)->amounts_stand());
    ColourVerdict doubted = ColourVerdict::colour();
    doubted.doubt = "the spectrometer never reported a frame ready";
    const TextInfoRows with_doubt = rows_with_verdict(saturated, doubted);
    const TextInfoRows doubt_expected = {{"Date:", "2026-04-08"},
                                         {"Channel:", "Channel 2"},
                                         {"Dominant wavelenght:", "n/a"},
                                         {"Doubt:", "the spectrometer never reported a frame ready"}};
    EXPECT_EQ(with_doubt, doubt_expected);
    EXPECT_EQ(stored_verdict(with_doubt), doubted);
    EXPECT_TRUE(spectrum_verdict(with_doubt, a.wavelengths, a.values).gives_colour);
    // A spectrum measured with a verdict (it carries the row of its spectra averaged) and none of
    // colour gives its colour, whatever its values would say; one measured before does not.
    const Sampled bumps = sample(350, 849, 1, noise_bumps(0.005, 1));
    TextInfoRows measured_now = measured;
    measured_now.emplace_back("Spectra averaged:", "4");
    EXPECT_TRUE(spectrum_verdict(measured_now, bumps.wavelengths, bumps.values).gives_colour);
    EXPECT_FALSE(spectrum_verdict(measured, bumps.wavelengths, bumps.values).gives_colour);
    // As a file holds them: "True" is a boolean there.
    const fnd::NotationValue saturated_file(fnd::NotationList{fnd::NotationList{"No colour:", "Saturated: cut"},
                                                              fnd::NotationList{"Saturated:", true},
                                                              fnd::NotationList{"Doubt:", "dark-removal problem"}});
    ColourVerdict read = ColourVerdict::saturated_frame("Saturated: cut");
    read.doubt = "dark-removal problem";
    EXPECT_EQ(stored_verdict(saturated_file), read);

    // An "Info List" as read from a file, with entries that are no pair among its rows.
    const fnd::NotationValue info(fnd::NotationList{fnd::NotationList{"Date:", "2026-04-08"}, fnd::NotationValue(7),
                                                    fnd::NotationList{"No colour:"},
                                                    fnd::NotationList{"No colour:", "No light: dark"}});
    EXPECT_EQ(stored_verdict(info), ColourVerdict::no_colour("No light: dark"));
    EXPECT_FALSE(spectrum_verdict(info, a.wavelengths, a.values).gives_colour);
    EXPECT_FALSE(stored_verdict(fnd::NotationValue(fnd::NotationList{})));
    EXPECT_TRUE(spectrum_verdict(fnd::NotationValue(fnd::NotationList{}), a.wavelengths, a.values).gives_colour);
}

// A record obeying a verdict of no colour keeps X, Y and Z of its noise and nothing else.
TEST(ColourVerdict, TheRecordKeepsOnlyTristimulusWithoutColour) {
    const Sampled a = sample(380, 780, 1, illuminant_a);
    SPDTable spd;
    for (std::size_t i = 0; i < a.values.size(); ++i) spd.push_back({a.wavelengths[i], a.values[i]});
    Colorimetry record;
    record.calculate(spd);
    ASSERT_TRUE(record.x && record.CCT && record.Ra);
    const Colorimetry kept = obeying(record, ColourVerdict::colour());
    EXPECT_EQ(kept.x, record.x);
    EXPECT_EQ(kept.CCT, record.CCT);
    const Colorimetry none = obeying(record, ColourVerdict::no_colour("No light"));
    EXPECT_EQ(none.X, record.X);
    EXPECT_EQ(none.Y, record.Y);
    EXPECT_EQ(none.Z, record.Z);
    for (const auto* v : {&none.x, &none.y, &none.u, &none.v, &none.Duv, &none.CCT, &none.Ra, &none.L, &none.a,
                          &none.b, &none.dominant, &none.peak})
        EXPECT_FALSE(v->has_value());
    EXPECT_FALSE(none.Rn);
    // Cut light: its amount does not hold either.
    const Colorimetry cut = obeying(record, ColourVerdict::saturated_frame("Saturated"));
    EXPECT_FALSE(cut.X || cut.Y || cut.Z || cut.x || cut.CCT);
}
