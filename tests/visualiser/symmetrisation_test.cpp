#include "visualiser/symmetrisation.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "foundations/formats/number_text.hpp"
#include "test_support.hpp"

using namespace q58::visualiser;
namespace fnd = q58::foundations;

namespace {

using q58::test::steps;

std::vector<double> of(const std::vector<double>& gamma, double (*f)(double)) {
    std::vector<double> out;
    for (double g : gamma) out.push_back(f(g));
    return out;
}

// A beam tilted 5° towards the C side: through the nadir the curve is f(θ) = 1000·exp(−((θ−5)/20)²),
// θ = γ on the C side and −γ on the C + 180° side.
double tilted(double theta) { return 1000 * std::exp(-std::pow((theta - 5) / 20, 2)); }
double tilted_own(double g) { return tilted(g); }
double tilted_partner(double g) { return tilted(-g); }
double centred(double g) { return fnd::round_half_even(1000 * std::exp(-std::pow(g / 20, 2)), 2); }

// Nine planes C 0..360 in 45° steps over γ 0..90 in 5° steps, each half-plane below 180° tilted
// towards itself.
SymmetrisationInput tilted_beam() {
    SymmetrisationInput in;
    in.c = steps(0, 360, 45);
    in.gamma = steps(0, 90, 5);
    for (double c : in.c) in.candela.push_back(of(in.gamma, c < 180 || c == 360 ? tilted_own : tilted_partner));
    return in;
}

}  // namespace

TEST(Symmetrisation, ATiltedBeamIsCentredOnTheNadir) {
    const SymmetrisationInput in = tilted_beam();
    std::vector<int> steps_seen;
    const auto out = symmetrise_lid(in, {{}, [&](int k) { steps_seen.push_back(k); }});
    ASSERT_TRUE(out);
    for (std::size_t i = 0; i < in.c.size(); ++i) {
        if (in.c[i] < 180)
            EXPECT_EQ(out->shifts[i], 5.0) << "C" << in.c[i];
        else
            EXPECT_FALSE(out->shifts[i]) << "C" << in.c[i];
        const auto& row = out->candela[i];
        ASSERT_EQ(row.size(), in.gamma.size());
        for (std::size_t g = 0; g + 1 < row.size(); ++g)
            EXPECT_EQ(row[g], centred(in.gamma[g])) << "C" << in.c[i] << " γ" << in.gamma[g];
        // At 90° the C side is extrapolated beyond its last sample, below 0: written as 0.
        EXPECT_EQ(fnd::repr(row.back()), "0.0") << "C" << in.c[i];
    }
    EXPECT_EQ(fnd::repr(out->candela[0][0]), "1000.0");
    EXPECT_EQ(fnd::repr(out->candela[0][1]), "939.41");
    EXPECT_EQ(fnd::repr(out->candela[0][2]), "778.8");
    EXPECT_EQ(fnd::repr(out->candela[0][3]), "569.78");
    EXPECT_EQ(out->c, in.c);
    EXPECT_EQ(out->gamma, in.gamma);

    const int total = symmetrisation_total_steps(in.c.size());
    EXPECT_EQ(total, 19);
    ASSERT_EQ(steps_seen.size(), 18u);
    EXPECT_EQ(steps_seen.front(), 1);
    EXPECT_EQ(steps_seen.back(), 18);
    EXPECT_EQ(symmetrisation_step_text(0, total), "Step 0/19");
    EXPECT_EQ(symmetrisation_step_text(18, total), "Krok 18/19");
}

TEST(Symmetrisation, ShiftOfAPlanePair) {
    const auto gamma = steps(0, 90, 5);
    const std::vector<double> flat(gamma.size(), 100.0);
    struct Case {
        const char* name;
        std::vector<double> own, partner;
        double shift;
    } cases[] = {
        {"already symmetric", of(gamma, centred), of(gamma, centred), 0},
        {"tilted towards C", of(gamma, tilted_own), of(gamma, tilted_partner), 5},
        {"tilted towards C + 180°", of(gamma, tilted_partner), of(gamma, tilted_own), -5},
        // Every shift that can be compared scores 0: the most negative one wins.
        {"flat", flat, flat, -30},
    };
    for (const auto& c : cases) EXPECT_EQ(plane_pair_shift(gamma, c.own, c.partner), c.shift) << c.name;
}

TEST(Symmetrisation, PlanesWithoutPartnerKeepTheirCurveAndAreScaledToTheMean) {
    SymmetrisationInput in;
    in.c = {0, 90, 200, 360};
    in.gamma = {0, 45, 90};
    in.candela = {{100, 50, 10}, {300, 150, 30}, {0, 20, 40}, {200, 100, 20}};
    const auto out = symmetrise_lid(in);
    ASSERT_TRUE(out);
    // C 360 takes the first plane's row; the mean of the first values is 125, the row with 0 at
    // γ = 0 counted and left as it is.
    const std::vector<std::vector<double>> expected = {
        {125, 62.5, 12.5}, {125, 62.5, 12.5}, {0, 20, 40}, {125, 62.5, 12.5}};
    EXPECT_EQ(out->candela, expected);
    for (const auto& s : out->shifts) EXPECT_FALSE(s);
}

TEST(Symmetrisation, ColourRowsFollowTheCandelaShiftAndHaveTheirOwnMean) {
    SymmetrisationInput in = tilted_beam();
    for (const auto& row : in.candela) {
        std::vector<double> half;
        for (double v : row) half.push_back(v / 2);
        in.x.push_back(half);
        in.y.push_back(row);
        in.z.push_back(half);
    }
    const auto out = symmetrise_lid(in);
    ASSERT_TRUE(out);
    for (std::size_t i = 0; i < in.c.size(); ++i) {
        EXPECT_EQ(out->y[i], out->candela[i]) << "C" << in.c[i];
        // Scaled to the mean of the X values (500), not to that of the intensities.
        for (std::size_t g = 0; g < in.gamma.size(); ++g)
            EXPECT_NEAR(out->x[i][g], out->candela[i][g] / 2, 0.0051) << "C" << in.c[i] << " γ" << in.gamma[g];
    }
}

TEST(Symmetrisation, RefusesTablesItCannotJoinAtTheNadir) {
    SymmetrisationInput in;
    in.c = {0, 180};
    struct Case {
        const char* name;
        std::vector<double> gamma;
        std::vector<std::vector<double>> rows;
    } cases[] = {
        {"γ from 5°", {5, 45, 90}, {{1, 2, 3}, {1, 2, 3}}},
        {"row shorter than γ", {0, 45, 90}, {{1, 2, 3}, {1, 2}}},
        {"γ descending", {90, 45, 0}, {{1, 2, 3}, {1, 2, 3}}},
    };
    for (const auto& c : cases) {
        in.gamma = c.gamma;
        in.candela = c.rows;
        EXPECT_THROW(symmetrise_lid(in), SymmetrisationError) << c.name;
    }
}

TEST(Symmetrisation, CancellationInEitherPassGivesNoResult) {
    const SymmetrisationInput in = tilted_beam();
    for (int at : {1, 9, 10, 17}) {
        int asked = 0;
        const auto out = symmetrise_lid(in, {[&] { return ++asked > at; }, {}});
        EXPECT_FALSE(out) << "cancelled before step " << at + 1;
        EXPECT_EQ(asked, at + 1);
    }
}
