// A lab's everyday measurement of known sources, as installed: the main window offscreen, its
// data folder made from the installation tree, the emulated spectrometer on 127.0.0.1 with the
// emulator program's own noise, and "Single Measure" pressed with the event loop running. The
// chromaticity in the results table is held against the source's own spectrum, summed here with
// the CIE 1931 observer of tests/data, apart from the program's colour engine.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/measurement.hpp"
#include "app/ui/app.hpp"
#include "app/ui/colour_views.hpp"
#include "app/ui/measurement_control.hpp"
#include "app/ui/measure_panel.hpp"
#include "app/ui/measurements_panel.hpp"
#include "app/ui/mode_column.hpp"
#include "app/ui/results_panel.hpp"
#include "app/ui/spectrum_drawing.hpp"
#include "app/ui/status_line.hpp"
#include "app/ui/top_bar.hpp"
#include "app_home.hpp"
#include "colorimetry/colour_verdict.hpp"
#include "emulator.hpp"
#include "qt_wait.hpp"
#include "virtual_instrument.hpp"

using namespace q58::app;
using namespace q58::app::ui;

namespace {

// x, y of a source over 380..780 nm at 1 nm with the CIE 1931 2° observer.
q58::test::SourceColour source_chromaticity(const q58::emulator::SourceSpectrum& source) {
    return q58::test::source_colour(source);
}

class SourceColour : public ::testing::Test, protected q58::app::ui::test::AppHome {
protected:
    void SetUp() override {
        // The emulator program's noise (spectrometer_emulator --noise 2).
        emulator->set_noise(2.0);
        start_connected(app);
    }
    void TearDown() override { app.reset(); }

    // The status line's message, without its "[LOG] [date time] " head.
    QString status() const {
        const QString text = app->status_line()->text();
        const int head = text.indexOf(QStringLiteral("] "), text.indexOf(QStringLiteral("] ")) + 2);
        return head < 0 ? text : text.mid(head + 2);
    }
    std::string cell(const std::string& name) const {
        for (const auto& row : app->results_panel()->results_model.rows)
            if (row.name == name && row.value(1)) return q58::colorimetry::ui::cell_text(*row.value(1));
        return {};
    }
    // "Single Measure", then the poller's last word (whatever it is).
    void single_measure() {
        MeasurementsPanel* panel = app->mode_column()->frame7_left_measure->frame_measurement_spin;
        panel->button_single->click();
        ASSERT_TRUE(status().startsWith("Measurement in progess")) << status().toStdString();
        Q58_ASSERT_WAIT(!app->measurement()->worker_running() && !status().startsWith("Measurement in progess"),
                        40000);
    }

    std::unique_ptr<App> app;
};

}  // namespace

// The installation removes the dark current by the device's formula with the coefficients of the
// instrument (here the emulator's), so a source that lights every pixel reads true.
TEST_F(SourceColour, InstalledSettingsReadBroadbandSourcesAndTheLedTrue) {
    q58::device::spectrometr_new* d = app->spectrometr();
    EXPECT_TRUE(d->old_dark_method()) << "the installation's add_file.txt, line 6";
    const q58::emulator::InstrumentModel instrument = q58::emulator::default_instrument();
    EXPECT_EQ(d->calibration_1().wsp_a, instrument.channels[0].dark_a);
    EXPECT_EQ(d->calibration_1().wsp_b, instrument.channels[0].dark_b);
    EXPECT_EQ(d->calibration_2().wsp_a, instrument.channels[1].dark_a);
    EXPECT_EQ(d->calibration_2().wsp_b, instrument.channels[1].dark_b);
    EXPECT_EQ(d->calibration_2().wsp_szumu, q58::emulator::kDarkMultiplier);

    const struct {
        const char* name;
        q58::emulator::SourceSpectrum source;
    } sources[] = {{"illuminant A", q58::emulator::illuminant_a},
                   {"white LED", q58::emulator::white_led},
                   {"daylight D65", q58::emulator::daylight_d65}};
    for (const auto& s : sources) {
        emulator->set_source(s.source);
        single_measure();
        EXPECT_EQ(status().toStdString(), kDoneText) << s.name;
        const auto expected = source_chromaticity(s.source);
        EXPECT_NEAR(std::stod(cell("x")), expected.x, 0.003) << s.name;
        EXPECT_NEAR(std::stod(cell("y")), expected.y, 0.003) << s.name;
    }
}

// A source on the Planckian locus (illuminant A): its Duv, near 0, reads with six fixed decimals
// as everywhere else, never in exponent form ("6e-06").
TEST_F(SourceColour, ADuvNearZeroReadsWithSixFixedDecimals) {
    emulator->set_noise(0.0);
    emulator->set_source(q58::emulator::illuminant_a);
    single_measure();
    ASSERT_EQ(status().toStdString(), kDoneText);
    const std::string duv = cell("Duv");
    EXPECT_TRUE(std::regex_match(duv, std::regex(R"(-?0\.[0-9]{6})"))) << duv;
    EXPECT_LT(std::fabs(std::stod(duv)), 0.001) << duv;
}

// With the frame's noise floor chosen (a lab's own add_file.txt with 0 on line 6), a source that
// lights every pixel has no dark samples: its floor is light. That floor is not taken; the
// formula's dark is removed, the reading stays true and the status line names the problem. So for
// the LED, whose tails lift the clipped floor some 170 counts above the dark at the exposure the
// search finds (it was taken, and the CCT read 16 K low); the doubt goes with the spectrum.
TEST_F(SourceColour, ANoiseFloorMadeOfLightIsNamedAndNotTaken) {
    app->spectrometr()->set_old_dark_method(false);
    using Named = std::pair<const char*, q58::emulator::SourceSpectrum>;
    for (const auto& [name, source] :
         {Named{"illuminant A", q58::emulator::illuminant_a}, Named{"white LED", q58::emulator::white_led}}) {
        SCOPED_TRACE(name);
        emulator->set_source(source);
        single_measure();
        EXPECT_TRUE(status().startsWith("Measurement  done with a dark-removal problem")) << status().toStdString();
        EXPECT_EQ(app->status_line()->color(), "orange");
        const auto expected = source_chromaticity(source);
        EXPECT_NEAR(std::stod(cell("x")), expected.x, 0.003);
        EXPECT_NEAR(std::stod(cell("y")), expected.y, 0.003);
        const auto verdict = q58::colorimetry::stored_verdict(app->state().info_to_save);
        ASSERT_TRUE(verdict);
        EXPECT_TRUE(verdict->gives_colour);
        EXPECT_EQ(verdict->doubt, status().toStdString());
    }
}

// No light at all (spectrometer_emulator --source dark): the exposure search climbs until the
// dark current alone fills the frame; what is left after the dark is noise. The window says so in
// red and shows no colour: every value that cannot be formed reads "n/a", the marker and the
// TM-30 results are gone. Under either dark method.
TEST_F(SourceColour, NoLightSaysSoAndShowsNoColour) {
    // A good measurement first, so that nothing of it may stay.
    emulator->set_source(q58::emulator::white_led);
    single_measure();
    ASSERT_EQ(status().toStdString(), kDoneText);
    ASSERT_TRUE(app->drawing()->tm30().Rf);

    emulator->set_source(q58::emulator::source_by_name("dark"));
    for (const bool formula : {true, false}) {
        app->spectrometr()->set_old_dark_method(formula);
        single_measure();
        EXPECT_TRUE(status().startsWith(kNoLightText)) << status().toStdString();
        EXPECT_EQ(app->status_line()->color(), "red");
        for (const char* name : {"x", "y", "u", "v", "CCT", "Duv", "L", "a", "b", "Peak Wav.", "Ra", "R1", "R9", "R14"})
            EXPECT_EQ(cell(name), "n/a") << name << (formula ? " formula" : " noise floor");
        for (const char* name : {"X", "Y", "Z"}) {
            const std::string text = cell(name);
            EXPECT_NE(text, "n/a") << name;
            EXPECT_EQ(text.find("nan"), std::string::npos) << name << " " << text;
        }
        EXPECT_FALSE(app->drawing()->tm30().Rf);
        EXPECT_FALSE(app->drawing()->tm30().Rg);
        EXPECT_EQ(app->colour_views()->gammut_point->dataCount(), 0);
        EXPECT_EQ(app->state().measured_values.size(), 500u) << "the measured spectrum stays the current one";
    }

    // Light only beyond 780 nm stands well above the dark but has no colour, on channel 2 alone
    // as with both channels.
    emulator->set_source([](double nm) { return std::exp(-0.5 * std::pow((nm - 830.0) / 6.0, 2)); });
    for (const auto channel : {q58::device::Channel::Two, q58::device::Channel::Both}) {
        app->spectrometr()->set_kanal(channel);
        single_measure();
        EXPECT_TRUE(status().startsWith(kNoLightText)) << status().toStdString();
        EXPECT_EQ(app->status_line()->color(), "red");
        EXPECT_EQ(app->colour_views()->gammut_point->dataCount(), 0);
    }
    app->spectrometr()->set_kanal(q58::device::Channel::Two);

    // Light again: colour again (with the installation's dark formula).
    app->spectrometr()->set_old_dark_method(true);
    emulator->set_source(q58::emulator::white_led);
    single_measure();
    EXPECT_EQ(status().toStdString(), kDoneText);
    EXPECT_NE(cell("CCT"), "n/a");
    EXPECT_EQ(app->colour_views()->gammut_point->dataCount(), 1);
}
