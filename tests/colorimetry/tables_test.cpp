/*
 * Checks the constant colorimetric tables. Each must have the expected rows and columns, and its
 * first column must be its wavelength grid. Sample entries must hold published values. The 1 nm
 * test colour samples must agree with the 5 nm ones at every fifth nanometre. Every row index
 * below is read as the wavelength first_nm + step * row.
 */
#include "colorimetry/tables.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "colorimetry/colorimetry_functions.hpp"

using namespace q58::colorimetry;

TEST(ColorimetryTables, ShapesAndWavelengthColumns) {
    struct Case {
        const char* name;
        const ConstTable& table;
        std::size_t rows, cols;
        double first_nm, step;
    };
    // Row counts follow from the grids: 380 to 780 nm at 1 nm gives 401 rows, 360 to 830 nm gives
    // 471, and 360 to 830 nm at 5 nm gives (830 - 360) / 5 + 1 = 95.
    const Case cases[] = {
        {"CMF 2", CMF_2DEG_380_780_1NM, 401, 4, 380, 1},
        {"CMF 2 long", CMF_2DEG_360_830_1NM, 471, 4, 360, 1},
        {"CMF 10", CMF_10DEG_380_780_1NM, 401, 4, 380, 1},
        {"CMF 10 long", CMF_10DEG_360_830_1NM, 471, 4, 360, 1},
        {"A", STANDARD_ILLUMINANT_A_380_780_1NM, 401, 2, 380, 1},
        {"D65", STANDARD_ILLUMINANT_D65_380_780_1NM, 401, 2, 380, 1},
        {"F1", STANDARD_ILLUMINANT_F1_380_780_1NM, 401, 2, 380, 1},
        {"daylight", DAYLIGHT_S0_S1_S2_380_780_1NM, 401, 4, 380, 1},
        {"SRF 1", SRF_380_780_1NM, 401, 15, 380, 1},
        {"SRF 5", SRF_360_830_5NM, 95, 15, 360, 5},
        {"CES", TM_30_CES_380_780_1NM, 401, 100, 380, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.table.rows, c.rows);
        ASSERT_EQ(c.table.cols, c.cols);
        // The comparison is exact: for example, row 94 of SRF 5 must hold 360 + 5 * 94 = 830.
        for (std::size_t r = 0; r < c.rows; ++r) ASSERT_EQ(c.table(r, 0), c.first_nm + c.step * r);
    }
    EXPECT_EQ(cie_spectral.rows, 43u);
    EXPECT_EQ(SPECTRAL_LOCUS_POLYGON.rows, 43u);
    EXPECT_EQ(WAVELENGTHS_380_780_STEP_1.back(), 780);
    EXPECT_EQ(WAVELENGTHS_380_780_STEP_5[1], 385);
}

TEST(ColorimetryTables, PublishedValues) {
    // Row 175 is 555 nm, where column 2 of the 2 degree table is exactly 1.0; in the 10 degree
    // table the same holds at row 177, 557 nm.
    EXPECT_EQ(CMF_2DEG_380_780_1NM(175, 0), 555);
    EXPECT_EQ(CMF_2DEG_380_780_1NM(175, 2), 1.0);
    EXPECT_EQ(CMF_10DEG_380_780_1NM(177, 0), 557);
    EXPECT_EQ(CMF_10DEG_380_780_1NM(177, 2), 1.0);
    EXPECT_DOUBLE_EQ(CMF_2DEG_380_780_1NM(0, 1), 0.001368);
    EXPECT_DOUBLE_EQ(CMF_2DEG_380_780_1NM(0, 2), 0.000039);
    EXPECT_DOUBLE_EQ(CMF_2DEG_380_780_1NM(0, 3), 0.006450001);
    for (std::size_t c = 0; c < 4; ++c) {
        // In a table starting at 360 nm, row 20 is 380 nm and row 420 is 780 nm (row 400 of the
        // short table), so the long and short tables must agree entry for entry there.
        EXPECT_EQ(CMF_2DEG_360_830_1NM(20, c), CMF_2DEG_380_780_1NM(0, c));
        EXPECT_EQ(CMF_10DEG_360_830_1NM(420, c), CMF_10DEG_380_780_1NM(400, c));
    }
    // Row 180 is 560 nm, where A and D65 are exactly 100, and row 400 is 780 nm.
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_A_380_780_1NM(180, 1), 100.0);
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_A_380_780_1NM(0, 1), 9.7951);
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_A_380_780_1NM(400, 1), 241.675);
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_D65_380_780_1NM(180, 1), 100.0);
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_D65_380_780_1NM(0, 1), 49.9755);
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_D65_380_780_1NM(80, 1), 117.812);
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_D65_380_780_1NM(400, 1), 63.3828);
    double d65_max = 0;
    // The loop confirms that 117.812, at row 80 (460 nm), is the largest D65 value.
    for (std::size_t r = 0; r < 401; ++r) d65_max = std::max(d65_max, STANDARD_ILLUMINANT_D65_380_780_1NM(r, 1));
    EXPECT_DOUBLE_EQ(d65_max, 117.812);
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_F1_380_780_1NM(55, 1), 1.0);
    EXPECT_DOUBLE_EQ(STANDARD_ILLUMINANT_F1_380_780_1NM(0, 1), 0.0428);
    EXPECT_DOUBLE_EQ(DAYLIGHT_S0_S1_S2_380_780_1NM(0, 1), 63.4);
    EXPECT_DOUBLE_EQ(DAYLIGHT_S0_S1_S2_380_780_1NM(0, 2), 38.5);
    EXPECT_DOUBLE_EQ(DAYLIGHT_S0_S1_S2_380_780_1NM(0, 3), 3.0);
    // At 560 nm the three daylight components are 100, 0 and 0.
    EXPECT_DOUBLE_EQ(DAYLIGHT_S0_S1_S2_380_780_1NM(180, 1), 100.0);
    EXPECT_EQ(DAYLIGHT_S0_S1_S2_380_780_1NM(180, 2), 0.0);
    EXPECT_EQ(DAYLIGHT_S0_S1_S2_380_780_1NM(180, 3), 0.0);
    EXPECT_DOUBLE_EQ(cie_spectral(0, 1), 0.1741);
    EXPECT_DOUBLE_EQ(cie_spectral(0, 2), 0.0050);
    EXPECT_EQ(CES_REF_RGB[20].name, "CES21");
    // rgb_to_hex gives a '#' followed by lowercase two-digit hex per channel.
    EXPECT_EQ(rgb_to_hex(CES_REF_RGB[20].R, CES_REF_RGB[20].G, CES_REF_RGB[20].B), "#ffb64f");
    EXPECT_EQ(TM_30_18_BIN_COLORS[15], "#ba7a8e");
}

// The 1 nm test colour samples keep the published 5 nm values and are smooth between them.
TEST(ColorimetryTables, TestColourSamplesInterpolation) {
    // Row r of the 1 nm table (380 + r nm) matches row 4 + r / 5 of the 5 nm table, at 360 + 5 *
    // (4 + r / 5) nm; for example, r = 5 is row 5, 385 nm.
    for (std::size_t r = 0; r < 401; r += 5)
        for (std::size_t c = 1; c < 15; ++c) ASSERT_EQ(SRF_380_780_1NM(r, c), SRF_360_830_5NM(4 + r / 5, c));
    EXPECT_DOUBLE_EQ(SRF_380_780_1NM(0, 1), 0.219);
    EXPECT_DOUBLE_EQ(SRF_380_780_1NM(5, 1), 0.239);
    // Between 0.219 at 380 nm and 0.239 at 385 nm, the four values in between must rise strictly
    // and stay whole thousandths.
    for (std::size_t r = 1; r < 5; ++r) {
        EXPECT_GT(SRF_380_780_1NM(r, 1), SRF_380_780_1NM(r - 1, 1));
        // three decimals
        EXPECT_NEAR(SRF_380_780_1NM(r, 1) * 1000, std::round(SRF_380_780_1NM(r, 1) * 1000), 1e-9);
    }
}
