// The maintenance plan with an injected today: a fresh file, due dates and days left, the
// list's colours and order, unknown members kept, and damaged files.
#include "goniometer/service_plan.hpp"

#include <gtest/gtest.h>

#include "foundations/formats/json_text.hpp"
#include "goniometer_test_support.hpp"
#include "test_support.hpp"

namespace q58::goniometer {
namespace {

using namespace std::chrono;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using test::plan_text;

// Hands the plan a clock that always reports d, so every due date and day count below is fixed.
Today fixed(year_month_day d) {
    return [d] { return d; };
}
// 2024 is a leap year, and several day counts below cross 29 February.
const year_month_day kToday{year(2024), month(3), day(9)};

TEST(ServicePlan, AFreshPlanIsWrittenAsTheFileFormatWants) {
    q58::test::TempDir tmp;
    const auto file = tmp / "files" / "service_plan.json";
    // The folder files does not exist yet. The plan is expected to create it and write a fresh
    // file at once.
    ServicePlan plan(file, fixed(kToday));
    const std::string text = q58::test::read_text(file);
    // Fresh entries take today as last_date. Fan cleaning's 90 days from 9 March give 7 June: 22
    // days left in March, 30 in April, 31 in May, 7 in June. Members are written as last_date,
    // next_date, days_remaining, interval, indented by two spaces.
    EXPECT_TRUE(
        text.starts_with("{\n  \"fan_cleaning\": {\n    \"last_date\": \"2024-03-09\",\n"
                         "    \"next_date\": \"2024-06-07\",\n    \"days_remaining\": 90,\n"
                         "    \"interval\": 90\n  },\n  \"visual_inspection\": {"));
    // 365 days from 2024-03-09 land on 2025-03-09, because 29 February 2024 is already past.
    EXPECT_TRUE(
        text.ends_with("\"adjust_moving_parts\": {\n    \"last_date\": \"2024-03-09\",\n"
                       "    \"next_date\": \"2025-03-09\",\n    \"days_remaining\": 365,\n"
                       "    \"interval\": 365\n  }\n}"));
    // The table holds 22 tasks; on a fresh plan none is due and no problem is reported.
    EXPECT_EQ(plan.all_tasks_info().size(), 22u);
    EXPECT_TRUE(get_required_services(plan).empty());
    EXPECT_TRUE(plan.problem().empty());
    // A fresh plan lists the 365-day tasks in table order, after fan cleaning.
    const auto rows = sorted_for_list(plan);
    EXPECT_EQ(rows[0].first, "fan_cleaning");
    EXPECT_EQ(rows[1].first, "visual_inspection");
    EXPECT_EQ(rows[6].first, "gearbox_inspection");
    EXPECT_EQ(rows[7].first, "functionality_test");
    EXPECT_EQ(rows.back().first, "replace_hgr15");
    // The list name turns underscores into spaces and capitalises only the first letter.
    EXPECT_EQ(service_list_name("lubricate_sfu1605"), "Lubricate sfu1605");
}

TEST(ServicePlan, LoadRecomputesDueDatesKeepsOrderAndUnknownMembers) {
    q58::test::TempDir tmp;
    const auto file = tmp / "service_plan.json";
    // custom_note is unknown to the table and comes first. visual_inspection carries a stale
    // next_date, days_remaining and an interval of 7, all to be ignored. lubricate_hgr15 has an
    // unpadded month and day.
    q58::test::write_text(
        file, plan_text({
                  {"custom_note", R"({"text": "zażółć"})"},
                  {"visual_inspection",
                   R"({"last_date": "2023-03-10", "next_date": "1999-01-01", "days_remaining": 3, "interval": 7, "who": "AB"})"},
                  {"fan_cleaning", R"({"last_date": "2023-01-01"})"},
                  {"gearbox_inspection", R"({"last_date": "2023-03-19"})"},
                  {"check_plate_yoke_wear", R"({"last_date": "2023-04-10"})"},
                  {"adjust_moving_parts", R"({"last_date": "2023-04-11"})"},
                  {"lubricate_hgr15", R"({"last_date": "2023-3-5"})"},
                  {"lubricate_sfu1605", R"({"last_date": "2023-03-09"})"},
              }));
    // Loading recomputes each entry from last_date and the table's interval. Tasks the file lacks
    // are not due (only four are due below).
    ServicePlan plan(file, fixed(kToday));
    EXPECT_TRUE(plan.problem().empty()) << plan.problem();
    struct Case {
        const char* key;
        const char* next;
        int days;       // days_remaining, as the file keeps it: never below 0
        int days_left;  // negative: overdue by so many days
        DueColour colour;
        const char* status;
    };
    // For visual_inspection, 2023-03-10 plus 365 days is 2024-03-09, because the year crosses 29
    // February 2024. Gearbox 2023-03-19 gives 2024-03-18, 9 days ahead. lubricate_hgr15 2023-03-05
    // gives 2024-03-04, 5 days late. Here 9 is orange, 31 and 32 are green, 0 and below are red.
    const Case cases[] = {
        {"visual_inspection", "2024-03-09", 0, 0, DueColour::red, "In 0 days"},  // due today
        // Next due 2023-04-01: 366 days to 2024-04-01 (a leap year), less 23.
        {"fan_cleaning", "2023-04-01", 0, -343, DueColour::red, "Overdue by 343 days"},
        {"gearbox_inspection", "2024-03-18", 9, 9, DueColour::orange, "In 9 days"},
        {"check_plate_yoke_wear", "2024-04-09", 31, 31, DueColour::green, "In 31 days"},
        {"adjust_moving_parts", "2024-04-10", 32, 32, DueColour::green, "In 32 days"},
        {"lubricate_hgr15", "2024-03-04", 0, -5, DueColour::red, "Overdue by 5 days"},
        {"lubricate_sfu1605", "2024-03-08", 0, -1, DueColour::red, "Overdue by 1 day"},
    };
    for (const auto& c : cases) {
        const auto e = plan.task_info(c.key);
        ASSERT_TRUE(e) << c.key;
        EXPECT_EQ(e->next_date, c.next) << c.key;
        EXPECT_EQ(e->days_remaining, c.days) << c.key;
        EXPECT_EQ(days_left(*e), c.days_left) << c.key;
        EXPECT_EQ(due_colour(e->days_remaining), c.colour) << c.key;
        // The status ends with the day phrase, and a count of 1 takes the singular "day".
        EXPECT_TRUE(due_status_text(*e).ends_with(std::string("| ") + c.status)) << due_status_text(*e);
    }
    // The table's 365 wins over the 7 read from the file.
    EXPECT_EQ(plan.task_info("visual_inspection")->interval, 365);
    // The unpadded 2023-3-5 is accepted and kept as 2023-03-05.
    EXPECT_EQ(plan.task_info("lubricate_hgr15")->last_date, "2023-03-05");
    // An overdue task reads as fully elapsed, 1.0, even at 343 days late.
    EXPECT_EQ(due_fraction(*plan.task_info("fan_cleaning")), 1.0);
    EXPECT_EQ(due_status_text(*plan.task_info("gearbox_inspection")),
              "Last: 2023-03-19 | Next: 2024-03-18 | In 9 days");
    // The most overdue first.
    const auto rows = sorted_for_list(plan);
    EXPECT_EQ(rows[0].first, "fan_cleaning");
    EXPECT_EQ(rows[1].first, "lubricate_hgr15");
    EXPECT_EQ(rows[2].first, "lubricate_sfu1605");
    EXPECT_EQ(rows[3].first, "visual_inspection");

    // The file keeps the order read and the unknown members, and never a negative day count.
    const auto written = foundations::parse_json_text(q58::test::read_text(file));
    std::vector<std::string> keys;
    for (const auto& [k, v] : written.items()) keys.push_back(k);
    EXPECT_EQ(keys[0], "custom_note");
    EXPECT_EQ(keys[1], "visual_inspection");
    // 23 members: the 22 tasks plus custom_note.
    EXPECT_EQ(keys.size(), 23u);
    EXPECT_EQ(written["custom_note"]["text"], "zażółć");
    // Members the plan does not know survive the rewrite, inside a task entry too.
    EXPECT_EQ(written["visual_inspection"]["who"], "AB");
    EXPECT_EQ(written["fan_cleaning"]["days_remaining"], 0);
    EXPECT_TRUE(q58::test::read_text(file).find("\\u017c") != std::string::npos);  // ASCII only
    // get_required_services pairs each due task with its signed days left. Its order differs from
    // the list's most-overdue order.
    const auto due = get_required_services(plan);
    EXPECT_EQ(due, (std::vector<std::pair<std::string, int>>{
                       {"fan_cleaning", -343}, {"visual_inspection", 0}, {"lubricate_sfu1605", -1},
                       {"lubricate_hgr15", -5}}));
    // Panel lines number from the given index. A negative count reads "overdue by", zero and above
    // read "in N days".
    EXPECT_EQ(due_panel_line(1, "fan_cleaning", -343), "1. fan_cleaning overdue by 343 days");
    EXPECT_EQ(due_panel_line(3, "lubricate_sfu1605", -1), "3. lubricate_sfu1605 overdue by 1 day");
    EXPECT_EQ(due_panel_line(2, "visual_inspection", 0), "2. visual_inspection in 0 days");
}

TEST(ServicePlan, DoneMovesTheTaskItsIntervalAheadAndSaves) {
    q58::test::TempDir tmp;
    const auto file = tmp / "service_plan.json";
    // last_date 2023-12-01 plus 90 days is 2024-02-29, nine days past, so the entry loads due with
    // days_remaining 0.
    q58::test::write_text(file, plan_text({{"fan_cleaning", R"({"last_date": "2023-12-01", "who": "AB"})"}}));
    year_month_day today = kToday;
    // The clock reads the local today by reference, so changing today below changes what
    // update_service sees.
    ServicePlan plan(file, [&] { return today; });
    EXPECT_EQ(plan.task_info("fan_cleaning")->days_remaining, 0);
    today = year_month_day{year(2024), month(3), day(10)};
    // Marking done sets last_date to the current today, not to the old next_date: 2024-03-10 plus
    // 90 days is 2024-06-08.
    plan.update_service("fan_cleaning");
    const auto e = plan.task_info("fan_cleaning");
    EXPECT_EQ(e->last_date, "2024-03-10");
    EXPECT_EQ(e->next_date, "2024-06-08");
    EXPECT_EQ(e->days_remaining, 90);
    // The unknown who member survives, and the change reaches the file at once.
    EXPECT_EQ(plan.data()["fan_cleaning"]["who"], "AB");
    EXPECT_NE(q58::test::read_text(file).find("2024-06-08"), std::string::npos);
    EXPECT_EQ(sorted_for_list(plan)[0].first, "fan_cleaning");  // 90 days: still before the 365s
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees
    // std::invalid_argument.
    EXPECT_THROW(
        {
            try {
                plan.update_service("wash_the_car");
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Unknown task: wash_the_car");
                throw;
            }
        },
        std::invalid_argument);
}

// Each case loads a damaged file and checks what became due and whether the original bytes were
// set aside. It then reloads the rewritten file.
TEST(ServicePlan, DamageIsRecoveredTaskByTaskAndNeverTakenAsDone) {
    // 2024-01-01 plus 365 days is 2024-12-31, which is 297 days after 9 March 2024.
    const std::string visual = R"({"last_date": "2024-01-01"})";  // 297 days ahead
    struct Case {
        std::string text;
        int fan_cleaning_days;       // what the plan then says of fan cleaning
        int visual_inspection_days;  // and of a task that the file held well (or not at all)
        int due_tasks;
        bool copied;  // the file as it was is kept aside (it held something the plan drops)
    };
    // A truncated text, an array or bytes that are not JSON make all 22 tasks due. The empty
    // object does too but drops nothing, so no copy is made. In the single-entry cases, tasks the
    // file lacks start fresh at 365 days.
    const Case cases[] = {
        // Nothing readable: every task is due.
        {"{\"fan_cleaning\": {\"last_date\": ", 0, 0, 22, true},
        {"[1, 2, 3]", 0, 0, 22, true},
        {"\xff\xfe garbage", 0, 0, 22, true},
        {"{}", 0, 0, 22, false},
        // One entry unreadable, missing or dated ahead: only it is due; the others keep their dates.
        {plan_text({{"fan_cleaning", "5"}, {"visual_inspection", visual.c_str()}}), 0, 297, 1, true},
        {plan_text({{"fan_cleaning", R"({"last_date": "yesterday"})"}, {"visual_inspection", visual.c_str()}}), 0,
         297, 1, true},
        {plan_text({{"fan_cleaning", R"({"last_date": "2024-02-30", "who": "AB"})"}}), 0, 365, 1, true},
        {plan_text({{"fan_cleaning", nullptr}, {"visual_inspection", visual.c_str()}}), 0, 297, 1, false},
        {plan_text({{"fan_cleaning", R"({"next_date": "2030-01-01"})"}}), 0, 365, 1, true},
        {plan_text({{"fan_cleaning", R"({"last_date": "2099-01-01"})"}}), 0, 365, 1, true},
        {plan_text({{"fan_cleaning", R"({"last_date": "2024-03-10"})"}}), 0, 365, 1, true},  // tomorrow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        q58::test::TempDir tmp;
        const auto file = tmp / "service_plan.json";
        q58::test::write_text(file, c.text);
        ServicePlan plan(file, fixed(kToday));
        // Every case reports a problem; when one entry is bad, the problem names it.
        EXPECT_FALSE(plan.problem().empty());
        if (c.due_tasks == 1) {
            EXPECT_NE(plan.problem().find("fan_cleaning"), std::string::npos) << plan.problem();
        }
        EXPECT_EQ(std::filesystem::exists(tmp / "service_plan.json.damaged"), c.copied);
        if (c.copied) {
            // The copy holds the file exactly as it was found.
            EXPECT_EQ(q58::test::read_text(tmp / "service_plan.json.damaged"), c.text);
        }
        EXPECT_EQ(plan.task_info("fan_cleaning")->days_remaining, c.fan_cleaning_days);
        // A damaged entry restarts with next_date today, so it shows as due now rather than done.
        EXPECT_EQ(plan.task_info("fan_cleaning")->next_date, "2024-03-09");
        EXPECT_EQ(plan.task_info("visual_inspection")->days_remaining, c.visual_inspection_days);
        EXPECT_EQ(static_cast<int>(get_required_services(plan).size()), c.due_tasks);
        // The rewritten file reads back whole, the task still due, and without a new copy.
        EXPECT_TRUE(q58::test::read_text(file).starts_with("{\n  \"")) << q58::test::read_text(file);
        ServicePlan again(file, fixed(kToday));
        EXPECT_TRUE(again.problem().empty()) << again.problem();
        EXPECT_EQ(again.task_info("fan_cleaning")->days_remaining, 0);
        EXPECT_FALSE(std::filesystem::exists(tmp / "service_plan.json.damaged.1"));
    }
}

TEST(ServicePlan, OneBadDateBesideAnOverdueTaskKeepsBothDueAndEarlierCopies) {
    q58::test::TempDir tmp;
    const auto file = tmp / "service_plan.json";
    // Fan cleaning overdue since February; the gearbox entry's date cannot be read.
    const std::string text = plan_text({{"fan_cleaning", R"({"last_date": "2023-11-01"})"},
                                        {"gearbox_inspection", R"({"last_date": "2023-13-01", "note": "by AB"})"}});
    // .damaged is already taken, so this load must use the next free numbered name.
    q58::test::write_text(tmp / "service_plan.json.damaged", "an earlier damage");
    q58::test::write_text(file, text);
    ServicePlan plan(file, fixed(kToday));
    // The bad entry does not hide the real overdue one: both are due, and the bad one is at 0.
    EXPECT_EQ(get_required_services(plan),
              (std::vector<std::pair<std::string, int>>{{"fan_cleaning", -39}, {"gearbox_inspection", 0}}));
    ASSERT_EQ(plan.problems().size(), 1u);
    EXPECT_NE(plan.problems()[0].find("gearbox_inspection"), std::string::npos);
    // The earlier copy stays; this one is numbered; the bad value and the note are kept.
    EXPECT_EQ(q58::test::read_text(tmp / "service_plan.json.damaged"), "an earlier damage");
    EXPECT_EQ(q58::test::read_text(tmp / "service_plan.json.damaged.1"), text);
    EXPECT_EQ(plan.damaged_copy(), tmp / "service_plan.json.damaged.1");
    // The unreadable value moves to the member damaged_last_date.
    EXPECT_EQ(plan.data()["gearbox_inspection"]["damaged_last_date"], "2023-13-01");
    EXPECT_EQ(plan.data()["gearbox_inspection"]["note"], "by AB");
    // Marked done, it is no longer due.
    plan.update_service("gearbox_inspection");
    // A done entry takes today as last_date and is 365 days ahead.
    EXPECT_EQ(plan.task_info("gearbox_inspection")->days_remaining, 365);
}

TEST(ServicePlan, ADamagedPlanWithNoRoomForItsCopyIsNotOverwritten) {
    q58::test::TempDir tmp;
    const auto file = tmp / "service_plan.json";
    const std::string text = R"({"gearbox_inspection": {"last_date": "2023-13-01"}})";
    q58::test::write_text(file, text);
    q58::test::write_text(tmp / "service_plan.json.damaged", "taken");
    // Takes .damaged and every name from .damaged.1 to .damaged.999.
    for (int n = 1; n < 1000; ++n) q58::test::write_text(tmp / ("service_plan.json.damaged." + std::to_string(n)), "taken");
    ServicePlan plan(file, fixed(kToday));
    // With no copy possible, the file stays exactly as read.
    EXPECT_EQ(q58::test::read_text(file), text);
    EXPECT_TRUE(plan.damaged_copy().empty());
    EXPECT_NE(plan.problem().find("left as it is"), std::string::npos) << plan.problem();
    EXPECT_EQ(plan.task_info("gearbox_inspection")->days_remaining, 0);  // still shown as due
}

TEST(ServicePlan, APlanThatCannotBeSavedStillLoads) {
    q58::test::TempDir tmp;
    // A plain file named files blocks creating the plan's folder.
    q58::test::write_text(tmp / "files", "a file where the folder should be");
    ServicePlan plan(tmp / "files" / "service_plan.json", fixed(kToday));
    EXPECT_EQ(plan.all_tasks_info().size(), 22u);
    EXPECT_NE(plan.problem().find("cannot be saved"), std::string::npos);
    // The plan lives in memory only; saving a done task then throws filesystem_error.
    EXPECT_THROW(plan.update_service("fan_cleaning"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace q58::goniometer
