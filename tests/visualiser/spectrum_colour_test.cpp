#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "visualiser/spectrum_colour.hpp"

using namespace q58::visualiser;
namespace col = q58::colorimetry;

namespace {

struct Spectrum {
    std::vector<double> wl, values;
};

Spectrum grid(double first, double last, double step) {
    Spectrum s;
    for (double nm = first; nm <= last + 1e-9; nm += step) {
        s.wl.push_back(nm);
        s.values.push_back(nm / 1000.0);
    }
    return s;
}

}  // namespace

TEST(SpectrumRun, TheVisibleRunIsCutFromAWiderFile) {
    // The main window's files run from 350 to 849 nm.
    const Spectrum s = grid(350, 849, 1);
    const col::SPDTable spd = spectrum_380_780(s.wl, s.values);
    ASSERT_EQ(spd.size(), 401u);
    EXPECT_EQ(spd.front()[0], 380.0);
    EXPECT_DOUBLE_EQ(spd.front()[1], 0.380);
    EXPECT_EQ(spd.back()[0], 780.0);
    EXPECT_DOUBLE_EQ(spd.back()[1], 0.780);
    EXPECT_EQ(spd_values(spd).size(), 401u);
}

TEST(SpectrumRun, FilesWithoutOneNanometreStepsFrom380To780AreRefused) {
    Spectrum gap = grid(350, 849, 1);
    gap.wl.erase(gap.wl.begin() + 100);  // 450 nm missing: 780 moves one place up
    gap.values.erase(gap.values.begin() + 100);
    Spectrum shifted = grid(380, 780, 1);
    shifted.wl[200] = 580.5;  // right count, a value off its wavelength
    Spectrum short_values = grid(380, 780, 1);
    short_values.values.resize(300);
    const struct {
        const char* what;
        Spectrum s;
    } cases[] = {
        {"5 nm steps", grid(380, 780, 5)},
        {"starts at 381 nm", grid(381, 830, 1)},
        {"ends at 779 nm", grid(360, 779, 1)},
        {"a missing wavelength", gap},
        {"a wavelength off the grid", shifted},
        {"fewer values than wavelengths", short_values},
        {"empty", {}},
    };
    for (const auto& c : cases) EXPECT_THROW(spectrum_380_780(c.s.wl, c.s.values), SpectrumRefused) << c.what;
}

TEST(SpectrumColour, ReportFieldsAndTableRows) {
    col::Colorimetry rec;
    rec.X = 95.04559;
    rec.Y = 100.0;
    rec.Z = 108.90577;
    rec.x = 0.312727;
    rec.y = 0.329023;
    rec.u = 0.197832;
    rec.v = 0.312205;
    rec.CCT = 6503.6;
    rec.Duv = 0.003215;
    rec.Ra = 99.5;  // halves to even
    std::array<double, 14> rn{};
    rn.fill(98.0);
    rn[8] = 92.5;
    rec.Rn = rn;

    LidReportInput r;
    set_colour_fields(r, rec);
    EXPECT_TRUE(r.colour_data);
    EXPECT_EQ(r.CCT, 6504);
    EXPECT_EQ(r.Duv, 0.0032);
    EXPECT_EQ(r.CIE_x, 0.3127);
    EXPECT_EQ(r.CIE_y, 0.329);
    EXPECT_EQ(r.CIE_u, 0.1978);
    EXPECT_EQ(r.CIE_v, 0.3122);
    EXPECT_EQ(r.CRI_Ra, 100);
    EXPECT_EQ(r.CRI_R9, 92);
    const std::array<std::string, 9> expected{"95.05",   "100.0",   "108.91", "0.31273", "0.32902",
                                              "0.19783", "0.31221", "6504",   "0.0032"};
    EXPECT_EQ(colour_table_values(rec, r), expected);

    // No temperature and no rendering index: no values ("n/a", never 0), yet the colour data
    // stay (x and y exist).
    rec.CCT.reset();
    rec.Duv.reset();
    rec.Ra = std::numeric_limits<double>::quiet_NaN();
    set_colour_fields(r, rec);
    EXPECT_TRUE(r.colour_data);
    EXPECT_FALSE(r.CCT);
    EXPECT_FALSE(r.Duv);
    EXPECT_FALSE(r.CRI_Ra);
    EXPECT_FALSE(r.CRI_R9);  // both go when either is missing
    const auto values = colour_table_values(rec, r);
    EXPECT_EQ(values[7], "n/a");
    EXPECT_EQ(values[8], "n/a");

    r.TM30_Rf = 90;
    r.CIE_x = 0.4;
    clear_colour_fields(r);
    EXPECT_FALSE(r.colour_data);
    EXPECT_FALSE(r.TM30_Rf);
    EXPECT_FALSE(r.CIE_x);
}

// A spectrum of no light (Y 0, or not finite): no colour at all. Every colour field is empty,
// the TM-30 values its evaluation made from nothing too, and the table and the export write
// "n/a" for each, never 0 or "nan".
TEST(SpectrumColour, NoLightGivesNoColourFields) {
    for (const double Y : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        col::Colorimetry rec;
        rec.X = 0;
        rec.Y = Y;
        rec.Z = 0;
        rec.x = std::numeric_limits<double>::quiet_NaN();
        rec.y = std::numeric_limits<double>::quiet_NaN();
        rec.u = rec.v = rec.x;
        rec.CCT = 9718;
        rec.Duv = 0.01;
        LidReportInput r;
        r.TM30_Rf = 63;
        r.TM30_Rg = 72;
        set_colour_fields(r, rec);
        EXPECT_FALSE(r.colour_data) << Y;
        EXPECT_FALSE(r.CCT || r.Duv || r.CIE_x || r.CIE_y || r.CRI_Ra || r.TM30_Rf || r.TM30_Rg) << Y;
        const auto values = colour_table_values(rec, r);
        for (std::size_t i = 3; i < values.size(); ++i) EXPECT_EQ(values[i], "n/a") << Y << " row " << i;
        EXPECT_EQ(value_text(r.CCT), "n/a");
        EXPECT_EQ(value_text(std::optional<double>(std::numeric_limits<double>::quiet_NaN())), "n/a");
    }
}

TEST(SpectrumColour, ZoomAroundTheColourPoint) {
    const GamutView v = gamut_zoom_view(0.4476, 0.4074);
    EXPECT_NEAR(v.x0, 0.3776, 1e-12);
    EXPECT_NEAR(v.x1, 0.5176, 1e-12);
    EXPECT_NEAR(v.y0, 0.3074, 1e-12);
    EXPECT_NEAR(v.y1, 0.5074, 1e-12);
    EXPECT_EQ(kGamutZoomedOut.y1, 0.85);
}
