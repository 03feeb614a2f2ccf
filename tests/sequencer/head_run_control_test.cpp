// Starting and stopping the moving-head runs, their mode boxes, the panel's value-box checks and
// the tick's device gate, against a host that records what the run control asks of it.
#include "sequencer/head_run_control.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "head_run_fixture.hpp"

namespace q58::sequencer {
namespace {

using test::Fields;
using test::RecordingHost;

// A head at 32768/32768 in slots 1-4 that a run has moved away from its start.
struct Bench {
    // The host records every request the run control makes as a string in host.log, which the
    // tests compare in order.
    Fields f;
    RecordingHost host;
    DmxFrame frame;
    // The map keeps its defaults, and the stop test reads slots 1 to 4 back as the recorded start
    // bytes.
    DmxChannelMap map;
    HeadPositioner pos{frame, map};
    HeadRunControl rc{f.refs(), host, pos};
    Bench() {
        frame.set(1, 128);
        frame.set(3, 128);
        pos.take_start_position();
        // The head is moved off its start so that a stop has bytes to restore.
        pos.move_head_to_direction(45, 20, 100, 100);
    }
    // Returns the log and empties it, so each check sees only the requests made since the last
    // call.
    std::vector<std::string> take_log() { return std::exchange(host.log, {}); }
};

using Log = std::vector<std::string>;

TEST(HeadRunControl, CalibrationStartsInOrder) {
    Bench b;
    // This exact spelling, "Centr", selects mode "pot" with both speed and centre flags set.
    b.rc.ustawienia_kalibracji_dmx("With Centr and Speed");
    b.rc.do_kalibracja_dmx();
    // A calibration start reconnects, locks, writes two panel lines, clears the overlay and ends
    // with a tick.
    EXPECT_EQ(b.take_log(), (Log{"reconnect", "lock calibration", "panel\nSTART THE CALIBRATION",
                                 "panel\nCALIBRATION MODE : pot", "overlay cleared", "tick"}));
    EXPECT_TRUE(b.f.kalibracja_dmx);
    // A successful start resets zmiana_stanu to 0, while a fresh Bench holds 7.5.
    EXPECT_EQ(b.f.zmiana_stanu, 0);
    EXPECT_EQ(b.f.co_robimy, "Custom");
    EXPECT_TRUE(b.f.czy_speed_calibration && b.f.czy_centre_spot);
    // The CSV header stores the host distance with one decimal, so the default "2.5" stays "2.5"
    // and "3" below becomes "3.0".
    EXPECT_EQ(b.rc.csv_kalibracja, (CsvRows{{"Odległość pomiarowa"}, {"2.5", "m"}}));

    Bench whole;
    whole.host.distance = "3";
    whole.rc.do_kalibracja_dmx();
    EXPECT_EQ(whole.rc.csv_kalibracja.at(1), (std::vector<std::string>{"3.0", "m"}));
}

TEST(HeadRunControl, MeasurementStartsInOrder) {
    Bench b;
    // Rows left from an earlier measurement must be cleared when a new measurement starts.
    b.rc.csv_pomiar = {{"old"}};
    b.f.R_dmx = 9;
    // Surrounding spaces are accepted and the parsed 4.25 is stored in R_dmx, replacing the preset
    // 9.
    b.host.distance = " 4.25 ";
    b.rc.do_pomiar_dmx();
    // Unlike calibration, a measurement start shows the overlay, and its mode line reads custom.
    EXPECT_EQ(b.take_log(), (Log{"reconnect", "lock measurement", "panel\nSTART MEASUREMENT",
                                 "panel\nMEASUREMENT MODE: custom", "overlay", "tick"}));
    EXPECT_TRUE(b.f.pomiar_dmx);
    EXPECT_EQ(b.f.R_dmx, 4.25);
    EXPECT_TRUE(b.rc.csv_pomiar.empty());
}

TEST(HeadRunControl, RefusedStarts) {
    struct Case {
        const char* name;
        bool calibration;
        std::string distance;
        std::string mode_box;
        bool spectrometer, adapter, free;
        Log log;
    };
    // The logs show the order of the checks: a busy sequencer refuses before anything else,
    // missing devices refuse before the reconnect, and distance and mode are checked only after
    // the reconnect. Calibration and measurement use different panel texts for a bad distance but
    // send the same info line.
    const Case cases[] = {
        {"calibration at distance 0",
         true,
         "0",
         "Only Center",
         true,
         true,
         true,
         {"reconnect", "panel\nSET MEASUREMENTS DISTANCE", "info SET MEASUREMENTS DISTANCE!", "tick"}},
        {"calibration at a distance that is no number",
         true,
         "abc",
         "Only Center",
         true,
         true,
         true,
         {"reconnect", "panel\nSET MEASUREMENTS DISTANCE", "info SET MEASUREMENTS DISTANCE!", "tick"}},
        {"measurement at distance 0",
         false,
         "0",
         "Only Center",
         true,
         true,
         true,
         {"reconnect", "panel\nPodaj odległość pomiarową!", "info SET MEASUREMENTS DISTANCE!", "tick"}},
        {"measurement at a negative distance",
         false,
         "-2",
         "Only Center",
         true,
         true,
         true,
         {"reconnect", "panel\nPodaj odległość pomiarową!", "info SET MEASUREMENTS DISTANCE!", "tick"}},
        {"no calibration mode",
         true,
         "2.5",
         "-choose calibration mode-",
         true,
         true,
         true,
         {"reconnect", "panel\nCHOOSE CALIBRATION MODE!", "tick"}},
        {"adapter unplugged",
         true,
         "2.5",
         "Only Center",
         true,
         false,
         true,
         {"info Spectrometer or USB-DMX converter not conncted!", "tick"}},
        {"spectrometer away",
         false,
         "2.5",
         "Only Center",
         false,
         true,
         true,
         {"info Spectrometer or USB-DMX converter not conncted!", "tick"}},
        // Another sequence holds the state number: not even the spectrometer is touched.
        {"calibration during a LID run",
         true,
         "2.5",
         "Only Center",
         true,
         true,
         false,
         {"refused: LID measurement runs", "tick"}},
        {"measurement during a LID run",
         false,
         "2.5",
         "Only Center",
         true,
         true,
         false,
         {"refused: LID measurement runs", "tick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.host.distance = c.distance;
        b.host.spectrometer = c.spectrometer;
        b.host.adapter = c.adapter;
        b.host.free = c.free;
        b.rc.ustawienia_kalibracji_dmx(c.mode_box);
        // Every path, refused or not, ends its log with a tick.
        c.calibration ? b.rc.do_kalibracja_dmx() : b.rc.do_pomiar_dmx();
        EXPECT_EQ(b.take_log(), c.log);
        EXPECT_FALSE(b.f.kalibracja_dmx || b.f.pomiar_dmx);
        // A refused start leaves zmiana_stanu at the 7.5 of a fresh Bench and R_dmx at 2.5, so a
        // rejected distance never reaches the fields.
        EXPECT_EQ(b.f.zmiana_stanu, 7.5);
        EXPECT_EQ(b.f.R_dmx, 2.5) << "a refused distance is no distance";
        EXPECT_EQ(b.f.co_robimy, "Custom");
    }
}

TEST(HeadRunControl, PressingARunningRunsButtonStopsItWithOrWithoutDevices) {
    for (bool devices : {true, false}) {
        for (bool calibration : {true, false}) {
            SCOPED_TRACE(testing::Message() << "devices " << devices << " calibration " << calibration);
            Bench b;
            calibration ? b.rc.do_kalibracja_dmx() : b.rc.do_pomiar_dmx();
            // Mid-run values are planted so the stop's reset of zmiana_stanu and po_obrocie can be
            // seen.
            b.f.zmiana_stanu = 10.3111;
            b.f.po_obrocie = true;
            b.take_log();
            // The devices change only after the start has succeeded; the stop path makes no
            // reconnect or device check, so it stops the same way without them.
            b.host.adapter = b.host.spectrometer = devices;
            calibration ? b.rc.do_kalibracja_dmx() : b.rc.do_pomiar_dmx();
            EXPECT_EQ(b.take_log(), (Log{"panel\nZATRZYMANIE/ZAKOŃCZNIE POMIARU/KALIBRACJI",
                                         "panel\nPowrót do pozycji startu", "unlock", "tick"}));
            EXPECT_FALSE(b.f.kalibracja_dmx || b.f.pomiar_dmx || b.f.po_obrocie);
            EXPECT_EQ(b.f.zmiana_stanu, 0);
            // The stop returns the head to the bytes recorded by take_start_position, undoing the
            // move made in the Bench constructor.
            EXPECT_EQ((std::array{b.frame.get(1), b.frame.get(2), b.frame.get(3), b.frame.get(4)}),
                      (std::array{128, 0, 128, 0}));
        }
    }
}

TEST(HeadRunControl, ModeBoxes) {
    struct Row {
        const char* text;
        const char* tryb;
        bool speed, centre;
    };
    // Any text outside the five known modes, the placeholder included, gives tryb_kalibracji " "
    // and clears both flags.
    const Row rows[] = {{"Only Pan and Tilt", "bez", false, false}, {"With Centre", "auto", false, true},
                        {"With Speed", "pot", true, false},         {"With Centr and Speed", "pot", true, true},
                        {"Only Center", "center", false, false},    {"-choose calibration mode-", " ", false, false},
                        {"something else", " ", false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Bench b;
        // Both flags start true, so a mode that clears them shows up in the checks.
        b.f.czy_speed_calibration = b.f.czy_centre_spot = true;
        b.rc.ustawienia_kalibracji_dmx(r.text);
        EXPECT_EQ(b.f.tryb_kalibracji, r.tryb);
        EXPECT_EQ(b.f.czy_speed_calibration, r.speed);
        EXPECT_EQ(b.f.czy_centre_spot, r.centre);
    }
    Bench b;
    // Both texts yield "Custom"; the placeholder also sets kalibracja_szybkosci and tryb_pomiaru
    // "custom", while after "Custom" kalibracja_szybkosci is false.
    EXPECT_EQ(b.rc.ustawienia_pomiarow_dmx("Custom"), "Custom");
    EXPECT_FALSE(b.f.kalibracja_szybkosci);
    EXPECT_EQ(b.rc.ustawienia_pomiarow_dmx("-choose measurement mode-"), "Custom");
    EXPECT_TRUE(b.f.kalibracja_szybkosci);
    EXPECT_EQ(b.f.tryb_pomiaru, "custom");
}

TEST(HeadRunControl, TickGateHoldsTheStateWhileADeviceIsAway) {
    struct Case {
        bool adapter, spectrometer;
        Log log;
        int steps;
    };
    // With both devices present, the step runs once; a count of 1 rather than 100 shows the
    // calibration step was called and not the measurement step. When both devices are away, only
    // the adapter loss is reported, then the point is cancelled.
    const Case cases[] = {
        {true, true, {}, 1},
        {true, false, {std::string("red ") + kSpectrometerLost, "cancel point"}, 0},
        {false, true, {std::string("red ") + kAdapterLost, "cancel point"}, 0},
        {false, false, {std::string("red ") + kAdapterLost, "cancel point"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "adapter " << c.adapter << " spectrometer " << c.spectrometer);
        Bench b;
        int steps = 0;
        b.rc.calibration_step = [&] { ++steps; };
        b.rc.measurement_step = [&] { steps += 100; };
        b.host.adapter = c.adapter;
        b.host.spectrometer = c.spectrometer;
        // The frame snapshot proves the gate writes no DMX bytes while a device is away.
        const auto before = b.frame.copy();
        b.rc.calibration_block();
        EXPECT_EQ(b.take_log(), c.log);
        EXPECT_EQ(steps, c.steps);
        // The gate never changes the state number, whether it passes or cancels.
        EXPECT_EQ(b.f.zmiana_stanu, 7.5);
        EXPECT_EQ(b.frame.copy(), before);
    }
}

TEST(HeadRunControl, ValueBoxes) {
    using E = HeadEntry;
    constexpr auto K = EntryCheck::KeyRelease;
    constexpr auto R = EntryCheck::Return;
    struct Row {
        E entry;
        EntryCheck when;
        const char* text;
        bool accepted;
        std::optional<double> value;
        const char* message;
    };
    // KeyRelease checks each keystroke, and Return checks the finished text. Only Distance and
    // StepY produce a message, and only on Return. StepC and StepY take whole numbers only: StepC
    // up to 180, StepY from 1. StepT passes 5 but not 6, and Averaging refuses "2." and 0.
    // Distance accepts 15 but not 150, refuses "inf", and lets "0" stand while typing without
    // giving a value.
    const Row rows[] = {
        {E::PanRange, K, "0", false, {}, ""},
        {E::PanRange, K, "360", true, 360, ""},
        {E::PanRange, R, "0.5", true, 0.5, ""},
        {E::TiltRange, K, "1", false, {}, ""},
        {E::StepT, K, "6", false, {}, ""},
        {E::StepT, R, "5", true, 5, ""},
        {E::StepT, K, "0", false, {}, ""},
        {E::Averaging, K, "2.", false, {}, ""},
        {E::Averaging, R, "3", true, 3, ""},
        {E::Averaging, K, "0", false, {}, ""},
        // "1", "5", "0" typed over the distance: "150" is out of range, 15 stays.
        {E::Distance, K, "1", true, 1, ""},
        {E::Distance, K, "15", true, 15, ""},
        {E::Distance, K, "150", false, {}, ""},
        // "0" may stand while "0.5" is typed, but is no distance.
        {E::Distance, K, "0", true, {}, ""},
        {E::Distance, K, "0.5", true, 0.5, ""},
        {E::Distance, R, "0", false, {}, "\nIncorrect measurement distance!"},
        {E::Distance, R, "x", false, {}, "\nIncorrect measurement distance!"},
        {E::Distance, R, "inf", false, {}, "\nIncorrect measurement distance!"},
        {E::Distance, R, "2.5", true, 2.5, ""},
        {E::StepC, K, "0", false, {}, ""},
        {E::StepC, R, "181", false, {}, ""},
        {E::StepC, K, "180", true, 180, ""},
        {E::StepC, K, "7.5", false, {}, ""},
        {E::StepY, K, "0", false, {}, ""},
        {E::StepY, K, "10.5", false, {}, ""},
        {E::StepY, K, "10", true, 10, ""},
        {E::StepY, R, "0", false, {}, "\nIncorrect y step!"},
        {E::StepY, R, "nan", false, {}, "\nIncorrect y step!"},
    };
    for (const Row& r : rows) {
        // The enum is cast to int because the trace message has no printer for HeadEntry.
        SCOPED_TRACE(testing::Message() << static_cast<int>(r.entry) << " '" << r.text << "'"
                                        << (r.when == R ? " Return" : " key"));
        const EntryVerdict v = check_head_entry(r.entry, r.when, r.text);
        EXPECT_EQ(v.accepted, r.accepted);
        EXPECT_EQ(v.value, r.value);
        EXPECT_EQ(v.message, r.message);
    }
}

TEST(HeadRunControl, InformationLines) {
    // A plain line starts with a newline and the "### " prefix.
    EXPECT_EQ(add_info_dmx_line("a").text, "\n### a");
    EXPECT_STREQ(add_info_dmx_line("a", 2).colour, "yellow");
    // Level 3 changes the prefix to "*** " and the colour to green, while level 2 keeps the plain
    // prefix in yellow.
    const InfoLine done = add_info_dmx_line("done", 3);
    EXPECT_EQ(done.text, "\n*** done");
    EXPECT_STREQ(done.colour, "green");
}

}  // namespace
}  // namespace q58::sequencer
