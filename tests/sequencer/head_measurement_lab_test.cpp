// A moving-head measurement in the virtual lab: the real DMX driver turns the simulated head
// "MH 5" through the adapter emulator, with the travels and settle time of a calibrated-head
// record, and the detector reads the head's beam.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "foundations/formats/ies_file.hpp"
#include "head_lab_fixture.hpp"
#include "head_measurement_fixture.hpp"
#include "sequencer/calibrated_heads.hpp"
#include "sequencer/head_measurement.hpp"
#include "test_support.hpp"

namespace q58::sequencer {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The flux of a rotationally symmetric Gaussian beam of `fwhm` degrees over the lower hemisphere.
double gaussian_flux(double peak_cd, double fwhm) {
    const double d = std::numbers::pi / 180;
    double sum = 0;
    const int n = 90000;
    for (int i = 0; i < n; ++i) {
        const double g = (i + 0.5) * 90.0 / n;
        sum += peak_cd * std::exp(-4 * std::log(2.0) * g * g / (fwhm * fwhm)) * std::sin(g * d) * (90.0 / n) * d;
    }
    return 2 * std::numbers::pi * sum;
}

// The lab's point measurement, noting the head's PAN and TILT values at each start.
class NotingSpectrometer : public LidSpectrometer {
public:
    NotingSpectrometer(LidSpectrometer& inner, std::function<void()> note) : inner_(inner), note_(std::move(note)) {}
    bool connected() override { return inner_.connected(); }
    int time_2() override { return inner_.time_2(); }
    void set_averaging(int n) override { inner_.set_averaging(n); }
    void start_point(long id, int t) override {
        note_();
        inner_.start_point(id, t);
    }
    std::optional<std::pair<long, PointResult>> take_result() override { return inner_.take_result(); }
    void cancel_wait() override { inner_.cancel_wait(); }
    PointResult measure_blocking(int t) override { return inner_.measure_blocking(t); }
    CurrentSpectrum current() override { return inner_.current(); }
    FlickerShot flicker_auto() override { return inner_.flicker_auto(); }
    FlickerShot flicker_fixed(int t, bool set) override { return inner_.flicker_fixed(t, set); }
    double y_of_spectrum(const std::vector<double>& v) override { return inner_.y_of_spectrum(v); }

private:
    LidSpectrometer& inner_;
    std::function<void()> note_;
};

// A measurement in the lab with the C step 90 and the γ step 5, from the state a calibration
// leaves: the head's record in the store and the head aimed at the spot.
struct LabMeasurement {
    test::HeadLabRig rig;
    test::RecordingHeadView view;
    double zmiana_stanu = 0;
    bool pomiar_dmx = true;
    int N = 1, stops = 0;
    int pan0 = 0, tilt0 = 0;
    // The bytes of every reading, as the head took them from the line.
    std::vector<std::array<int, 2>> read_at;
    std::unique_ptr<NotingSpectrometer> spectrometer;
    std::unique_ptr<HeadMeasurement> run;

    explicit LabMeasurement(const virtual_lab::HeadLabOptions& options) : rig(true, options) {}

    std::filesystem::path folder() const { return rig.dir / "Tarvek/DMX_LID/2025-03-07/9_5_3_MH 5"; }

    // Runs the measurement to its end; false when the run does not end.
    bool measure() {
        if (!rig.connect()) return false;
        std::tie(pan0, tilt0) = rig.calibrated_at_spot_centre(view.input);
        if (!rig.sync()) return false;
        view.input.step_c_text = "90";
        view.input.step_y_text = "5";

        spectrometer = std::make_unique<NotingSpectrometer>(
            *rig.spectrometer, [this] { read_at.push_back({rig.frame_pan(), rig.frame_tilt()}); });
        run = std::make_unique<HeadMeasurement>(
            HeadMeasurementShared{zmiana_stanu, pomiar_dmx, N, [this] { ++stops, pomiar_dmx = false; }},
            HeadMeasurementHead{rig.glowa->frame, rig.glowa->map, *rig.positioner}, view, *spectrometer,
            *rig.run_clock);
        run->wall_clock = [] {
            std::tm t{};
            t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
            return t;
        };
        for (int tick = 0; pomiar_dmx && tick < 20000; ++tick) {
            run->step();
            if (!rig.sync()) return false;
            rig.advance(50ms);
        }
        return !pomiar_dmx;
    }
};

TEST(HeadMeasurementInTheLab, FromCalibrationWithFourPlanes) {
    virtual_lab::HeadLabOptions options;
    // A beam wide enough for 5° steps to sample it within 1.4 %, and dark (below 0.1 % of its
    // peak) from about 63° on.
    options.head.beam_fwhm_deg = 40;
    // The detector in the middle of both travels, so every direction of the plan is in reach.
    options.detector_pan_deg = 0;
    options.detector_tilt_deg = 0;
    LabMeasurement m(options);
    ASSERT_TRUE(m.measure());
    auto& run = *m.run;
    auto& view = m.view;
    const auto& read_at = m.read_at;
    const int pan0 = m.pan0, tilt0 = m.tilt0;
    EXPECT_EQ(m.stops, 0);
    EXPECT_TRUE(run.failures.empty());
    EXPECT_EQ(m.N, 1);

    const auto dir = m.folder();
    for (const char* f : {"custom_center.txt", "custom_center.ies", "custom_center__I.ies", "custom_center__IXYZ.ies",
                          "custom_center.csv", "Spectral_distributions/C0_y_0.0.sepctr",
                          "Spectral_distributions/C270.0_y_0.0.sepctr"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / f)) << f;
    const std::string txt = q58::test::read_text(dir / "custom_center.txt");
    EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), 20);
    EXPECT_EQ(view.opened, (std::vector<std::string>{(dir / "custom_center__IXYZ.ies").string()}));

    // Planes 0, 180, 90.0, 270.0, each point turned to by the bytes the positioning gives.
    ASSERT_EQ(run.planes.size(), 4u);
    const double order[] = {0, 180, 90, 270};
    const double pan_scale = 65536 / 536.0, tilt_scale = 65536 / 226.0;
    std::size_t k = 1;  // read_at[0] is the first reading where the head stood
    for (std::size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(run.planes[p].c.value, order[p]);
        const auto& points = run.planes[p].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const HeadPoint& point = points[i];
            ASSERT_FALSE(point.missing) << order[p] << " " << point.gamma.value;
            if (point.zero_filled) continue;
            const PanTiltAngles a = direction_to_pan_tilt(order[p], point.gamma.value);
            const auto pan = point.gamma.value == 0 ? pan0 : *axis_value(pan0, a.pan, pan_scale);
            const auto tilt = point.gamma.value == 0 ? tilt0 : *axis_value(tilt0, a.tilt, tilt_scale);
            // The point where the light ends is read, then the axis to see that the light is
            // still there, then the point once more before the rest is filled with zeros.
            const bool cut = i + 1 < points.size() && points[i + 1].zero_filled;
            for (int again = 0; again < (cut ? 3 : 1); ++again) {
                ASSERT_LT(k, read_at.size());
                const bool axis = again == 1;
                EXPECT_EQ(read_at[k][0], axis ? pan0 : pan) << order[p] << " " << point.gamma.value << " " << again;
                EXPECT_EQ(read_at[k][1], axis ? tilt0 : tilt) << order[p] << " " << point.gamma.value << " " << again;
                ++k;
            }
        }
    }
    EXPECT_EQ(k, read_at.size());
    // Each plane ends in zeros after its cut-off; the last plane's spectra go out at the end.
    for (const HeadPlane& plane : run.planes) {
        const auto dark = std::count_if(plane.points.begin(), plane.points.end(),
                                        [](const HeadPoint& p) { return p.zero_filled; });
        EXPECT_GE(dark, 3) << plane.c.text();
        EXPECT_TRUE(plane.points.back().zero_filled);
        EXPECT_EQ(plane.points.back().Y, 0);
    }
    const auto& last = run.planes.back().points;
    const auto measured = std::find_if(last.rbegin(), last.rend(), [](const HeadPoint& p) { return !p.zero_filled; });
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / ("Spectral_distributions/C270.0_y_" + measured->gamma.text() +
                                                        ".sepctr")));
    const double analytic = gaussian_flux(options.peak_cd, 40);
    EXPECT_NEAR(run.flux_total, analytic, 0.02 * analytic) << analytic;
    const auto ies = foundations::read_file(dir / "custom_center__IXYZ.ies");
    ASSERT_TRUE(ies.ok);
    EXPECT_EQ(ies.c_angles, (std::vector<double>{0, 90, 180, 270}));
    EXPECT_EQ(ies.gamma_angles.size(), 19u);
    EXPECT_NEAR(ies.candela[0][0], options.peak_cd, 0.02 * options.peak_cd);
}

std::vector<double> blank_separated_numbers(const std::string& line) {
    std::vector<double> out;
    std::istringstream in(line);
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// A beam of another width on each side of its axis and of a warm white (a black body of 3000 K):
// every plane of the run's files holds the side of the beam that faces the detector when the head
// is turned to it, with the beam's colour. The head turns, the detector stays: for C 0 the head
// pans by +γ, so the detector sees the beam's −PAN side; C 180 the +PAN side; C 90 tilts by +γ,
// the −TILT side; C 270 the +TILT side.
TEST(HeadMeasurementInTheLab, AnAsymmetricColouredBeamLandsInItsOwnPlanes) {
    virtual_lab::HeadLabOptions options;
    options.head.beam_fwhm_pan_minus_deg = 30;
    options.head.beam_fwhm_pan_plus_deg = 50;
    options.head.beam_fwhm_tilt_minus_deg = 40;
    options.head.beam_fwhm_tilt_plus_deg = 60;
    options.cct = 3000;
    options.detector_pan_deg = 0;
    options.detector_tilt_deg = 0;
    LabMeasurement m(options);
    ASSERT_TRUE(m.measure());
    EXPECT_TRUE(m.run->failures.empty());

    const std::map<double, double> width = {{0, 30}, {90, 40}, {180, 50}, {270, 60}};
    auto expected_cd = [&](double c, double gamma) {
        const double w = width.at(c);
        return options.peak_cd * std::exp(-4 * std::log(2.0) * gamma * gamma / (w * w));
    };
    // Within 2 % (the head still settles a little), and 0.1 % of the peak where the run fills
    // the plane's dark end with zeros.
    auto tolerance = [&](double expected) { return 0.02 * expected + 0.001 * options.peak_cd; };
    const fs::path dir = m.folder();
    for (const char* f : {"custom_center.ies", "custom_center__I.ies", "custom_center__IXYZ.ies"}) {
        SCOPED_TRACE(f);
        const auto ies = foundations::read_file(dir / f);
        ASSERT_TRUE(ies.ok);
        ASSERT_EQ(ies.c_angles, (std::vector<double>{0, 90, 180, 270}));
        for (std::size_t p = 0; p < ies.c_angles.size(); ++p)
            for (std::size_t g = 0; g < ies.gamma_angles.size(); ++g) {
                const double e = expected_cd(ies.c_angles[p], ies.gamma_angles[g]);
                EXPECT_NEAR(ies.candela[p][g], e, tolerance(e)) << "C " << ies.c_angles[p] << " γ " << ies.gamma_angles[g];
            }
    }

    // 3000 K: x 0.4369, y 0.4041, so X / Y = 1.0812 and Z / Y = 0.3935.
    const auto colour = foundations::read_file(dir / "custom_center__IXYZ.ies");
    ASSERT_EQ(colour.x_rows.size(), 4u);
    for (std::size_t p = 0; p < 4; ++p)
        for (std::size_t g = 0; g < colour.gamma_angles.size(); ++g) {
            const double y = std::stod(colour.y_rows[p][g]);
            if (y < 10) continue;  // the beam's edge, where the file's rounding outweighs 0.3 %
            EXPECT_NEAR(std::stod(colour.x_rows[p][g]) / y, 1.0812, 0.003) << p << " " << g;
            EXPECT_NEAR(std::stod(colour.z_rows[p][g]) / y, 0.3935, 0.003) << p << " " << g;
        }

    // The CSV's colour block: per plane in measuring order its C, the γ row and the X, Y, Z
    // and CCT rows.
    const std::string csv = q58::test::read_text(dir / "custom_center.csv");
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : q58::test::crlf_lines(csv)) rows.push_back(q58::test::semicolon_fields(line));
    int blocks = 0;
    const double order[] = {0, 180, 90, 270};
    for (std::size_t i = 0; i + 6 < rows.size(); ++i) {
        if (rows[i][0].rfind("Plaszczyzna C", 0) != 0) continue;
        ASSERT_LT(blocks, 4);
        const double c = std::stod(rows[i][0].substr(13));
        EXPECT_EQ(c, order[blocks]);
        const auto &g = rows[i + 2], &x = rows[i + 3], &y = rows[i + 4], &z = rows[i + 5], &cct = rows[i + 6];
        ASSERT_EQ(x.size(), g.size());
        for (std::size_t k = 0; k < g.size(); ++k) {
            const double lx = std::stod(y[k]);
            const double e = expected_cd(c, std::stod(g[k])) / std::pow(options.distance_m, 2);
            EXPECT_NEAR(lx, e, tolerance(e) / std::pow(options.distance_m, 2)) << "C " << c << " γ " << g[k];
            if (lx < 10) continue;
            EXPECT_NEAR(std::stod(x[k]) / lx, 1.0812, 0.003) << "C " << c << " γ " << g[k];
            EXPECT_NEAR(std::stod(z[k]) / lx, 0.3935, 0.003) << "C " << c << " γ " << g[k];
            EXPECT_NEAR(std::stod(cct[k]), 3000, 30) << "C " << c << " γ " << g[k];
        }
        ++blocks;
    }
    EXPECT_EQ(blocks, 4);

    // The .txt file: five lines per plane in measuring order, the C line and the readings' line
    // (lx) among them.
    std::istringstream txt(q58::test::read_text(dir / "custom_center.txt"));
    std::vector<std::vector<double>> lines;
    for (std::string line; std::getline(txt, line);) lines.push_back(blank_separated_numbers(line));
    ASSERT_EQ(lines.size(), 20u);
    for (std::size_t p = 0; p < 4; ++p) {
        const auto& c = lines[5 * p];
        const auto& gamma = lines[5 * p + 1];
        const auto& lx = lines[5 * p + 3];
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.front(), order[p]);
        ASSERT_EQ(lx.size(), gamma.size());
        for (std::size_t k = 0; k < gamma.size(); ++k) {
            const double e = expected_cd(order[p], gamma[k]) / std::pow(options.distance_m, 2);
            EXPECT_NEAR(lx[k], e, tolerance(e) / std::pow(options.distance_m, 2) + 0.005)
                << "C " << order[p] << " γ " << gamma[k];
        }
    }
}

}  // namespace
}  // namespace q58::sequencer
