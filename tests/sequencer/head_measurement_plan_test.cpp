// The plan of a moving-head measurement, its result folder and the texts of its files.
#include "sequencer/head_measurement_plan.hpp"
#include "sequencer/head_measurement_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "test_support.hpp"

namespace q58::sequencer {
namespace {

// Expected plan texts are whole strings, so they also pin list_text's format: the rows show 0 and
// 180 printed bare but 90.0, 270.0 and the like with a decimal.
std::string texts(const std::vector<HeldAngle>& angles) { return list_text(angles); }

// Each row's order begins 0, 180, so the two halves of the first vertical plane come first; for
// step 90 the rest is 90.0 and its opposite 270.0.
TEST(HeadMeasurementPlan, PlaneOrderForEveryKindOfStep) {
    struct Row {
        double step;
        const char* order;
    };
    const Row rows[] = {
        {180, "[0, 180]"},
        {90, "[0, 180, 90.0, 270.0]"},
        {45, "[0, 180, 45.0, 225.0, 90.0, 270.0, 135.0, 315.0]"},
        {120, "[0, 180, 120.0, 300.0, 240.0]"},
        {100, "[0, 180, 100.0, 280.0, 200.0, 120.0, 300.0, 220.0, 140.0, 320.0, 240.0, 160.0, 340.0, 260.0]"},
    };
    for (const Row& r : rows) EXPECT_EQ(texts(head_plane_order(r.step)), r.order) << r.step;
    EXPECT_EQ(head_plane_order(30).size(), 12u);
    // Step 1 gives one plane per degree, 360 in all.
    EXPECT_EQ(head_plane_order(1).size(), 360u);
}

TEST(HeadMeasurementPlan, EveryStepEndsWithoutMeasuringAPlaneTwice) {
    // Steps that do not divide 360 (7, 77, 7.3, 0.7, 250) must still give a finite list within
    // kMaxHeadPlanes, each value below 360.
    for (double step : {1.0, 7.0, 77.0, 179.0, 7.3, 0.7, 250.0}) {
        const auto order = head_plane_order(step);
        ASSERT_LE(order.size(), kMaxHeadPlanes) << step;
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_LT(order[i].value, 360) << step;
            // Every pair is compared, so a plane reached twice by different routes of the order is
            // caught even when not adjacent.
            for (std::size_t j = 0; j < i; ++j) EXPECT_GT(std::abs(order[i].value - order[j].value), 1e-9) << step;
        }
    }
}

TEST(HeadMeasurementPlan, GammaListIsIndexTimesStepEndingInAWholeNinety) {
    struct Row {
        double step;
        std::size_t count;
        const char* head;  // the first values
        const char* tail;  // the last three
    };
    // Counts follow index times step up to 90, then a final 90: step 7 gives 0 to 84 (13 values)
    // plus 90, so 14; step 120 gives only 0 and 90.
    const Row rows[] = {
        {1, 91, "0.0, 1.0, 2.0", "88.0, 89.0, 90]"},
        {2.5, 37, "0.0, 2.5, 5.0", "85.0, 87.5, 90]"},
        // Added up, 900 steps of 0.1 fall just short of 90 and give "89.9, 90.0, 90".
        {0.1, 901, "0.0, 0.1, 0.2", "89.8, 89.9, 90]"},
        {0.15, 601, "0.0, 0.15, 0.3", "89.7, 89.85, 90]"},
        {7, 14, "0.0, 7.0, 14.0", "77.0, 84.0, 90]"},
        {120, 2, "0.0, 90", "0.0, 90]"},
        {0, 901, "0.0, 0.1", "89.9, 90]"},  // no step: the default step
    };
    for (const Row& r : rows) {
        const auto plan = head_gamma_plan(r.step);
        const std::string t = texts(plan);
        EXPECT_EQ(plan.size(), r.count) << r.step;
        // substr(1, ...) skips the opening "[", and the tail strings include the closing "]".
        EXPECT_EQ(t.substr(1, std::string(r.head).size()), r.head) << r.step;
        EXPECT_EQ(t.substr(t.size() - std::string(r.tail).size()), r.tail) << r.step;
        // The final 90 is held as whole, which is why it prints as "90" rather than "90.0".
        EXPECT_TRUE(plan.back().whole);
    }
}

TEST(HeadMeasurementPlan, AnnouncedCValuesAndStepTexts) {
    // Unlike the measuring order, the announced values run upward; step 7 gives 0, 7, ... 357, 52
    // values.
    EXPECT_EQ(texts(announced_c_values(90)), "[0, 90.0, 180.0, 270.0]");
    EXPECT_EQ(announced_c_values(7).size(), 52u);
    // Text that is not a positive number (letters, empty, nan, negative) gives the default passed
    // as the second argument.
    EXPECT_EQ(step_from_text("90", 45), 90);
    EXPECT_EQ(step_from_text("abc", 45), 45);
    EXPECT_EQ(step_from_text("", 0.1), 0.1);
    EXPECT_EQ(step_from_text("nan", 0.1), 0.1);
    EXPECT_EQ(step_from_text("-5", 45), 45);
}

TEST(HeadMeasurementPlan, FallbackAveragingIsCapped) {
    // The values fit 1 + 50000 / t in integer division: 20000 gives 3, 50001 gives 1, 1000 gives
    // 51; 10 and 0 fall back to the cap.
    EXPECT_EQ(fallback_averaging(20000), 3);
    EXPECT_EQ(fallback_averaging(50001), 1);
    EXPECT_EQ(fallback_averaging(1000), 51);
    EXPECT_EQ(fallback_averaging(10), kMaxFallbackAveraging);
    EXPECT_EQ(fallback_averaging(0), kMaxFallbackAveraging);
}

TEST(HeadMeasurementFolder, DatedFolderWithTheHeadNameAsOneLevel) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so this is 2025-03-07 at 9:05:03; the time
    // part is written without zero padding.
    t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
    const auto f = head_result_folder("/data/results", "MH 5", t);
    EXPECT_EQ(f.data_dzisiejsza, "2025-03-07");
    EXPECT_EQ(f.godzina_pomiaru, "9_5_3");
    EXPECT_EQ(f.katalog_pomiarow, "/data/results/Tarvek/DMX_LID/2025-03-07/9_5_3_MH 5");
    // An empty head name still leaves the "_" after the time.
    EXPECT_EQ(head_result_folder("/r", "", t).katalog_pomiarow, "/r/Tarvek/DMX_LID/2025-03-07/9_5_3_");

    struct Row {
        const char* name;
        const char* folder;
    };
    // Slashes, backslashes, colons, quotes, angle brackets, pipe, star, question mark and control
    // characters become "_", so the name stays one folder level; non-ASCII letters are kept.
    const Row rows[] = {
        {"../../etc", ".._.._etc"},
        {"A/B\\C", "A_B_C"},
        {"Spot: \"X\" <1>|*?", "Spot_ _X_ _1____"},
        {"tab\there\nnew", "tab_here_new"},
        {"Łódź Wash", "Łódź Wash"},
    };
    for (const Row& r : rows) EXPECT_EQ(head_folder_name(r.name), r.folder) << r.name;
    EXPECT_EQ(head_folder_name(std::string(100, 'x')).size(), 64u);
    // The name is cut at 64 bytes, so the two-byte "ä" after 80 x's is dropped with the rest.
    EXPECT_EQ(head_folder_name(std::string(80, 'x') + "ä"), std::string(64, 'x'));
}

TEST(HeadMeasurementFolder, LevelsAreMadeAndAFailureIsNamed) {
    q58::test::TempDir dir;
    std::tm t{};
    t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
    const auto f = head_result_folder(dir.path().string(), "a/b", t);
    // A falsy result means success; the optional holds an error text only on failure.
    EXPECT_FALSE(create_head_result_folder(f));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Tarvek/DMX_LID/2025-03-07/9_5_3_a_b"));
    EXPECT_FALSE(create_head_result_folder(f));  // existing levels are fine

    // A result root that does not exist is not made; the error names it.
    const auto missing = head_result_folder((dir / "gone").string(), "MH", t);
    const auto error = create_head_result_folder(missing);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("does not exist"), std::string::npos);

    // A file where a level belongs: the level cannot be made.
    const auto blocked = dir / "blocked";
    std::filesystem::create_directory(blocked);
    q58::test::write_text(blocked / "Tarvek", "not a folder");
    const auto e = create_head_result_folder(head_result_folder(blocked.string(), "MH", t));
    ASSERT_TRUE(e);
    EXPECT_NE(e->find("Cannot create the folder"), std::string::npos);
}

TEST(HeadMeasurementFiles, TxtLinesAndCsvText) {
    // Each value is written in scientific form with 18 decimals, separated by spaces and ended by
    // "\n"; NaN is written as "nan".
    EXPECT_EQ(txt_line({45, 0.0, -1.5}), "4.500000000000000000e+01 0.000000000000000000e+00 -1.500000000000000000e+00\n");
    EXPECT_EQ(txt_line(std::vector<double>{std::nan("")}), "nan\n");
    EXPECT_EQ(txt_line({}), "\n");
    // Fields holding ";", quotes or a newline are quoted with inner quotes doubled, as is a row
    // whose only field is empty; rows end in CRLF.
    const CsvRows rows = {{"TRYB POMIARU", "custom"}, {""}, {"a;b", "say \"hi\"", "    "}, {"x\ny"}, {"", ""}};
    EXPECT_EQ(csv_text(rows),
              "TRYB POMIARU;custom\r\n\"\"\r\n\"a;b\";\"say \"\"hi\"\"\";    \r\n\"x\ny\"\r\n;\r\n");
}

// A point's verdict in the files of a head's run: its spectrum file says it gives no colour (or is
// saturated), the colour sets of the IXYZ file hold 0 for it (X, Y and Z of noise were written
// and the visualiser made a colour of them), the CSV's colour block "n/a" where no value holds.
TEST(HeadMeasurementFiles, APointsVerdictInItsFiles) {
    HeadPlane plane;
    plane.c = {0, true};
    const auto point = [](double gamma, double Y, bool colour, bool saturated) {
        HeadPoint p;
        p.gamma = {gamma, true};
        // X and Z are fixed multiples of Y, and a point without colour has a NaN CCT.
        p.Y = Y, p.X = 1.1 * Y, p.Z = 0.4 * Y, p.CCT = colour ? 2900 : std::nan("");
        p.colour = colour;
        p.saturated = saturated;
        return p;
    };
    plane.points = {point(0, 100, true, false), point(10, 0.2, false, false), point(20, 300, false, true)};
    // Intensity is Y times R squared: 100 at R 2.0 gives 400, 0.2 gives 0.8, 300 gives 1200, kept
    // even where the colour sets write 0.
    const HeadRunSets sets = head_run_sets({plane}, 2.0);
    ASSERT_EQ(sets.x.size(), 1u);
    EXPECT_EQ(sets.x[0].values, (std::vector<std::string>{" 110.0", " 0.0", " 0.0"}));
    EXPECT_EQ(sets.y[0].values, (std::vector<std::string>{" 100.0", " 0.0", " 0.0"}));
    EXPECT_EQ(sets.z[0].values, (std::vector<std::string>{" 40.0", " 0.0", " 0.0"}));
    EXPECT_EQ(sets.intensity[0].values, (std::vector<std::string>{" 400.0", " 0.8", " 1200.0"}));

    CsvRows rows;
    append_colour_block(rows, plane);
    ASSERT_EQ(rows.size(), 7u);
    // X is printed at full double precision, so 1.1 times 100 shows as 110.00000000000001; Y keeps
    // the dark point's 0.2 but not the saturated one's.
    EXPECT_EQ(rows[3], (std::vector<std::string>{"110.00000000000001", "n/a", "n/a"}));  // X
    EXPECT_EQ(rows[4], (std::vector<std::string>{"100.0", "0.2", "n/a"}));              // Y
    EXPECT_EQ(rows[6], (std::vector<std::string>{"2900.0", "n/a", "n/a"}));             // CCT

    PointResult dark;
    dark.Y = 0.2;
    dark.x = kNoValue;
    // A reading whose x is kNoValue loses its dominant wavelength to "n/a" and gains a "No
    // colour:" row.
    const CurrentSpectrum spectrum{{{"Date:", "2025-03-07"}, {"Dominant wavelenght:", "612"}}, {350}, {0.1}};
    EXPECT_EQ(spectrum_with_verdict(spectrum, dark).info,
              (InfoRows{{"Date:", "2025-03-07"},
                        {"Dominant wavelenght:", "n/a"},
                        {"No colour:", "No light: the spectrum is too weak to give a colour."}}));
    PointResult cut;
    cut.Y = 300;
    cut.verdict = colorimetry::ColourVerdict::saturated_frame("Saturated: 65535 counts at 1.000 s");
    const InfoRows cut_rows = spectrum_with_verdict(spectrum, cut).info;
    // A saturated verdict appends one row, "Saturated: True", after the three kept rows.
    ASSERT_EQ(cut_rows.size(), 4u);
    EXPECT_EQ(cut_rows[3], (std::pair<std::string, std::string>{"Saturated:", "True"}));
}

}  // namespace
}  // namespace q58::sequencer
