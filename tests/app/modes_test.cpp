// The left column's mode rules, the combo entries of each edition, and the rule that one
// procedure at a time owns the shared state number.
#include "app/modes.hpp"

#include <gtest/gtest.h>

#include "app/procedures.hpp"

using namespace q58::app;

// Each case is the mode in force, whether a live view runs and the button pressed; the plan says
// what to stop, hide and show and which mode follows.
TEST(ModeButtons, WhatEachPressShowsHidesAndStops) {
    struct Case {
        const char* mode;
        bool live;
        const char* pressed;
        bool stop_live;
        bool hide_overlays;
        ModePanel place;
        const char* new_mode;
    };
    // Pressing the button of the mode already in force closes its panel and clears the mode. A
    // live view is stopped on any press. Overlays stay only when Custom is opened from no mode or
    // from live. A mode with no button of its own ("load") lets File open normally.
    const Case cases[] = {
        {"", false, "Custom", false, false, ModePanel::Custom, "Custom"},
        {"Custom", false, "Measure", false, true, ModePanel::Measure, "Measure"},
        {"Measure", false, "Measure", false, true, ModePanel::None, ""},
        {"Custom", false, "Custom", false, true, ModePanel::None, ""},
        {"File", false, "File", false, true, ModePanel::None, ""},
        {"live", true, "File", true, true, ModePanel::File, "File"},
        {"live", true, "Custom", true, false, ModePanel::Custom, "Custom"},
        {"load", false, "File", false, true, ModePanel::File, "File"},
    };
    for (const auto& c : cases) {
        const ModeButtonPlan p = mode_button_plan(c.mode, c.live, c.pressed);
        const std::string what = std::string(c.mode) + " + " + c.pressed;
        EXPECT_EQ(p.stop_live, c.stop_live) << what;
        EXPECT_EQ(p.hide_overlays, c.hide_overlays) << what;
        EXPECT_EQ(p.place, c.place) << what;
        EXPECT_EQ(p.new_mode, c.new_mode) << what;
    }
}

TEST(ModeCombos, EntriesOfEachEdition) {
    using E = std::vector<std::string>;
    // Without calibration the Measure combo has these four entries; with it, "-- Calibration --"
    // is added as a fifth and last entry.
    EXPECT_EQ(measure_combo_entries(false),
              (E{"-- Select --", "-- Measurements --", "-- Dark Measurement --", "-- Filter Measurements --"}));
    EXPECT_EQ(measure_combo_entries(true).back(), "-- Calibration --");
    EXPECT_EQ(measure_combo_entries(true).size(), 5u);

    struct Case {
        bool lid, dmx, sequencer;
        E entries;
    };
    // "Stability in Time" is always offered. The LID and moving-head entries appear only when the
    // sequencer flag is set; without it they stay hidden even with both edition flags on.
    const Case cases[] = {
        {false, false, true, {"-- Select --", "Stability in Time"}},
        {true, false, true, {"-- Select --", "Stability in Time", "LID Measurements"}},
        {false, true, true, {"-- Select --", "Stability in Time", "Moving Head LID Measurements"}},
        {true, true, true, {"-- Select --", "Stability in Time", "LID Measurements", "Moving Head LID Measurements"}},
        {true, true, false, {"-- Select --", "Stability in Time"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(custom_combo_entries(c.lid, c.dmx, c.sequencer), c.entries) << c.lid << c.dmx << c.sequencer;
}

TEST(ModeCombos, SubPanelChoices) {
    // "-- Select --" maps to no sub-panel and an empty chosen type, so choosing it again clears an
    // earlier choice.
    EXPECT_EQ(measure_choice("-- Measurements --").panel, MeasureSubPanel::Measurements);
    EXPECT_EQ(measure_choice("-- Calibration --").panel, MeasureSubPanel::Calibration);
    const MeasureChoice none = measure_choice("-- Select --");
    EXPECT_EQ(none.panel, MeasureSubPanel::None);
    EXPECT_EQ(none.wybrany_typ_pomiaru, "");

    struct Case {
        const char* text;
        CustomSubPanel panel;
        const char* chosen;
        bool hide_stability, hide_head;
    };
    // The stability overlay shows only for "Stability in Time" and the head overlays only for the
    // moving-head entry; every other choice hides both.
    const Case cases[] = {
        {"LID Measurements", CustomSubPanel::Lid, "LID Measurements", true, true},
        {"Moving Head LID Measurements", CustomSubPanel::MovingHead, "Moving Head LID Measurements", true, false},
        {"Stability in Time", CustomSubPanel::Stability, "Stability in Time", false, true},
        {"-- Select --", CustomSubPanel::None, "", true, true},
    };
    for (const auto& c : cases) {
        const CustomChoice got = custom_choice(c.text);
        EXPECT_EQ(got.panel, c.panel) << c.text;
        EXPECT_EQ(got.wybrany_typ_pomiaru_custom, c.chosen) << c.text;
        EXPECT_EQ(got.hide_stability_overlay, c.hide_stability) << c.text;
        EXPECT_EQ(got.hide_head_overlays, c.hide_head) << c.text;
    }
}

TEST(Procedures, OneProcedureAtATimeOwnsTheStateNumber) {
    AppState s;
    // A default state has no procedure running, so nothing blocks.
    EXPECT_FALSE(procedure_in_the_way(s, Procedure::Stability));
    // While the filter flag is set, every other procedure shown is blocked by Filter, but Filter
    // itself is not, so its own second step can still start.
    s.czy_measure_filter = true;
    EXPECT_EQ(procedure_in_the_way(s, Procedure::Stability), Procedure::Filter);
    EXPECT_EQ(procedure_in_the_way(s, Procedure::GoniometerLid), Procedure::Filter);
    EXPECT_FALSE(procedure_in_the_way(s, Procedure::Filter)) << "the filter's own second step";
    s.czy_measure_filter = false;
    // The moving-head calibration flag blocks a head measurement, and the refusal text names the
    // procedure that holds the state.
    s.kalibracja_dmx = true;
    EXPECT_EQ(procedure_in_the_way(s, Procedure::HeadMeasurement), Procedure::HeadCalibration);
    EXPECT_EQ(refusal_text(Procedure::HeadCalibration),
              "A moving-head calibration is running. Stop it before starting another one.");
}
