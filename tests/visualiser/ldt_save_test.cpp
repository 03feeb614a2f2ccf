// The EULUMDAT file of a loaded distribution, read back by the tests' own reader of the format's
// line layout.
#include "visualiser/ldt_save.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "foundations/formats/number_text.hpp"
#include "ldt_reader.hpp"
#include "test_support.hpp"
#include "visualiser/lid_loading.hpp"

using namespace q58::visualiser;
namespace fs = std::filesystem;

namespace {

// The flux of a distribution alike in every plane, by zones between the listed γ angles, over
// the zones whose upper bound is at most `up_to` degrees.
double rotational_flux(const std::map<double, double>& intensity, double up_to = 180) {
    double sum = 0;
    for (auto it = intensity.begin(); std::next(it) != intensity.end(); ++it) {
        const auto [g0, i0] = *it;
        const auto [g1, i1] = *std::next(it);
        if (g1 > up_to + 1e-9) break;
        const double rad = std::numbers::pi / 180;
        sum += (i0 + i1) / 2 * 2 * std::numbers::pi * (std::cos(g0 * rad) - std::cos(g1 * rad));
    }
    return sum;
}

}  // namespace

// A file in feet lit by two lamps of 1000 lm and an absolutely measured up-down file: the
// planes and angles as loaded, the intensities in cd per 1000 lm of the lamps, the lengths in mm,
// the light output ratio and the downward flux fraction of the distribution.
TEST(LdtSave, TheFileOfALoadedDistributionReadsBackWithItsValues) {
    q58::test::TempDir dir;
    const double rad = std::numbers::pi / 180;
    std::map<double, double> troffer, up_down{{0, 1000}, {30, 200}, {60, 0}, {90, 0}, {120, 0}, {150, 250}, {180, 500}};
    for (int g = 0; g <= 90; g += 15) troffer[g] = q58::foundations::round_half_even(300 * std::cos(g * rad), 1);
    const struct Case {
        const char* file;
        std::map<double, double> intensity;  // every plane alike
        double lamp_flux, lor;
        std::vector<std::string> lines_13_to_21;  // mm
        std::vector<std::string> lamp;            // 26a to 26f
        const char* manufacturer;
        const char* name;
    } cases[] = {
        {"ies/feet_units.ies",
         troffer,
         2000,
         100 * rotational_flux(troffer) / 2000,
         // 4 ft long, 2 ft wide, 0.5 ft high: 1219.2, 609.6 and 152.4 mm
         {"1219", "610", "152", "1219", "610", "152", "152", "152", "152"},
         {"2", "2 x LED 1000 lm", "2000.0", "-", "-", "25.0"},
         "Lumen Works",
         "Troffer in feet"},
        {"visualiser/up_down_30.ies",
         up_down,
         rotational_flux(up_down),
         100,
         {"200", "200", "100", "200", "200", "100", "100", "100", "100"},  // metres
         {"1", "-", q58::foundations::fixed_text(rotational_flux(up_down), 1), "-", "-", "25.0"},
         "-",
         "Up-down 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const LidLoad load = compute_lid_load(q58::test::data_dir() / c.file);
        const fs::path out = dir / "lamp one.ldt";
        save_distribution_ldt(out, load.distribution, {.file_name = "lamp one.ldt", .date = "2026-03-04"});
        const q58::test::LdtFile f = q58::test::read_ldt(out);
        EXPECT_EQ(f.header[1], c.manufacturer);
        EXPECT_EQ(f.isym, 0);
        EXPECT_EQ(f.mc, 4);
        EXPECT_EQ(f.c, (std::vector<double>{0, 90, 180, 270}));
        EXPECT_DOUBLE_EQ(f.dc, 90);
        ASSERT_EQ(f.ng, int(c.intensity.size()));
        EXPECT_DOUBLE_EQ(f.dg, c.intensity.rbegin()->first / double(c.intensity.size() - 1));
        EXPECT_EQ(f.header[9], c.name);
        EXPECT_EQ(f.header[11], "lamp one.ldt");
        EXPECT_EQ(f.header[12], "2026-03-04");
        EXPECT_EQ(std::vector<std::string>(f.header.begin() + 13, f.header.begin() + 22), c.lines_13_to_21);
        // The downward flux fraction and the light output ratio, to one decimal.
        const double down = 100 * rotational_flux(c.intensity, 90) / rotational_flux(c.intensity);
        EXPECT_NEAR(q58::test::ldt_number(f.header[22]), down, 0.05);
        EXPECT_NEAR(q58::test::ldt_number(f.header[23]), c.lor, 0.05);
        EXPECT_EQ(f.header[24], "1.000");
        EXPECT_EQ(f.sets, 1);
        EXPECT_EQ(f.lamp, c.lamp);
        // Every intensity back in cd from cd/klm of the lamps' flux, to the file's three decimals.
        ASSERT_EQ(f.intensity.size(), 4u);
        for (const auto& plane : f.intensity) {
            std::size_t k = 0;
            for (const auto& [g, cd] : c.intensity) {
                EXPECT_DOUBLE_EQ(f.gamma[k], g);
                EXPECT_NEAR(plane[k] * c.lamp_flux / 1000, cd, 0.0005 * c.lamp_flux / 1000 + 1e-9) << g;
                ++k;
            }
        }
    }
}

TEST(LdtSave, ADistributionWithoutLightWritesNothing) {
    q58::test::TempDir dir;
    LidLoad load = compute_lid_load(q58::test::data_dir() / "ies/feet_units.ies");
    for (auto& row : load.distribution.tablica_swiatlosci_unchnge) std::fill(row.begin(), row.end(), 0.0);
    EXPECT_THROW(save_distribution_ldt(dir / "dark.ldt", load.distribution, {}), LdtSaveError);
    EXPECT_FALSE(fs::exists(dir / "dark.ldt"));
    EXPECT_TRUE(has_ldt_extension("a/b.LDT"));
    EXPECT_FALSE(has_ldt_extension("a/b.ldt.ies"));
}
