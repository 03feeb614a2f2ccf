// The IES files of measurements: the planes in ascending C order with their candela and colour
// rows, the header rows of a goniometer run and of a moving-head run, planes with missing
// points, and write failures.
#include "sequencer/measurement_ies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "foundations/formats/number_text.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

namespace fs = std::filesystem;
using foundations::read_file;

// Builds one half-plane with a point per gamma, all at the same C and value; gamma becomes text at
// 4 decimals, the value at `decimals`, and the illuminance is value / 32.0356 at 1 decimal, so a
// value of 100 gives about 3.1.
HalfPlane plane(double c, const std::vector<double>& gammas, double value, int decimals = 1) {
    HalfPlane p;
    for (double g : gammas) {
        p.c.push_back(c);
        p.gamma.push_back(plane_text(g, 4));
        p.values.push_back(plane_text(value, decimals));
        p.illuminance.push_back(plane_text(value / 32.0356, 1));
    }
    return p;
}
using q58::test::steps;

// A run of full sweeps at C step 15: planes 0, 180, 15, 195, …, each of value C + 1, and the
// colour sets X = value/10, Y = value/20, Z = value/40.
struct FullSweepRun {
    HalfPlaneLists i, x, y, z;
    // Each C is pushed with its opposite at once, so the lists arrive interleaved as 0, 180, 15,
    // 195, …, 165, 345; 12 passes make 24 planes, and steps(0, 90, 2.5) gives 37 gammas per plane,
    // 0 through 90.
    FullSweepRun() {
        for (int c = 0; c < 180; c += 15) {
            for (int cc : {c, c + 180}) {
                i.push_back(plane(cc, steps(0, 90, 2.5), cc + 1));
                x.push_back(plane(cc, steps(0, 90, 2.5), (cc + 1) / 10.0, 3));
                y.push_back(plane(cc, steps(0, 90, 2.5), (cc + 1) / 20.0, 3));
                z.push_back(plane(cc, steps(0, 90, 2.5), (cc + 1) / 40.0, 3));
            }
        }
    }
};

foundations::GoniometerRunEntries desk_lamp() {
    foundations::GoniometerRunEntries e;
    e.luminaire_name = "Desk lamp";
    e.height = "0,25";
    e.width = "0.3";
    e.distance_m = 5.66;
    e.year = 2025;
    e.month = 3;
    e.day = 7;
    e.hour = 9;
    e.minute = 5;
    return e;
}

TEST(MeasurementIes, GoniometerFilesListThePlanesInAscendingC) {
    q58::test::TempDir dir;
    const FullSweepRun run;
    const auto e = desk_lamp();
    // All three files come from the same interleaved lists: 001 is the IESNA91 form, while 002 and
    // 003 are the LM-63 pair, with 003 also taking the X, Y, Z sets.
    generate_ies_IESNA_1991(dir / "001.ies", foundations::goniometer_iesna91_header(e), run.i, IesRunKind::goniometer);
    generate_ies_IESNA_2002(dir / "002.ies", dir / "003.ies", foundations::goniometer_lm63_header(e), run.i, run.x,
                            run.y, run.z);
    for (const char* name : {"001.ies", "002.ies", "003.ies"}) {
        const auto r = read_file(dir / name);
        ASSERT_EQ(r.c_angles.size(), 24u) << name;
        ASSERT_EQ(r.gamma_angles.size(), 37u) << name;
        // Index k must hold C 15·k even though the input put C 180 second, so index 1 is C 15, not
        // C 180.
        for (std::size_t k = 0; k < 24; ++k) {
            EXPECT_EQ(r.c_angles[k], 15.0 * static_cast<double>(k)) << name;
            EXPECT_EQ(r.candela[k].front(), r.c_angles[k] + 1) << name;  // each row moved with its plane
        }
        EXPECT_EQ(r.gamma_angles.back(), 90.0);
    }
    const std::string colour = q58::test::read_text(dir / "003.ies");
    EXPECT_NE(colour.find("\r\n[LUMINAIRE] \"Desk lamp\"\r\n"), std::string::npos);
    EXPECT_NE(colour.find("\r\n[ISSUEDATE] 9_5\r\n"), std::string::npos);
    EXPECT_NE(colour.find("\r\n[TEST] \r\n"), std::string::npos);
    // The desk lamp's height "0,25" comes out as 0.25, so a comma is read as the decimal point; 37
    // and 24 are the gamma and plane counts.
    EXPECT_NE(colour.find("\r\n1 1.0 1.0 37 24 1 2 0.3 0.0 0.25\r\n"), std::string::npos);
    const auto r = read_file(dir / "003.ies");
    // 72 colour rows of 38 fields, planes in ascending C, values rounded to 2 decimals.
    ASSERT_EQ(r.x_rows.size(), 24u);
    ASSERT_EQ(r.z_rows.size(), 24u);
    EXPECT_EQ(r.x_rows[1].size(), 37u);
    EXPECT_EQ(r.x_rows[1][0], "1.6");    // C 15: 16/10
    EXPECT_EQ(r.z_rows[1][0], "0.4");    // 16/40
    EXPECT_EQ(r.y_rows[13][0], "9.8");   // C 195: 196/20
    // Only the colour file carries the [_X] rows; the plain LM-63 file must not.
    EXPECT_EQ(q58::test::read_text(dir / "002.ies").find("[_X]"), std::string::npos);
    // rfind from position 0 can only match at the very start, so this checks that the file begins
    // with these header lines.
    EXPECT_EQ(q58::test::read_text(dir / "001.ies").rfind("IESNA91\r\n\"[TEST] measure\"\r\n\"[MANUFACT] LAB\"\r\n", 0),
              0u);
}

TEST(MeasurementIes, MovingHeadFilesCarryTheirOwnNumbers) {
    q58::test::TempDir dir;
    HalfPlaneLists i{plane(0, steps(0, 30, 10), 100), plane(180, steps(0, 30, 10), 100)};
    foundations::MovingHeadRunInfo info;
    info.mode_name = "custom";
    info.calibration_mode_name = "center";
    info.fixture_name = "Spot 1";
    info.distance_m = 10;
    generate_ies_IESNA_1991(dir / "a.ies", foundations::moving_head_iesna91_header(info), i, IesRunKind::moving_head);
    generate_ies_IESNA_2002_dmx(dir / "b.ies", dir / "c.ies", foundations::moving_head_lm63_header(info), i, i, i, i);
    const std::string a = q58::test::read_text(dir / "a.ies");
    // The test line shows the mode name, two spaces, then the calibration name.
    EXPECT_EQ(a.rfind("IESNA91\r\n\"[TEST] custom  center\"\r\n\"[MANUFACT] MARLO\"\r\n", 0), 0u);
    EXPECT_NE(a.find("\r\n0 180\r\n"), std::string::npos);  // whole-number C angles
    const std::string b = q58::test::read_text(dir / "b.ies");
    // Unlike the goniometer header's fixed 1.0, this header row carries the total flux that
    // analiza_wynikow_dmx computes from the planes, printed by repr; 4 and 2 are the gamma and
    // plane counts.
    const double flux = analiza_wynikow_dmx(i).total;
    EXPECT_NE(b.find("\r\n1 " + foundations::repr(flux) + " 1.0 4 2 1.0 2.0 0.1 0.1 0.1\r\n"), std::string::npos) << b;
    EXPECT_NE(b.find("\r\n[TEST] \"custom  center\"\r\n"), std::string::npos);
    // One X row per plane: the two planes of i.
    EXPECT_EQ(read_file(dir / "c.ies").x_rows.size(), 2u);
}

TEST(MeasurementIes, PlanesWithMissingPoints) {
    q58::test::TempDir dir;
    foundations::MovingHeadRunInfo info;
    // A point missing inside a plane takes the straight line between its neighbours.
    HalfPlane gap = plane(0, {0, 10, 30}, 100);
    // Plane 0 now reads 100, 100, 50 at gammas 0, 10, 30; the gamma 20 that the other planes have
    // is filled halfway between 100 and 50, giving 75.
    gap.values[2] = " 50.0";
    HalfPlaneLists lists{gap, plane(90, {0, 10, 20, 30}, 80), plane(180, {0, 10, 20, 30}, 80),
                         plane(270, {0, 10, 20, 30}, 80)};
    generate_ies_IESNA_1991(dir / "gap.ies", foundations::moving_head_iesna91_header(info), lists,
                            IesRunKind::moving_head);
    const auto r = read_file(dir / "gap.ies");
    // The written gamma list has four entries, as in the full planes, so the gap plane gains a
    // point instead of the others losing one.
    ASSERT_EQ(r.gamma_angles.size(), 4u);
    EXPECT_EQ(r.candela[0], (std::vector<double>{100, 100, 75, 50}));

    // A plane that ends short and that no partner completes cannot be written: nothing is.
    HalfPlaneLists short_plane{plane(0, {0, 10, 20, 30}, 80), plane(90, {0, 10}, 80), plane(180, {0, 10, 20, 30}, 80)};
    // Plane 90 stops at gamma 10 and no plane in the lists completes it, so the write throws and
    // neither file of the pair is left behind.
    EXPECT_THROW(generate_ies_IESNA_2002_dmx(dir / "s.ies", dir / "s_xyz.ies", foundations::moving_head_lm63_header(info),
                                             short_plane, short_plane, short_plane, short_plane),
                 MeasurementIesError);
    EXPECT_FALSE(fs::exists(dir / "s.ies"));
    EXPECT_FALSE(fs::exists(dir / "s_xyz.ies"));
}

TEST(MeasurementIes, AFileThatCannotBeWrittenIsReportedAndTheOtherIsWritten) {
    q58::test::TempDir dir;
    const FullSweepRun run;
    const auto header = foundations::goniometer_lm63_header(desk_lamp());
    // A try/catch is used in place of EXPECT_THROW because the message must name the colour file
    // and must not name the plain one.
    try {
        // The colour file's folder "missing" does not exist, so only that write can fail.
        generate_ies_IESNA_2002(dir / "plain.ies", dir / "missing" / "colour.ies", header, run.i, run.x, run.y, run.z);
        ADD_FAILURE() << "no error";
    } catch (const MeasurementIesError& e) {
        EXPECT_NE(std::string(e.what()).find("colour.ies"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("plain.ies"), std::string::npos) << e.what();
    }
    // The plain file is still written even though the call threw.
    EXPECT_TRUE(fs::exists(dir / "plain.ies"));
}

}  // namespace
}  // namespace q58::sequencer
