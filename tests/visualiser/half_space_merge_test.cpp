/*
 * Tests the merge of two half-space IES files into one full-sphere light distribution. Each test
 * writes IES text from formula profiles with file(), reads it back, turns it into lower or upper
 * tables with half_space_tables, and passes both to merge_half_spaces. The merged tables and the
 * rows written for saving are checked against values traced from the same formulas. The tests
 * cover the seam at 90°, turning the upper half by a small angle with interpolation, scaling at
 * the seam, colour blocks, the 1991 layout, refusals and the limits of the rotation steps.
 */
#include "visualiser/half_space_merge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "foundations/formats/ies_file.hpp"
#include "foundations/formats/number_text.hpp"
#include "test_support.hpp"
#include "value_lists.hpp"

using namespace q58::visualiser;
namespace fnd = q58::foundations;

namespace {

using q58::test::steps;

using q58::test::join;

using Profile = std::function<double(double c, double gamma)>;

// One half-space file: by default γ runs 0 to 90 in steps of 5, which is 19 angles, over five C
// planes, and each profile gives a value from its C plane and γ angle.
struct HalfFile {
    std::vector<double> gamma = steps(0, 90, 5);
    std::vector<double> c = {0, 90, 180, 270, 360};
    Profile candela;
    Profile colour;  // with a colour block when set
    // Writes the 1991-style header, with its counts on their own lines, instead of the LM-63-2002
    // keyword layout.
    bool layout91 = false;
};

// An IES file read back: an LM-63-2002 file (with a colour block when asked) or one of the
// program's 1991-style layout.
fnd::IesReadResult file(const HalfFile& f) {
    // Builds one text row per C plane, with values over all γ angles, each prefixed by key, so
    // colour rows and candela rows have the same shape.
    auto rows = [&](const Profile& p, const char* key) {
        std::ostringstream out;
        for (double c : f.c) {
            std::vector<double> row;
            for (double g : f.gamma) row.push_back(p(c, g));
            out << key << join(row) << "\r\n";
        }
        return out.str();
    };
    std::ostringstream out;
    if (f.layout91) {
        out << "IESNA91\r\n\"[TEST] measure\"\r\n\"[MANUFACT] LAB\"\r\nTILT=NONE\r\n1\r\n-1\r\n1\r\n"
            << f.gamma.size() << "\r\n"
            << f.c.size() << "\r\n1\r\n2\r\n0.0 0.0 0.0\r\n1.0 1.0 1.0\r\n";
    } else {
        out << "IESNA:LM-63-2002\r\n[LUMINAIRE] Half\r\n";
        // The block's counts and its X, Y and Z rows all come from the one colour profile, so the
        // three rows of a plane are equal.
        if (f.colour)
            out << "[Number_of_C] " << f.c.size() << "\r\n[Number_of_y] " << f.gamma.size() << "\r\n"
                << rows(f.colour, "[_X] ") << rows(f.colour, "[_Y] ") << rows(f.colour, "[_Z] ");
        // Photometric line with one lamp, 1000 lm, the γ count and then the C count, followed by
        // the ballast line.
        out << "TILT=NONE\r\n1 1000 1 " << f.gamma.size() << " " << f.c.size() << " 1 2 0 0 0\r\n1 1 10\r\n";
    }
    // Both layouts end with the γ list, the C list and one candela row per C plane.
    out << join(f.gamma) << "\r\n" << join(f.c) << "\r\n" << rows(f.candela, "");
    return fnd::read_ies_text(out.str(), "half.ies");
}

// The flag tells half_space_tables whether the file is the upper half, whose γ angles are counted
// from the zenith.
LidTableSet lower(const HalfFile& f) { return half_space_tables(file(f), false).set; }
LidTableSet upper(const HalfFile& f) { return half_space_tables(file(f), true).set; }

MergedLid merged(const LidTableSet& lo, const LidTableSet& up, double delta = 0, bool scaling = false) {
    auto result = merge_half_spaces(lo, up, delta, scaling);
    // A refusal is reported as a test failure carrying its message, so the output says why the
    // merge did not happen.
    if (auto* refused = std::get_if<MergeRefusal>(&result)) ADD_FAILURE() << refused->message;
    return std::get<MergedLid>(std::move(result));
}

// Returns the refusal message, or "merged" when the merge went through, so one string comparison
// checks either outcome.
std::string refusal(const LidTableSet& lo, const LidTableSet& up) {
    auto result = merge_half_spaces(lo, up, 0, false);
    auto* refused = std::get_if<MergeRefusal>(&result);
    return refused ? refused->message : "merged";
}

// The two halves use different formulas so a value taken from the wrong half shows, and the upper
// one is curved in γ so interpolation errors show too.
double lower_value(double c, double g) { return 1000 + c + g; }
double upper_value(double c, double g) { return 500 + c + g * g / 100; }

}  // namespace

TEST(HalfSpaceMerge, TwoHalfSpacesMakeOneSphere) {
    const MergedLid m = merged(lower({.candela = lower_value}), upper({.candela = upper_value}));
    const auto& s = m.set;
    // Merged γ runs 0 to 180 in steps of 5: the 19 lower angles plus the 18 upper ones above 90.
    EXPECT_EQ(s.katy_y_unch, steps(0, 180, 5));
    ASSERT_EQ(s.katy_y_unch.size(), 37u);
    EXPECT_EQ(s.katy_C_unch, (std::vector<double>{0, 90, 180, 270, 360}));
    for (std::size_t j = 0; j < s.katy_C_unch.size(); ++j) {
        const double c = s.katy_C_unch[j];
        for (std::size_t i = 0; i < 37; ++i) {
            const double g = s.katy_y_unch[i];
            // The upper file's γ = 0 lands at 180°; its 90° values are not used.
            EXPECT_DOUBLE_EQ(s.wart_I_unch[j][i], g <= 90 ? lower_value(c, g) : upper_value(c, 180 - g))
                << "C" << c << " γ" << g;
        }
    }
    EXPECT_TRUE(s.parametry_oprawy.empty());
    EXPECT_FALSE(s.has_xyz());

    // Written under the lower file's header with the merged counts.
    const auto& rows = m.rows;
    // Rows are the first line, [LUMINAIRE], TILT, the photometric line at 3 with 37 γ angles and 5
    // C planes, the ballast line, the γ list at 5, the C list at 6, and five candela rows from 7:
    // twelve in all.
    EXPECT_EQ(rows[0], (fnd::IesFields{"IESNA:LM-63-2002"}));
    EXPECT_EQ(rows[3], (fnd::IesFields{"1", "1000", "1", "37", "5", "1", "2", "0", "0", "0"}));
    EXPECT_EQ(rows[5].size(), 37u);
    EXPECT_EQ(rows[5].back(), "180.0");
    EXPECT_EQ(rows[6], (fnd::IesFields{"0.0", "90.0", "180.0", "270.0", "360.0"}));
    // Row 7 is C0, and its entry 19 is γ 95°, the upper value at 85°: 500 + 85²/100 = 572.25,
    // written rounded half-even to two places.
    EXPECT_EQ(rows[7][19], fnd::repr(fnd::round_half_even(upper_value(0, 85), 2)));
    EXPECT_EQ(rows.size(), 7u + 5u);
}

TEST(HalfSpaceMerge, TurningTheUpperHalf) {
    auto square = [](double, double g) { return g * g + 100; };
    const auto lo = lower({.candela = lower_value});
    const auto up = upper({.candela = square});
    // delta = 0.5 turns the upper half by half a degree, so every upper value is read between
    // samples.
    const MergedLid m = merged(lo, up, 0.5);
    const auto& I = m.set.wart_I_unch;
    // C < 180°: at g the upper value at γ = 180.5° − g; at 95° that is 85.5°, beyond the last
    // sample, on the line through 80° and 85°.
    EXPECT_DOUBLE_EQ(I[1][19], 7225 + 0.5 * (7225 - 6400) / 5 + 100);
    // 80.5° between 80° and 85°: the chord of g² lies (g − 80)(85 − g) above the curve.
    EXPECT_DOUBLE_EQ(I[1][20], 80.5 * 80.5 + 100 + 0.5 * 4.5);
    // C ≥ 180°: at g the value at 179.5° − g; at 180° that is −0.5°, on the line through 0° and 5°.
    EXPECT_DOUBLE_EQ(I[2][36], 100 - 0.5 * 25 / 5);
    // On C180 at γ 95° the upper angle is 84.5°, which is 4.5° past 80 and 0.5° short of 85, so
    // the chord lies 4.5 × 0.5 above g².
    EXPECT_DOUBLE_EQ(I[2][19], 84.5 * 84.5 + 100 + 4.5 * 0.5);
    // An extrapolated value below 0 is written as 0.
    const MergedLid dark = merged(lo, upper({.candela = [](double, double g) { return g * g; }}), 0.5);
    // Without the +100, extrapolating to −0.5° gives 0 − 0.5 × 25 / 5 = −2.5, which is then
    // written as 0.
    EXPECT_EQ(fnd::repr(dark.set.wart_I_unch[2][36]), "0.0");
}

TEST(HalfSpaceMerge, SeamScalingFadesOverAQuarterOfTheUpperAngles) {
    // Constant halves, 200 below and 100 above, make the seam ratio f = 200 / 100 = 2.
    const auto lo = lower({.candela = [](double, double) { return 200.0; }});
    const auto up = upper({.candela = [](double, double) { return 100.0; }});
    // k = 18 upper angles: the four nearest the seam take f, (2f + 1)/3, (f + 2)/3 and 1 with f = 2.
    const auto scaled = merged(lo, up, 0, true).set.wart_I_unch[0];
    const double f = 2;
    const std::vector<double> ramp = {f * 100, (2 * f + 1) / 3 * 100, (f + 2) / 3 * 100, 100, 100};
    // Index 19 is γ 95°, the first upper angle; the values are 200, about 166.67, about 133.33,
    // then 100 from the fourth on and at the fifth, past the fade.
    for (std::size_t i = 0; i < ramp.size(); ++i) EXPECT_NEAR(scaled[19 + i], ramp[i], 1e-9) << i;
    // Without scaling, the first upper angle keeps its own value of 100.
    EXPECT_EQ(merged(lo, up, 0, false).set.wart_I_unch[0][19], 100.0);
    // Equal values at the seam: f = 1, nothing changes.
    const auto same = upper({.candela = [](double, double) { return 200.0; }});
    EXPECT_EQ(merged(lo, same, 0, true).set.wart_I_unch, merged(lo, same, 0, false).set.wart_I_unch);
}

TEST(HalfSpaceMerge, TheLowerFileIsCutAtTheSeam) {
    auto colour = [](double c, double g) { return 10 + c + g; };
    // Each case is a lower γ list and how many of its angles stay at or below the seam; angles
    // above 90 and a repeated 90 are not kept.
    struct Case {
        const char* name;
        std::vector<double> gamma;
        std::size_t kept;
    } cases[] = {
        {"0..180", steps(0, 180, 10), 10},
        {"90 twice", {0, 30, 60, 90, 90}, 4},
        {"ends below 90", {0, 30, 60, 80}, 4},
    };
    for (const auto& c : cases) {
        // Both files carry colour, so the X rows are merged as well.
        const auto lo = lower({.gamma = c.gamma, .candela = lower_value, .colour = colour});
        const auto up = upper({.candela = upper_value, .colour = colour});
        const MergedLid m = merged(lo, up);
        const std::vector<double> kept(c.gamma.begin(), c.gamma.begin() + c.kept);
        EXPECT_EQ(std::vector<double>(m.set.katy_y_unch.begin(), m.set.katy_y_unch.begin() + c.kept), kept) << c.name;
        // The first merged angle after the kept lower ones is the upper file's 85°, placed at 95°.
        EXPECT_EQ(m.set.katy_y_unch[c.kept], 95.0) << c.name;
        ASSERT_EQ(m.set.wart_X_unch.size(), 5u) << c.name;
        // Each X row holds the kept lower angles plus the 18 upper ones.
        EXPECT_EQ(m.set.wart_X_unch[0].size(), c.kept + 18) << c.name;
        // Lower colour values keep their text; upper ones are computed.
        EXPECT_EQ(m.set.wart_X_unch[1][1], fnd::repr(colour(90, c.gamma[1]))) << c.name;
        // colour(90, 85) = 185, taken from the upper file's 85° next to the seam.
        EXPECT_EQ(m.set.wart_X_unch[1][c.kept], fnd::repr(colour(90, 85))) << c.name;
    }
}

TEST(HalfSpaceMerge, ColourBlockOnlyWhenBothFilesHaveOne) {
    auto colour = [](double c, double g) { return 10 + c + g; };
    const auto lo_colour = lower({.candela = lower_value, .colour = colour});
    const auto up_colour = upper({.candela = upper_value, .colour = colour});
    const auto up_plain = upper({.candela = upper_value});
    // The standards check compares the first lines, so a plain LM-63-2002 file meets a colour one.
    const MergedLid with = merged(lo_colour, up_colour);
    const MergedLid without = merged(lo_colour, up_plain);
    auto has_block = [](const MergedLid& m) {
        for (const auto& r : m.rows)
            if (!r.empty() && r[0] == "[Number_of_C]") return r == fnd::IesFields{"[Number_of_C]", "5"};
        return false;
    };
    EXPECT_TRUE(has_block(with));
    EXPECT_TRUE(with.set.has_xyz());
    EXPECT_FALSE(has_block(without));
    EXPECT_FALSE(without.set.has_xyz());
    // Reading the written text back gives five X rows of 37 values, so the block matches the
    // merged grid.
    const auto read = fnd::read_ies_text(fnd::ies_rows_text(with.rows), "merged.ies");
    EXPECT_EQ(read.x_rows.size(), 5u);
    EXPECT_EQ(read.x_rows[0].size(), 37u);
}

TEST(HalfSpaceMerge, The1991LayoutMergesWithNewCounts) {
    const MergedLid m =
        merged(lower({.candela = lower_value, .layout91 = true}), upper({.candela = upper_value, .layout91 = true}));
    // In the 1991 layout the γ count 37 sits on row 7 and the C count 5 on row 8, after the first
    // line, two keyword lines, TILT and three lamp lines.
    EXPECT_EQ(m.rows[0], (fnd::IesFields{"IESNA91"}));
    EXPECT_EQ(m.rows[7], (fnd::IesFields{"37"}));
    EXPECT_EQ(m.rows[8], (fnd::IesFields{"5"}));
    const auto read = fnd::read_ies_text(fnd::ies_rows_text(m.rows), "merged.ies");
    EXPECT_EQ(read.gamma_angles.size(), 37u);
    // Neither 1991 file has a colour block, so none is read back.
    EXPECT_TRUE(read.x_rows.empty());
}

TEST(HalfSpaceMerge, RefusalsSayWhy) {
    const auto lo = lower({.candela = lower_value});
    const auto up = upper({.candela = upper_value});
    // The upper file's first line differs, so the merge is refused for different standards.
    EXPECT_EQ(refusal(lo, upper({.candela = upper_value, .layout91 = true})),
              "It is not possible to compile LID 360 \ndue to different IESNA standards in both .ies files.");
    // C planes 0, 45 and 90 do not match the lower file's five planes.
    EXPECT_EQ(refusal(lo, upper({.c = {0, 45, 90}, .candela = upper_value})),
              "It is not possible to do the 360 LID\n because of different C planes in both .ies files.");
    // Upper γ 90, 120 and 180 has nothing below 90.
    EXPECT_EQ(refusal(lo, upper({.gamma = {90, 120, 180}, .candela = upper_value})),
              "It is not possible to do the 360 LID\n because the upper .ies file has no γ angles below 90°.");
    // Lower γ 90 and 120 leaves only 90 at or below the seam, a single angle.
    EXPECT_EQ(refusal(lower({.gamma = {90, 120}, .candela = lower_value}), up),
              "It is not possible to do the 360 LID\n because the lower .ies file has fewer than two γ angles up "
              "to 90°.");
    EXPECT_EQ(refusal(lo, up), "merged");
}

TEST(HalfSpaceMerge, UpperFilesCountFromTheZenith) {
    const HalfSpaceLoad load = half_space_tables(file({.c = {0, 180}, .candela = upper_value}), true);
    // Upper γ runs from 180 down to 90, so the file's 0° sits at 180° on the merged scale.
    EXPECT_EQ(load.set.katy_y_unch.front(), 180.0);
    EXPECT_EQ(load.set.katy_y_unch.back(), 90.0);
    // The two planes 0 and 180 are completed to nine.
    EXPECT_EQ(load.set.katy_C_unch.size(), 9u);
    // After a prompt entry, only planes below 180 are listed; the read plane 0 shows as C0.0 and
    // the completed ones as whole numbers.
    EXPECT_EQ(load.plane_choices, (std::vector<std::string>{"Select C plane", "C0.0", "C45", "C90", "C135"}));
    EXPECT_EQ(load.first_c, 0.0);
}

TEST(HalfSpaceMerge, RotationSteps) {
    double delta = 0;
    std::vector<std::string> right;
    while (auto next = rotated_right(delta)) right.push_back(fnd::repr(delta = *next));
    EXPECT_EQ(right, (std::vector<std::string>{"-0.5", "-1.0", "-1.5", "-2.0"}));
    delta = 0;
    std::vector<std::string> left;
    while (auto next = rotated_left(delta)) left.push_back(fnd::repr(delta = *next));
    // Turning left mirrors this, up to 2.0.
    EXPECT_EQ(left, (std::vector<std::string>{"0.5", "1.0", "1.5", "2.0"}));
}
