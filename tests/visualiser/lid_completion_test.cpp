/*
 * Tests how a file's C planes are completed to a full circle, where each added plane copies the
 * intensity row of a counterpart plane in the file, chosen by the file's symmetry case. Each test
 * row holds its own angle, so reading the first value back shows which file plane a completed
 * plane copies. The tests also cover colour rows following the same planes, errors when row counts
 * differ from the angle count, the grid step taken from the common divisor of a partial file's
 * gaps, and plane labels that keep whether an angle is a file angle or an added one.
 */
#include "visualiser/lid_completion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

using namespace q58::visualiser;

namespace {

using q58::test::steps;

// Each plane's row is its own angle, so the completed rows tell which plane they copy.
std::vector<std::vector<double>> rows_named_by_angle(const std::vector<double>& c) {
    // Two equal values per row, so every row has the same length and the rows stay tied to their
    // angles after copying.
    std::vector<std::vector<double>> rows;
    for (double a : c) rows.push_back({a, a});
    return rows;
}

std::vector<double> source_angles(const CompletedLid& done) {
    std::vector<double> out;
    // The first value of a completed row is the file angle whose row it copies, since every row
    // was filled with its own angle.
    for (const auto& row : done.intensities) out.push_back(row[0]);
    return out;
}

}  // namespace

// For each case, complete_c_planes names the symmetry case, and uzupelnij_polplaszczyzny_C must
// give both the expected angles and, for each completed plane, the file angle it copies.
TEST(LidCompletion, EachSymmetryCaseAddsTheMissingPlanesWithTheirCounterpartsRows) {
    struct Case {
        const char* name;
        std::vector<double> c;
        CompletionCase kind;
        std::vector<double> angles;
        std::vector<double> copies;  // the file angle whose row each completed plane holds
    } cases[] = {
        {"two planes",
         {0, 180},
         CompletionCase::two_planes,
         {0, 45, 90, 135, 180, 225, 270, 315, 360},
         {0, 0, 180, 180, 180, 180, 180, 0, 0}},
        {"quadrant", steps(0, 90, 15), CompletionCase::quadrant, steps(0, 360, 15), {0,  15, 30, 45, 60, 75, 90, 75, 60,
                                                                                     45, 30, 15, 0,  15, 30, 45, 60, 75,
                                                                                     90, 75, 60, 45, 30, 15, 0}},
        {"C0 alone", {0}, CompletionCase::partial, {0, 180, 360}, {0, 0, 0}},
        {"0 and 90", {0, 90}, CompletionCase::quadrant, {0, 90, 180, 270, 360}, {0, 90, 0, 90, 0}},
        // A half circle is mirrored about its own plane: 195..345 take 165..15, not 15..165.
        {"half circle",
         steps(0, 180, 15),
         CompletionCase::partial,
         steps(0, 360, 15),
         {0, 15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180, 165, 150, 135, 120, 105, 90, 75, 60, 45, 30, 15, 0}},
        {"all but 360",
         steps(0, 337.5, 22.5),
         CompletionCase::partial,
         steps(0, 360, 22.5),
         {0, 22.5, 45, 67.5, 90, 112.5, 135, 157.5, 180, 202.5, 225, 247.5, 270, 292.5, 315, 337.5, 0}},
        // Mirrored about the 90-270 plane: 0 and 360 take 180, 45 takes 135, 315 takes 225.
        {"90 to 270",
         {90, 135, 180, 225, 270},
         CompletionCase::partial,
         {0, 45, 90, 135, 180, 225, 270, 315, 360},
         {180, 135, 90, 135, 180, 225, 270, 225, 180}},
        // Any other part of the circle takes the opposite planes (360 would take C0, not read).
        {"45 to 180", {45, 90, 135, 180}, CompletionCase::partial, {0, 45, 90, 135, 180, 225, 270, 315},
         {180, 45, 90, 135, 180, 45, 90, 135}},
        // A file ending at 360 is taken as it is, gaps and order included.
        {"ends at 360", {90, 0, 360}, CompletionCase::complete, {90, 0, 360}, {90, 0, 360}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(complete_c_planes(c.c).kind, c.kind);
        const CompletedLid done = uzupelnij_polplaszczyzny_C(c.c, rows_named_by_angle(c.c));
        ASSERT_EQ(done.c_angles.size(), c.angles.size());
        // Compared within 1e-9 and not exactly, because angles such as the 22.5° steps are built
        // by adding a step to a running angle.
        for (std::size_t i = 0; i < c.angles.size(); ++i) EXPECT_NEAR(done.c_angles[i], c.angles[i], 1e-9) << i;
        EXPECT_EQ(source_angles(done), c.copies);
    }
}

TEST(LidCompletion, ColourRowsFollowTheirPlanesAndMustMatchTheAngles) {
    const std::vector<double> c{0, 180};
    const q58::foundations::IesTextRows x{{"1", "2"}, {"3", "4"}}, y{{"5", "6"}, {"7", "8"}}, z{{"9", "9"}, {"0", "0"}};
    const CompletedLid done = uzupelnij_polplaszczyzny_C(c, rows_named_by_angle(c), x, y, z);
    ASSERT_EQ(done.x.size(), 9u);
    // Indices follow the two-plane grid 0, 45, …, 360, so index 1 is 45°, index 2 is 90° and index
    // 8 is 360°.
    EXPECT_EQ(done.x[1], x[0]);  // 45 copies C0
    EXPECT_EQ(done.y[2], y[1]);  // 90 copies C180
    EXPECT_EQ(done.z[8], z[0]);  // 360 copies C0
    EXPECT_TRUE(uzupelnij_polplaszczyzny_C(c, rows_named_by_angle(c)).x.empty());

    // One row of one value for two angles does not fit the angle list and throws; an x table with
    // one row for two angles throws the same way.
    EXPECT_THROW(uzupelnij_polplaszczyzny_C(c, {{1.0}}), CompletionError);
    EXPECT_THROW(uzupelnij_polplaszczyzny_C(c, rows_named_by_angle(c), {{"1"}}, y, z), CompletionError);
}

TEST(LidCompletion, StepOfAPartialFileIsTheCommonDivisorOfItsGaps) {
    // Gaps of 10 and 15 give a 5° grid: 190 copies 10, 200 copies 20 (absent in the file:
    // nothing), 225 copies 45.
    const std::vector<double> c{0, 10, 25, 45};
    // Gaps of 10, 15 and 20 have 5 as their greatest common divisor, so the added planes lie on a
    // 5° grid that runs up to 360.
    const auto planes = complete_c_planes(c);
    auto has = [&](double a) {
        for (double x : planes.angles)
            if (std::abs(x - a) < 1e-9) return true;
        return false;
    };
    EXPECT_TRUE(has(190));
    EXPECT_FALSE(has(200));
    EXPECT_TRUE(has(225));
    EXPECT_TRUE(has(360));

    const std::int64_t none[] = {0};
    const std::int64_t some[] = {150000, 225000, 0};
    // A single zero gives 0, and a zero among other values leaves their divisor at 75000, so zero
    // entries do not lower the result.
    EXPECT_EQ(gcd_lista(none), 0);
    EXPECT_EQ(gcd_lista(some), 75000);
}

TEST(LidCompletion, PlaneLabelsKeepTheAngleKind) {
    EXPECT_EQ(c_plane_label(0, false), "C0.0");
    EXPECT_EQ(c_plane_label(22.5, false), "C22.5");
    EXPECT_EQ(c_plane_label(45, true), "C45");
    // For the file angles 0 and 180 the label keeps one decimal, "C0.0" and "C180.0", while the
    // added planes are flagged as whole numbers and print without one.
    const auto planes = complete_c_planes(std::vector<double>{0, 180});
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < planes.angles.size(); ++i)
        labels.push_back(c_plane_label(planes.angles[i], planes.whole_number[i]));
    EXPECT_EQ(labels,
              (std::vector<std::string>{"C0.0", "C45", "C90", "C135", "C180.0", "C225", "C270", "C315", "C360"}));
}
