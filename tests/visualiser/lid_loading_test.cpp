#include "visualiser/lid_loading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "foundations/formats/number_text.hpp"
#include "foundations/numerics/lid_regrid.hpp"
#include "test_support.hpp"
#include "visualiser/ies_save.hpp"
#include "visualiser/lid_csv_export.hpp"
#include "value_lists.hpp"

using namespace q58::visualiser;
namespace fnd = q58::foundations;

namespace {

using q58::test::join;

using q58::test::steps;

// An LM-63-2002 file whose every plane is `row` (100 cd everywhere when no row is given).
std::string ies_text(const std::vector<double>& c, const std::vector<double>& gamma,
                     const std::string& multiplier = "1", std::vector<double> row = {}) {
    if (row.empty()) row.assign(gamma.size(), 100.0);
    std::ostringstream out;
    out << "IESNA:LM-63-2002\r\n[LUMINAIRE] Test\r\nTILT=NONE\r\n1 1000 " << multiplier << " " << gamma.size() << " "
        << c.size() << " 1 2 0 0 0\r\n1 1 10\r\n"
        << join(gamma) << "\r\n"
        << join(c) << "\r\n";
    for (std::size_t i = 0; i < c.size(); ++i) out << join(row) << "\r\n";
    return out.str();
}

std::filesystem::path data(const std::string& name) { return q58::test::data_dir() / name; }

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// An LM-63-2002 file whose plane C holds intensity(C, γ) at each γ.
template <typename Intensity>
std::string ies_text_of(const std::vector<double>& c, const std::vector<double>& gamma, Intensity intensity) {
    std::ostringstream out;
    out << "IESNA:LM-63-2002\r\n[LUMINAIRE] Test\r\nTILT=NONE\r\n1 1000 1 " << gamma.size() << " " << c.size()
        << " 1 2 0 0 0\r\n1 1 10\r\n"
        << join(gamma) << "\r\n"
        << join(c) << "\r\n";
    for (double plane : c) {
        std::vector<double> row;
        for (double g : gamma) row.push_back(intensity(plane, g));
        out << join(row) << "\r\n";
    }
    return out.str();
}

}  // namespace

TEST(LidLoading, GammaAndCRangesDecideWhetherAFileCanBeRegridded) {
    q58::test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<double> c, gamma;
        std::size_t gamma_points;  // 0: the load is refused
        double last_gamma;
    } cases[] = {
        {"gamma 0..90", {0, 180}, steps(0, 90, 10), 1800, 89.95},
        {"gamma 0..120 stops below 90", {0, 180}, steps(0, 120, 10), 1800, 89.95},
        {"gamma 0..180", {0}, steps(0, 180, 10), 3600, 179.95},
        {"gamma 90..180, the upper half-space only", {0, 180}, steps(90, 180, 10), 3600, 179.95},
        {"gamma 0..80", {0, 180}, steps(0, 80, 10), 0, 0},
        {"C 90..270 closes by its mirror", {90, 135, 180, 225, 270}, steps(0, 90, 10), 1800, 89.95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.ies";
        q58::test::write_text(path, ies_text(c.c, c.gamma));
        if (c.gamma_points == 0) {
            EXPECT_ANY_THROW(compute_lid_load(path));
            continue;
        }
        const LidLoad load = compute_lid_load(path);
        const auto& d = load.distribution;
        ASSERT_EQ(d.tablica_katow_y.size(), c.gamma_points);
        EXPECT_NEAR(d.tablica_katow_y.back(), c.last_gamma, 1e-9);
        ASSERT_EQ(d.tablica_katow_C.size(), 180u);
        EXPECT_EQ(d.tablica_katow_C.back(), 358.0);
        ASSERT_EQ(d.tablica_swiatlosci.size(), 180u);
        EXPECT_EQ(d.tablica_swiatlosci[37].size(), c.gamma_points);
        EXPECT_EQ(d.tablica_katow_y_unchnge, c.gamma);
    }
}

// Files that hold part of the circle of a luminaire whose light depends on C: the completed
// planes, the re-gridded table and the flux agree with the whole luminaire.
TEST(LidLoading, SymmetricFilesCompleteToTheLuminaireTheyDescribe) {
    q58::test::TempDir dir;
    // A quadrant whose steps differ: each of its planes appears in all four quadrants.
    const std::vector<double> uneven{0, 15, 30, 40, 50, 60, 75, 90};
    std::vector<double> uneven_circle;
    for (double c : uneven)
        for (double image : {c, 180 - c, 180 + c, 360 - c}) uneven_circle.push_back(image);
    std::sort(uneven_circle.begin(), uneven_circle.end());
    uneven_circle.erase(std::unique(uneven_circle.begin(), uneven_circle.end()), uneven_circle.end());
    struct Case {
        const char* name;
        std::vector<double> c;
        double (*across_c)(double c_degrees);  // has the symmetry the file's C range stands for
        std::vector<double> circle;           // the completed planes
    } cases[] = {
        // Symmetric about the 0-180 plane only: C225 is 64.6 cd, the mirror of C135, not C45's 135.4.
        {"0..180", steps(0, 180, 15), [](double c) { return 100 + 50 * std::cos(c * kDegree); }, steps(0, 360, 15)},
        {"0..90", steps(0, 90, 15), [](double c) { return 100 + 50 * std::cos(2 * c * kDegree); }, steps(0, 360, 15)},
        {"90..270", steps(90, 270, 15), [](double c) { return 100 + 50 * std::sin(c * kDegree); }, steps(0, 360, 15)},
        {"0..90 in uneven steps", uneven, [](double c) { return 100 + 50 * std::cos(2 * c * kDegree); }, uneven_circle},
    };
    const std::vector<double> gamma = steps(0, 90, 2.5);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto intensity = [&](double c, double g) { return k.across_c(c) * std::cos(g * kDegree); };
        const auto path = dir / "part.ies";
        q58::test::write_text(path, ies_text_of(k.c, gamma, intensity));
        const LidLoad load = compute_lid_load(path);
        const auto& d = load.distribution;
        ASSERT_EQ(d.tablica_katow_C_unchnge, k.circle);
        for (std::size_t i = 0; i < d.tablica_katow_C_unchnge.size(); ++i) {
            const double c = d.tablica_katow_C_unchnge[i];
            for (std::size_t j = 0; j < gamma.size(); j += 12)
                EXPECT_NEAR(d.tablica_swiatlosci_unchnge[i][j], intensity(c, gamma[j]), 1e-9) << "C" << c;
        }
        // The re-gridded table at C 210 and 330 (γ 0), where a copy of C30 and C150 would differ.
        EXPECT_NEAR(d.tablica_swiatlosci[105][0], k.across_c(210), 1e-9);
        EXPECT_NEAR(d.tablica_swiatlosci[165][0], k.across_c(330), 1e-9);
        // ∫ I dΩ = 2π · 100 cd · ∫ cos γ sin γ dγ over 0..90° = 100π lm.
        EXPECT_NEAR(load.strumien, 100 * 3.14159265358979323846, 0.1);
        // The saved file and the CSV hold every completed plane.
        const auto saved = fnd::read_ies_text(fnd::ies_rows_text(generate_ies_to_save(d)), "saved.ies");
        EXPECT_EQ(saved.c_angles, k.circle);
        std::vector<std::string> csv_planes, circle_texts;
        for (const auto& row : lid_csv_rows(d, LidReportInput{}))
            if (row.size() > 1 && row[0] == "Płaszczyzna C:") csv_planes.push_back(row[1]);
        for (double c : k.circle) circle_texts.push_back(fnd::csv_number(c));
        EXPECT_EQ(csv_planes, circle_texts);
    }
}

// Files of kinds the program does not write: an upper half-space only, and type A or B photometry.
TEST(LidLoading, AnUpwardOnlyFileLoadsDarkBelowItsFirstGamma) {
    q58::test::TempDir dir;
    // An up-light: I = 200·|cos γ| cd from γ 90 to 180, the same in every plane.
    const std::vector<double> gamma = steps(90, 180, 5);
    const auto path = dir / "up.ies";
    q58::test::write_text(path, ies_text_of(steps(0, 360, 30), gamma,
                                            [](double, double g) { return 200 * std::fabs(std::cos(g * kDegree)); }));
    const LidLoad load = compute_lid_load(path);
    const auto& d = load.distribution;
    ASSERT_EQ(d.tablica_katow_y.size(), 3600u);
    for (std::size_t c : {0u, 45u, 179u}) {
        EXPECT_EQ(d.tablica_swiatlosci[c][0], 0.0);        // γ 0
        EXPECT_EQ(d.tablica_swiatlosci[c][1799], 0.0);     // γ 89.95
        EXPECT_NEAR(d.tablica_swiatlosci[c][1800], 0.0, 1e-9);  // γ 90: cos 90° = 0
        EXPECT_NEAR(d.tablica_swiatlosci[c][3000], 200 * std::cos(30 * kDegree), 0.2);  // γ 150, between samples
    }
    // ∫ 200 |cos γ| dΩ over the upper half-space = 2π · 200 · ½ = 628.3 lm; the trapezoids on a 5° grid
    // keep it within 0.1 %.
    EXPECT_NEAR(load.strumien, 200 * 3.14159265358979323846, 0.6);
}

TEST(LidLoading, TypeAAndBPhotometryIsRefusedByName) {
    q58::test::TempDir dir;
    struct Case {
        int type;
        const char* says;
    } cases[] = {{2, "type B photometry"}, {3, "type A photometry"}, {4, "none of 1 (type C)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::string text = ies_text({0, 90, 180}, steps(-90, 90, 10));
        const auto at = text.find(" 1 2 0 0 0\r\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 2, " " + std::to_string(c.type));
        const auto path = dir / "typed.ies";
        q58::test::write_text(path, text);
        try {
            compute_lid_load(path);
            ADD_FAILURE() << "the file was loaded";
        } catch (const LidLoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // The same file as type C with γ 0..180 loads.
    const auto path = dir / "type_c.ies";
    q58::test::write_text(path, ies_text({0, 90, 180}, steps(0, 180, 10)));
    EXPECT_NO_THROW(compute_lid_load(path));
}

TEST(LidLoading, CandelaMultiplierIsAppliedAndRecordedAsOne) {
    q58::test::TempDir dir;
    const auto path = dir / "x2.ies";
    q58::test::write_text(path, ies_text({0, 180}, steps(0, 90, 10), "2"));
    const LidLoad load = compute_lid_load(path);
    EXPECT_EQ(load.distribution.tablica_swiatlosci_unchnge[0][0], 200.0);
    EXPECT_NEAR(load.strumien, 1256.6, 1e-9);  // 2π · 200 cd
    // The panel still says what the file says; the header that a save writes says 1.
    EXPECT_EQ(fnd::lamp_value_text(*(*load.fixture)[9].second), "2.0");
    const auto& header = load.distribution.info_wstepne;
    ASSERT_GE(header.size(), 4u);
    EXPECT_EQ(header[3], (fnd::IesFields{"1", "1000", "1", "10", "2", "1", "2", "0", "0", "0"}));

    // With TILT=INCLUDE the tilt data comes first; the multiplier is the third of the ten numbers after it.
    fnd::IesReadResult read = read_ies_file(data("ies/wrapped_2002_tilt_include.ies"));
    auto ten_numbers = [&]() -> fnd::IesFields& {
        for (auto& row : read.header_rows)
            if (row.size() == 10 && row[1] == "3300") return row;
        throw std::logic_error("the fixture has no line of ten numbers");
    };
    ten_numbers()[2] = "4";
    read.lamp_info[fnd::lamp_info::candela_factor].value = 4.0;
    const double first = read.candela[0][0];
    apply_candela_multiplier(read);
    EXPECT_EQ(read.candela[0][0], 4 * first);
    EXPECT_EQ(ten_numbers()[2], "1");
}

TEST(LidLoading, FixturePanelPickersAndReportFieldsOfAFile) {
    q58::test::TempDir dir;
    const auto path = dir / "two.IES";  // any letter case
    q58::test::write_text(path, ies_text({0, 180}, steps(0, 90, 10)));
    const LidLoad load = compute_lid_load(path);
    EXPECT_EQ(load.max_C, 180.0);
    EXPECT_EQ(load.plane_choices, (std::vector<std::string>{"Select C plane", "C0.0", "C45", "C90", "C135"}));
    ASSERT_TRUE(load.fixture.has_value());
    ASSERT_EQ(load.fixture->size(), 16u);
    EXPECT_EQ((*load.fixture)[0].first, "Name:");
    EXPECT_EQ(fnd::lamp_value_text(*(*load.fixture)[0].second), "Test");
    EXPECT_EQ((*load.fixture)[2].first, "Luminous Flux [lm]:");
    EXPECT_EQ((*load.fixture)[15].first, "Cos factor [-]:");

    const LidLoad quadrant = compute_lid_load(data("ies/quadrant_0_90.ies"));
    EXPECT_EQ(quadrant.plane_choices, (std::vector<std::string>{"Select C plane", "C0.0", "C45.0", "C90.0"}));
    EXPECT_EQ(quadrant.distribution.tablica_katow_C_unchnge.size(), 9u);

    // The reader itself takes ".ies" and ".IES"; other letter cases load as well.
    std::filesystem::copy_file(path, dir / "mixed.Ies");
    EXPECT_EQ(compute_lid_load(dir / "mixed.Ies").max_C, 180.0);
    EXPECT_THROW(compute_lid_load(dir / "two.txt"), LidLoadError);
    EXPECT_ANY_THROW(compute_lid_load(dir / "missing.ies"));
}

TEST(LidLoading, EveryFixtureLoads) {
    struct Case {
        const char* file;
        std::size_t planes;
        bool colour;
    } cases[] = {
        {"ies/wrapped_2002_tilt_include.ies", 5, false},
        {"visualiser/lm63_1986.ies", 3, false},
        {"ies/lm63_2019.ies", 9, false},
        {"ies/quadrant_0_90.ies", 9, false},
        {"ies/axial_one_plane.ies", 3, false},
        {"ies/extension_lower_case.ies", 9, true},
        {"visualiser/bilateral_xyz.ies", 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const LidLoad load = compute_lid_load(data(c.file));
        const auto& d = load.distribution;
        EXPECT_EQ(d.tablica_katow_C_unchnge.size(), c.planes);
        EXPECT_EQ(d.tablica_katow_C_unchnge.back(), 360.0);
        EXPECT_EQ(d.has_xyz(), c.colour);
        EXPECT_EQ(d.tablica_X.size(), c.colour ? 180u : 0u);
        EXPECT_GT(load.strumien, 0.0);
        EXPECT_GE(load.plane_choices.size(), 2u);
    }
}

TEST(LidLoading, SpectrumBesideTheFile) {
    q58::test::TempDir dir;
    EXPECT_EQ(find_spectrum_file(dir.path()).state, SpectrumFolder::State::absent);
    const auto folder = dir / "Spectral_distributions";
    std::filesystem::create_directory(folder);
    q58::test::write_text(folder / "notes.txt", "");
    EXPECT_EQ(find_spectrum_file(dir.path()).state, SpectrumFolder::State::no_file);
    q58::test::write_text(folder / "p_10.sepctr", "");
    q58::test::write_text(folder / "p_02.sepctr", "");
    const auto found = find_spectrum_file(dir.path());
    EXPECT_EQ(found.state, SpectrumFolder::State::file);
    EXPECT_EQ(found.first_file, folder / "p_02.sepctr");
}

TEST(LidLoading, ColourTablesAreRegriddedEachOnItsOwnAndSharedByCopies) {
    // Distinct X, Y and Z, on C angles 45° apart: re-gridded one after another through the same
    // working rows, each must come out as it does alone.
    const LidLoad load = compute_lid_load(data("visualiser/bilateral_xyz.ies"));
    const LoadedDistribution& d = load.distribution;
    const struct {
        const fnd::RowTable& table;
        const fnd::IesTextRows& text;
        const char* what;
    } cases[] = {{d.tablica_X, d.tablica_X_unchnge, "X"},
                 {d.tablica_Y, d.tablica_Y_unchnge, "Y"},
                 {d.tablica_Z, d.tablica_Z_unchnge, "Z"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fnd::RegriddedLid alone = fnd::regrid_distribution(d.tablica_katow_C_unchnge, d.tablica_katow_y_unchnge,
                                                                 numeric_rows(c.text, c.what));
        ASSERT_EQ(c.table.size(), alone.rows.size());
        for (std::size_t r = 0; r < alone.rows.size(); ++r)
            ASSERT_TRUE(std::ranges::equal(c.table[r], alone.rows[r])) << r;
    }
    EXPECT_FALSE(std::ranges::equal(d.tablica_X[7], d.tablica_Y[7]));

    // The plane model's copy reads the loaded tables themselves.
    raport_generator plane;
    plane.replace_distribution(d);
    EXPECT_TRUE(plane.tablica_swiatlosci.shares_values_with(d.tablica_swiatlosci));
    EXPECT_TRUE(plane.tablica_Z.shares_values_with(d.tablica_Z));
}

TEST(LidLoading, RegridThatFailsOnAColourValueLeavesTheTablesAsTheyWere) {
    LoadedDistribution d = compute_lid_load(data("visualiser/bilateral_xyz.ies")).distribution;
    const LoadedDistribution before = d;
    for (auto& row : d.tablica_swiatlosci_unchnge)
        for (double& v : row) v *= 2;
    d.tablica_Y_unchnge[2][1] = "8OO";
    EXPECT_THROW(regrid(d), LidLoadError);
    EXPECT_TRUE(d.tablica_swiatlosci.shares_values_with(before.tablica_swiatlosci));
    EXPECT_TRUE(d.tablica_X.shares_values_with(before.tablica_X));
    EXPECT_EQ(d.tablica_katow_y, before.tablica_katow_y);
}

// The panel's lengths and codes for each unit and photometric type a file may give, as the
// reader holds them (decimals in LM-63-2002, whole numbers in LM-63-2019).
TEST(LidLoading, FixtureLengthsAreMetresAndCodesWords) {
    const struct Case {
        fnd::LampValue unit, type;
        const char* x;
        const char* unit_text;
        const char* type_text;
    } cases[] = {
        {1.0, 1.0, "0.381 (1.25 ft)", "feet", "type C"},
        {std::int64_t{2}, std::int64_t{2}, "1.25", "metres", "type B"},
        {3.0, std::int64_t{3}, "1.25 (unit code 3.0)", "3.0 (unknown)", "type A"},
        {std::string("x"), 7.0, "1.25 (unit code x)", "x (unknown)", "7.0 (unknown)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        fnd::LampInfoList info = fnd::default_lamp_info();
        info[fnd::lamp_info::x_dimension].value = 1.25;
        info[fnd::lamp_info::unit].value = c.unit;
        info[fnd::lamp_info::measurement_type].value = c.type;
        const auto pairs = fixture_pairs(info);
        ASSERT_TRUE(pairs);
        const auto shown = [&](const char* label) {
            for (const auto& [l, v] : *pairs)
                if (l == label) return v ? fnd::lamp_value_text(*v) : std::string("(none)");
            return std::string("(no field)");
        };
        EXPECT_EQ(shown("X dimension [m]:"), c.x);
        EXPECT_EQ(shown("Y dimension [m]:"), "0.0");
        EXPECT_EQ(shown("Unit"), c.unit_text);
        EXPECT_EQ(shown("Type of measurement"), c.type_text);
    }
}
