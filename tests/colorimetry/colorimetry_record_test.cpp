/*
 * Tests the Colorimetry record. A fresh record prints "None" for each field, and D65 fills every
 * derived field. It also covers a chromaticity given in place of the spectrum, a narrow green
 * light far from the locus, failed calculations that leave earlier results untouched, and the
 * calculate_colorimetry summary. ConsoleCapture collects the printed lines so the tests can check
 * them.
 */
#include "colorimetry/colorimetry_record.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "console_capture.hpp"
#include "standard_spectra.hpp"

using namespace q58::colorimetry;
using q58::colorimetry::test::ConsoleCapture;
using q58::colorimetry::test::d65;

TEST(ColorimetryRecord, FreshRecordPresentation) {
    ConsoleCapture console;
    const Colorimetry record;
    EXPECT_EQ(record.description, "Temporary measurement");
    EXPECT_EQ(Colorimetry("Lamp 3").description, "Lamp 3");
    // Each unset field prints as its name, a colon, two spaces and "None", below the title line.
    record.presentation();
    const std::vector<std::string> expected = {"Colorimetry results",
                                               "X:  None",
                                               "Y:  None",
                                               "Z:  None",
                                               "x:  None",
                                               "y:  None",
                                               "u:  None",
                                               "v:  None",
                                               "Duv:  None",
                                               "CCT:  None",
                                               "Ra:  None",
                                               "Rn:  None",
                                               "peak:  None",
                                               "dominant:  None"};
    EXPECT_EQ(console.lines(), expected);
}

TEST(ColorimetryRecord, D65) {
    ConsoleCapture console;
    Colorimetry record;
    record.calculate(d65());
    EXPECT_NEAR(*record.x, 0.3127, 1e-4);
    EXPECT_NEAR(*record.y, 0.3290, 1e-4);
    // D65's CCT near 6504 K and Ra near 100 are the reference values used throughout the
    // colorimetry tests.
    EXPECT_NEAR(*record.CCT, 6504, 3);
    EXPECT_NEAR(*record.Duv, 0.0032, 2e-4);
    EXPECT_NEAR(*record.Ra, 99.99, 0.05);
    EXPECT_EQ(*record.peak, 460);
    EXPECT_EQ(record.Rn->size(), 14u);
    // S is the sum X + Y + Z, and an is a divided by L.
    EXPECT_DOUBLE_EQ(*record.S, *record.X + *record.Y + *record.Z);
    EXPECT_DOUBLE_EQ(*record.an, *record.a / *record.L);
    EXPECT_TRUE(record.dominant.has_value());
    // 401 SPD rows are the samples from 380 to 780 nm at 1 nm; the count is also logged.
    EXPECT_EQ(record.SPD->size(), 401u);
    EXPECT_TRUE(console.contains("\nliczba próbek (dlugosc) : 401"));

    // Clearing empties every result, including SPD, Rn and peak, but keeps the description.
    record.clear_variables();
    EXPECT_FALSE(record.X || record.SPD || record.Rn || record.peak);
    EXPECT_EQ(record.description, "Temporary measurement");
}

TEST(ColorimetryRecord, GivenChromaticity) {
    ConsoleCapture console;
    Colorimetry record;
    // With the flag set and both x and y given, Y is 100 and X = 0.44757·100/0.40745 ≈ 109.85. Ra
    // and the peak still come from the D65 spectrum.
    record.calculate(d65(), 380, 780, 1, true, 0.44757, 0.40745);
    EXPECT_EQ(*record.Y, 100);
    EXPECT_DOUBLE_EQ(*record.X, 0.44757 * 100 / 0.40745);
    EXPECT_NEAR(*record.x, 0.44757, 1e-15);
    EXPECT_NEAR(*record.CCT, 2856, 2);
    EXPECT_NEAR(*record.Ra, 99.99, 0.05);  // from the D65 spectrum
    EXPECT_EQ(*record.peak, 460);
    for (const char* line :
         {"OBLICZAM XYZ", "OBLICZAM xy", "OBLICZAM uv", "OBLICZAM CCT", "A TERAZ OBLICZAM CRI", "OBLICZYŁEM CRI"})
        EXPECT_TRUE(console.contains(line)) << line;

    // Only x given: the spectrum route.
    Colorimetry only_x;
    // With the flag false and only x given, the results come from the spectrum, so x is D65's.
    only_x.calculate(d65(), 380, 780, 1, false, 0.44757);
    EXPECT_NEAR(*only_x.x, 0.3127, 1e-4);
}

TEST(ColorimetryRecord, FarOffTheLocus) {
    ConsoleCapture console;
    Colorimetry record;
    // A narrow light centred on 530 nm gives tristimulus and Lab values but no CCT, and its Ra is
    // NaN.
    record.calculate(monochromatic_light(380, 780, 1, 530, 20));
    EXPECT_FALSE(record.CCT);
    EXPECT_TRUE(std::isnan(*record.Ra));
    EXPECT_TRUE(record.X && record.v && record.bn);
    EXPECT_EQ(*record.peak, 530);
}

// A failed evaluation leaves the previous results whole instead of a mix of old and new.
TEST(ColorimetryRecord, FailureKeepsThePreviousRecord) {
    ConsoleCapture console;
    Colorimetry record;
    record.calculate(d65());
    const double old_x = *record.x;
    const SPDTable a = spd_from_table(STANDARD_ILLUMINANT_A_380_780_1NM);
    // A 20 nm step on a 1 nm table, fifty rows all at 400 nm, and a given y of 0 all throw. After
    // each failure, x, the first SPD value and the peak still hold D65's results.
    EXPECT_THROW(record.calculate(a, 380, 780, 20), ColorimetryError);
    EXPECT_THROW(record.calculate(SPDTable(50, {400, 1})), std::out_of_range);
    EXPECT_THROW(record.calculate(a, 380, 780, 1, false, 0.3, 0.0), ColorimetryError);
    EXPECT_EQ(*record.x, old_x);
    EXPECT_EQ((*record.SPD)[0][1], STANDARD_ILLUMINANT_D65_380_780_1NM(0, 1));
    EXPECT_EQ(*record.peak, 460);
}

TEST(ColorimetryRecord, SummaryFunction) {
    ConsoleCapture console;
    // The summary returns x as a plain value and CCT as optional, and logs a "CCT here: " line.
    const auto s = calculate_colorimetry(d65(), CMF_2DEG_380_780_1NM);
    EXPECT_NEAR(s.x, 0.3127, 1e-4);
    EXPECT_NEAR(*s.CCT, 6504, 3);
    EXPECT_TRUE(std::any_of(console.lines().begin(), console.lines().end(),
                            [](const std::string& l) { return l.starts_with("CCT here: "); }));
    EXPECT_THROW(calculate_colorimetry(d65(), CMF_2DEG_380_780_1NM, 380, 780, 20), ColorimetryError);
}
