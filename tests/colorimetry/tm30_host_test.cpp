/*
 * Runs calculate_TM against a FakeHost that records each callback by name and keeps the report
 * fields as display text. On success the six charts must come in a fixed order and before the
 * report. On any failure only clear_results may be called, so an earlier result is blanked, and
 * evaluate_TM30 must return the matching status. A spectrum one row short throws after blanking,
 * while extra rows off the grid are ignored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "colorimetry/tables.hpp"
#include "colorimetry/tm30.hpp"
#include "console_capture.hpp"

namespace q58::colorimetry {
namespace {

using test::ConsoleCapture;

// A host as the report window sees it: the six charts and the report fields, written as text
// the way the window shows them.
class FakeHost : public Tm30Host {
public:
    std::vector<std::string> calls;
    // The fields start empty, so "N/A" can only come from clear_results.
    std::string rf = "", rg = "", cct = "";
    std::size_t spd_points = 0;
    Tm30BinValues chroma{};

    void update_spd_plot(const Tm30Spectrum& ref_spd, const Tm30Spectrum&, const Tm30Spectrum&) override {
        calls.push_back("spd");
        spd_points = ref_spd.size();
    }
    void update_sample_fidelity_plot(const Tm30SampleValues&, const Tm30SampleColors&) override {
        calls.push_back("samples");
    }
    void update_local_chroma_shift_plot(const Tm30BinValues& v) override {
        calls.push_back("chroma");
        chroma = v;
    }
    void update_local_hue_shift_plot(const Tm30BinValues&) override { calls.push_back("hue shift"); }
    void update_local_fidelity_plot(const Tm30BinValues&) override { calls.push_back("fidelity"); }
    void update_hue_plot(std::optional<int>, std::optional<int>, double, std::optional<double>, const Tm30BinValues&,
                         const Tm30BinValues&, const Tm30BinValues&, const Tm30BinValues&) override {
        calls.push_back("vector");
    }
    void set_report_fields(const TM30Result& r) override {
        calls.push_back("report");
        rf = tm30_index_text(r.Rf);
        rg = tm30_index_text(r.Rg);
        // The cast truncates the temperature to whole kelvin.
        cct = std::to_string(static_cast<int>(r.CCT_test));
    }
    void clear_results() override {
        calls.push_back("clear");
        rf = rg = cct = "N/A";
    }
};

// D65 is its own reference illuminant, so it rates 100 on both indices.
SPDTable d65() { return spd_from_table(STANDARD_ILLUMINANT_D65_380_780_1NM); }

TEST(Tm30Host, DeliversInTheHostsOrder) {
    ConsoleCapture quiet;
    FakeHost host;
    calculate_TM(host, d65());
    const std::vector<std::string> expected{"spd", "samples", "chroma", "hue shift", "fidelity", "vector", "report"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(host.rf, "100");
    EXPECT_EQ(host.rg, "100");
    EXPECT_EQ(host.spd_points, 401u);
    // A successful run prints a line of 100 '#' characters.
    EXPECT_TRUE(quiet.contains(std::string(100, '#')));
}

// A spectrum with a blue line and a negative red line: its chromaticity lies outside (0, 1),
// so neither the isotherms nor the cubic approximation give a temperature.
SPDTable no_cct_spectrum() {
    SPDTable spd;
    // 450 nm carries 1.0, 600 nm carries -0.5, and every other wavelength is 0.
    for (int wl = 380; wl <= 780; ++wl) spd.push_back({double(wl), wl == 450 ? 1.0 : wl == 600 ? -0.5 : 0.0});
    return spd;
}

SPDTable zero_spectrum() {
    SPDTable spd;
    for (int wl = 380; wl <= 780; ++wl) spd.push_back({double(wl), 0.0});
    return spd;
}

TEST(Tm30Host, FailureBlanksTheEarlierResult) {
    struct Case {
        const char* name;
        SPDTable spd;
        int lambda2;
        int step;
        Tm30Status status;
        const char* line;
    };
    // An end of 781 with step 2 gives (781 - 380) / 2 = 200.5 steps, not a whole number. An end of
    // 780 with step 2 gives a whole 200 steps but a grid other than 1 nm. Only the first two cases
    // are checked for a printed line.
    const Case cases[] = {
        {"zero spectrum", zero_spectrum(), 780, 1, Tm30Status::zero_division, "zerodivision"},
        {"grid not whole", d65(), 781, 2, Tm30Status::steps_wrong, "steps wrong"},
        {"no CCT", no_cct_spectrum(), 780, 1, Tm30Status::no_cct, nullptr},
        {"other grid", d65(), 780, 2, Tm30Status::unsupported_grid, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        FakeHost host;
        // A good run comes first, so the failure has a "100" to blank.
        calculate_TM(host, d65());
        ASSERT_EQ(host.rf, "100");
        host.calls.clear();

        calculate_TM(host, c.spd, 380, c.lambda2, c.step);
        EXPECT_EQ(host.calls, std::vector<std::string>{"clear"});
        EXPECT_EQ(host.rf, "N/A");
        EXPECT_EQ(host.rg, "N/A");
        if (c.line) {
            EXPECT_TRUE(console.contains(c.line));
        }

        TM30Result r;
        // Without a host, the same spectrum gives its failure as a status.
        EXPECT_EQ(evaluate_TM30(c.spd, r, 380, c.lambda2, c.step), c.status);
    }
}

TEST(Tm30Host, WrongLengthRaisesAfterBlanking) {
    ConsoleCapture console;
    SPDTable short_spd = d65();
    short_spd.pop_back();
    FakeHost host;
    // 400 points against the 401-point tables makes the sumproduct length check print its error,
    // and calculate_TM throws only after clearing.
    EXPECT_THROW(calculate_TM(host, short_spd), ColorimetryError);
    EXPECT_EQ(host.calls, std::vector<std::string>{"clear"});
    EXPECT_TRUE(console.contains("Error in sumproduct: dimensions are not the same!"));

    // Rows off the grid are skipped; the wavelength column decides which rows count.
    SPDTable with_extra = d65();
    // 379 nm and 780.5 nm lie off the 380 to 780 nm, 1 nm grid, and the result must still be the
    // D65 one.
    with_extra.insert(with_extra.begin(), {379.0, 5.0});
    with_extra.push_back({780.5, 5.0});
    TM30Result r;
    EXPECT_EQ(evaluate_TM30(with_extra, r), Tm30Status::ok);
    EXPECT_EQ(r.Rf, 100);
}

TEST(Tm30Host, IndexText) {
    // nullopt becomes "N/A", and any index becomes its digits.
    EXPECT_EQ(tm30_index_text(std::nullopt), "N/A");
    EXPECT_EQ(tm30_index_text(86), "86");
}

}  // namespace
}  // namespace q58::colorimetry
