// The reading of controller lines: replies into fields, values run together, limits, and the
// colon-less event and text lines with the safety latch, limit switch and end of homing.
#include "goniometer/reply_parser.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "goniometer/controller_events.hpp"

namespace q58::goniometer {
namespace {

using namespace std::chrono_literals;
using time_point = ReplyParser::time_point;
// Tests `ReplyParser`, which takes one controller line at a time together with its time of
// receipt, writes what it reads into a shared `GoniometerStatus`, and returns effects: notices and
// a back-off flag. A key and colon select a `Reported` field; values that are not finite numbers
// leave fields at 0; replies run together in one line are split at each key. Limit lines set a
// motor's min/max pair. Colon-less lines are matched as event ids or known texts that drive the
// safety latch, limit switch and homing flag. Each case builds a fresh status and parser, so
// nothing carries between cases; the construction time `kT0` anchors the once-a-second refresh of
// γ's last value.
const time_point kT0 = time_point{} + 100h;

struct FieldCase {
    const char* line;
    // A pointer to member, so one loop can check any `Reported` field of the status.
    Reported GoniometerStatus::*field;
    double expected;
};

TEST(ReplyParser, RepliesSetTheirField) {
    // Leading spaces after the colon are skipped, exponent form "1e1" reads as 10, and "Czas pracy
    // N" matches without a unit.
    const FieldCase cases[] = {
        {"P1:12.5", &GoniometerStatus::position_1_wzg_kran, 12.5},
        {"P2:-35.25", &GoniometerStatus::position_2_wzg_kran, -35.25},
        {"P3:  7", &GoniometerStatus::position_3_wzg_kran, 7},
        {"P10:-1.5", &GoniometerStatus::position_1_custom, -1.5},
        {"P20:3", &GoniometerStatus::position_2_custom, 3},
        {"P30:100.75", &GoniometerStatus::position_3_custom, 100.75},
        {"PE:98.1", &GoniometerStatus::position_1_enkoder, 98.1},
        {"getSpeed1:0.25", &GoniometerStatus::speed_1, 0.25},
        {"getSpeed2:12", &GoniometerStatus::speed_2, 12},
        {"getSpeed3:50.0", &GoniometerStatus::speed_3, 50},
        {"Czas pracy M [h]:1234.5", &GoniometerStatus::time_ax_1, 1234.5},
        {"Czas pracy N:17", &GoniometerStatus::time_ax_2, 17},
        {"Czas pracy L [h]:45000.7", &GoniometerStatus::time_ax_3, 45000.7},
        {"P1:1e1", &GoniometerStatus::position_1_wzg_kran, 10},
    };
    for (const auto& c : cases) {
        GoniometerStatus s;
        ReplyParser p(s, kT0);
        p.handle_response(c.line, kT0);
        EXPECT_DOUBLE_EQ((s.*c.field).load(), c.expected) << c.line;
        // `received()` records that a reply arrived at all, apart from the value it holds.
        EXPECT_TRUE((s.*c.field).received()) << c.line;
    }
}

TEST(ReplyParser, ValuesThatAreNoNumbersLeaveFieldsAloneUnlessLiveRepliesRanTogether) {
    struct Case {
        const char* line;
        double p1, p1_custom, p3_custom;
    };
    // Cases: the last of several joined values wins ("P10:1.2\rP10:1.3" gives 1.3). "P30:2P10:4.5"
    // sets both fields, trailing text is ignored, and nan or inf count as no number.
    const Case cases[] = {
        {"P1:abc", 0, 0, 0},
        {"P1:", 0, 0, 0},
        {"P1:nan", 0, 0, 0},  // a number that is none is no position
        {"P1:inf", 0, 0, 0},
        {"P10:1.2\rP10:1.3", 0, 1.3, 0},
        {"P10:1.2P10:-1.35", 0, -1.35, 0},
        {"P30:5 P30:-7.25 tail", 0, 0, -7.25},
        {"P30:2P10:4.5", 0, 4.5, 2},
        {"P10: x", 0, 0, 0},
        {"unknown key:12", 0, 0, 0},
    };
    for (const auto& c : cases) {
        GoniometerStatus s;
        ReplyParser p(s, kT0);
        const auto fx = p.handle_response(c.line, kT0);
        EXPECT_EQ(s.position_1_wzg_kran.load(), c.p1) << c.line;
        EXPECT_EQ(s.position_1_custom.load(), c.p1_custom) << c.line;
        EXPECT_EQ(s.position_3_custom.load(), c.p3_custom) << c.line;
        // None of these lines may raise a notice or set the latch.
        EXPECT_TRUE(fx.notices.empty()) << c.line;
        EXPECT_FALSE(s.czy_grzyb) << c.line;
    }
}

TEST(ReplyParser, GlobalPositionsKeepTheirPreviousValue) {
    GoniometerStatus s;
    ReplyParser p(s, kT0);
    p.handle_response("P2:-10", kT0);
    p.handle_response("P2:-12.5", kT0);
    EXPECT_EQ(s.position_2_wzg_kran_last.load(), -10);
    EXPECT_EQ(s.position_2_wzg_kran.load(), -12.5);
    p.handle_response("P3:4", kT0);
    // The first P3 reply moves the field's default of 0 into the last value.
    EXPECT_EQ(s.position_3_wzg_kran_last.load(), 0);
    EXPECT_EQ(s.position_3_wzg_kran.load(), 4);

    // γ's copy is refreshed at most once a second, counted from the parser's creation.
    p.handle_response("P1:1", kT0 + 500ms);
    // 1100 ms after creation, more than a second has passed, so `last` takes the previous value 1.
    // At 1500 and 2000 ms less than a second has passed since that refresh, so `last` stays 1. At
    // 2200 ms it takes 4.
    p.handle_response("P1:2", kT0 + 1100ms);
    EXPECT_EQ(s.position_1_wzg_kran_last.load(), 1);
    p.handle_response("P1:3", kT0 + 1500ms);
    p.handle_response("P1:4", kT0 + 2000ms);
    EXPECT_EQ(s.position_1_wzg_kran_last.load(), 1);
    EXPECT_EQ(s.position_1_wzg_kran.load(), 4);
    p.handle_response("P1:5", kT0 + 2200ms);
    EXPECT_EQ(s.position_1_wzg_kran_last.load(), 4);
}

TEST(ReplyParser, LimitRepliesSetTheRangeOfTheirMotor) {
    struct Case {
        const char* line;
        Reported GoniometerStatus::*lo;
        Reported GoniometerStatus::*hi;
        double expected_lo, expected_hi;
    };
    // L sets the C range, M the y range and N the bench range. A space before the comma breaks the
    // pattern, so y stays at the preset -200/200. ".5" reads as 0.5. With no pattern, bench keeps
    // its defaults of -130/0, and an unknown motor X leaves C at its default -200/200.
    const Case cases[] = {
        {"Ograniczenia silnika L: min=-180.5, max=+180", &GoniometerStatus::min_C, &GoniometerStatus::max_C, -180.5,
         180},
        {"Ograniczenia silnika M: min = -95 ,max= 95", &GoniometerStatus::min_y, &GoniometerStatus::max_y, -200, 200},
        {"Ograniczenia silnika M: min = -95, max= .5", &GoniometerStatus::min_y, &GoniometerStatus::max_y, -95, 0.5},
        {"Ograniczenia silnika N: min=-120,max=0", &GoniometerStatus::min_bench, &GoniometerStatus::max_bench, -120, 0},
        {"Ograniczenia silnika N: brak danych", &GoniometerStatus::min_bench, &GoniometerStatus::max_bench, -130, 0},
        {"Ograniczenia silnika X: min=1, max=2", &GoniometerStatus::min_C, &GoniometerStatus::max_C, -200, 200},
    };
    for (const auto& c : cases) {
        GoniometerStatus s;
        s.min_y = -200;
        s.max_y = 200;
        ReplyParser p(s, kT0);
        p.handle_response(c.line, kT0);
        EXPECT_EQ((s.*c.lo).load(), c.expected_lo) << c.line;
        EXPECT_EQ((s.*c.hi).load(), c.expected_hi) << c.line;
    }
}

TEST(ReplyParser, MinMaxPatternAloneOnAnyText) {
    // The pattern is found anywhere in the text ("xmin=" matches), "12." is accepted, and a
    // missing value or a missing comma gives no pair.
    EXPECT_EQ(odczytaj_min_max("min=12., max=-3"), (std::pair<double, double>{12, -3}));
    EXPECT_EQ(odczytaj_min_max("xmin=1,max=2 and more"), (std::pair<double, double>{1, 2}));
    EXPECT_FALSE(odczytaj_min_max("min=, max=2"));
    EXPECT_FALSE(odczytaj_min_max("min=1 max=2"));
}

struct TextCase {
    const char* line;
    // Seeds `czy_grzyb` before the line; `homing_after` is compared with `czy_kalibracja`, which
    // every case sets true first.
    bool latch_before;
    std::vector<Notice> notices;
    bool latch_after;
    bool homing_after;  // homing was running before each line
    bool back_off;
};

TEST(ReplyParser, ColonlessLinesAreEventsAndLatchAndHomingSignals) {
    const Notice finished = Notice::status("Finished Calibration", "white");
    const Notice safety = Notice::status("Safety!! Lets Unlock!!!", "orange");
    const Notice recalibrate = Notice::status("y axis Calibration required!!", "red");
    // Cases: both log37 and log39 end homing with the finished notice, but only motor L's ending
    // (as an id or as text) sets `back_off`. "[log37]" followed by its text gives one finished
    // notice, not two. "[log5]" is reported with its bracket. A bare "[log", an empty line or
    // other text changes nothing. log30 and log31 clear the latch. The drift lines add the
    // recalibrate notice but leave homing running.
    const TextCase cases[] = {
        {"[log07]", false, {Notice::log("[GONIO-LOG] Nieudana inicjalizacja silnika N")}, false, true, false},
        {"[log37]",
         true,
         {Notice::log("[GONIO-LOG] Zakończenie bazowania silnika L"), finished},
         true,  // the end of homing does not unlock the controller
         false,
         true},
        {"[log39]", false, {Notice::log("[GONIO-LOG] Zakończenie bazowania silnika M"), finished}, false, false, false},
        {"Zakończenie bazowania silnika L", false, {finished}, false, false, true},
        {"[log37] Zakończenie bazowania silnika L",
         false,
         {Notice::log("[GONIO-LOG] Zakończenie bazowania silnika L"), finished},
         false,
         false,
         true},
        {"[log99]", false, {Notice::log("[GONIO-LOG] Nieznany log: log99")}, false, true, false},
        {"[log5]", true, {Notice::log("[GONIO-LOG] Nieznany log: log5]")}, true, true, false},
        {"[log", true, {}, true, true, false},
        {"", true, {}, true, true, false},
        {"some text", true, {}, true, true, false},
        {"[log22]", false, {Notice::log("[GONIO-LOG] Aktywacja przycisku bezpieczeństwa gł.")}, false, true, false},
        {"Przycisk wcisniety - Odblokuj", false, {safety}, true, true, false},
        {"after a reset", false, {safety}, true, true, false},
        {"[log30]", true, {Notice::log("[GONIO-LOG] System odblokowany")}, false, true, false},
        {"[log31]", true, {Notice::log("[GONIO-LOG] Próba odblokowania już odblokowanego")}, false, true, false},
        {"[log33]", false, {Notice::log("[GONIO-LOG] Rozjazd silnika M z enkoderem"), recalibrate}, false, true, false},
        {"Rozjazd silnika M z enkoderem LOW", false, {recalibrate}, false, true, false},
    };
    for (const auto& c : cases) {
        GoniometerStatus s;
        s.czy_grzyb = c.latch_before;
        s.czy_kalibracja = true;
        ReplyParser p(s, kT0);
        const auto fx = p.handle_response(c.line, kT0);
        EXPECT_EQ(fx.notices, c.notices) << c.line;
        EXPECT_EQ(s.czy_grzyb.load(), c.latch_after) << c.line;
        EXPECT_EQ(s.czy_kalibracja.load(), c.homing_after) << c.line;
        EXPECT_EQ(fx.back_off_c, c.back_off) << c.line;
    }
}

TEST(ReplyParser, LimitSwitchFollowsTheLastLineThatNamesIt) {
    struct Case {
        const char* line;
        bool before, after;
    };
    // A line naming LS or the encoder drift sets the switch to whether it contains LOW; any other
    // line leaves it as it was.
    const Case cases[] = {
        {"LS1 LOW", false, true},
        {"LS1 HIGH", true, false},
        {"LS", true, false},
        {"no switch here", true, true},
        {"Rozjazd silnika M z enkoderem LOW", false, true},
        {"Rozjazd silnika M z enkoderem", true, false},
    };
    for (const auto& c : cases) {
        GoniometerStatus s;
        s.czy_krancowka = c.before;
        ReplyParser p(s, kT0);
        p.handle_response(c.line, kT0);
        EXPECT_EQ(s.czy_krancowka.load(), c.after) << c.line;
    }
}

TEST(ControllerEvents, TableHoldsFortyTwoIdsInOrder) {
    const auto events = controller_events();
    ASSERT_EQ(events.size(), 42u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        char id[32];
        // `%02zu` pads to two digits, so the ids checked run from log01 to log42.
        std::snprintf(id, sizeof id, "log%02zu", i + 1);
        EXPECT_EQ(events[i].id, id);
    }
    EXPECT_EQ(describe_event("log34"), "Zmiana offsetu enkodera");
    // An id past the table is described as unknown, with the id appended.
    EXPECT_EQ(describe_event("log43"), "Nieznany log: log43");
}

TEST(ReplyText, InvalidUtf8IsReplacedNotDropped) {
    // The literal is split so the hex escape stops at \xff instead of taking in the 5.
    EXPECT_EQ(decode_utf8_replacing("P1:\xff"
                                    "5"),
              "P1:\xEF\xBF\xBD"
              "5");
    EXPECT_EQ(decode_utf8_replacing("Zako\xc5\x84"
                                    "czenie"),
              "Zakończenie");
    // A lead byte with nothing after it gives one replacement.
    EXPECT_EQ(decode_utf8_replacing("\xc5"), "\xEF\xBF\xBD");
    // An encoded surrogate is not valid UTF-8, so each of its three bytes is replaced on its own.
    EXPECT_EQ(decode_utf8_replacing("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a lone surrogate
}

}  // namespace
}  // namespace q58::goniometer
