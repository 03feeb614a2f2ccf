#pragma once
// The goniophotometer's maintenance plan: 22 service tasks with fixed intervals in days, each
// with the day it was last done, the day it is next due and the days left, kept in
// "service_plan.json" (ASCII, indented by two blanks, no final newline, members in the order
// read, unknown members kept). Every load recomputes the days left and rewrites the file.
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace q58::goniometer {

struct ServiceTask {
    std::string_view key;
    int interval;  // days
};

// INTERVALS: the tasks in their order.
const std::array<ServiceTask, 22>& service_intervals();

// "fan_cleaning" -> "Fan cleaning".
std::string service_list_name(std::string_view key);

// One task's record as it stands in the file.
struct ServiceTaskEntry {
    std::string last_date;  // YYYY-MM-DD
    std::string next_date;  // YYYY-MM-DD
    int days_remaining = 0;  // never below 0, as the file holds it
    int interval = 0;
    int days_overdue = 0;  // whole days since next_date on the day of the load; 0 when not past
};

// Days until the task is due, negative when it is overdue.
int days_left(const ServiceTaskEntry& e);

using Today = std::function<std::chrono::year_month_day()>;
// The local calendar date.
std::chrono::year_month_day local_today();
std::string date_text(std::chrono::year_month_day d);
// A date written YYYY-MM-DD; nullopt for anything else.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);

class ServicePlan {
public:
    // Loads the plan from `file` (created when missing). What cannot be read is recovered task
    // by task: readable entries are kept, an unreadable one (or every task, when the file holds
    // no plan at all) is taken as due today, never as done; so is a task missing from the file,
    // one without its last date and one last done on a day still to come. The file as it was is
    // first copied aside when a recovery drops something it held (".damaged", then
    // ".damaged.1", ".damaged.2", ... so earlier copies stay). A plan that cannot be saved still
    // loads. problems() says what went wrong, one text each.
    explicit ServicePlan(std::filesystem::path file, Today today = local_today);

    void load_or_create_file();
    static nlohmann::ordered_json _generate_task_entry(std::chrono::year_month_day date, int interval);
    // Writes the plan whole or not at all; std::filesystem::filesystem_error when it cannot.
    void save() const;
    // The task was done today; an unknown key throws std::invalid_argument("Unknown task: <key>"),
    // a plan that cannot be saved std::filesystem::filesystem_error (the task stays done in
    // memory).
    void update_service(const std::string& key);
    std::optional<ServiceTaskEntry> task_info(const std::string& key) const;
    // The table's tasks that the plan holds, in table order.
    std::vector<std::pair<std::string, ServiceTaskEntry>> all_tasks_info() const;

    const std::filesystem::path& FILE_NAME() const { return file_; }
    const nlohmann::ordered_json& data() const { return data_; }
    const std::vector<std::string>& problems() const { return problems_; }
    // The problems in one text ("; " between them); empty when there is none.
    std::string problem() const;
    // Where the file as it was before a recovery was copied (empty when none was made).
    const std::filesystem::path& damaged_copy() const { return damaged_copy_; }

private:
    void fresh_plan(std::chrono::year_month_day today);
    // Copies the file as it is to the first free ".damaged" name; false (and a problem) when no
    // copy could be made.
    bool copy_aside();
    void save_after_load();

    std::filesystem::path file_;
    Today today_;
    std::chrono::year_month_day loaded_on_{};
    nlohmann::ordered_json data_;
    std::vector<std::string> problems_;
    std::filesystem::path damaged_copy_;
};

// What the plan's list shows.
enum class DueColour { green, orange, red };
DueColour due_colour(int days_remaining);
const char* due_colour_name(DueColour c);
// 1 - days_remaining / interval, within 0..1 (just done 0, due 1).
double due_fraction(const ServiceTaskEntry& e);
// "Last: 2024-01-01 | Next: 2024-03-31 | In 90 days", or "... | Overdue by 44 days".
std::string due_status_text(const ServiceTaskEntry& e);
// The list's order: the most overdue first, then by days remaining, equal ones in table order.
std::vector<std::pair<std::string, ServiceTaskEntry>> sorted_for_list(const ServicePlan& plan);
// Tasks due within a week (7 days or fewer, overdue ones included), in table order, each with
// its days_left (negative when overdue).
std::vector<std::pair<std::string, int>> get_required_services(const ServicePlan& plan);
// A line of the due-services panel: "1. fan_cleaning in 3 days", "2. gearbox_inspection overdue
// by 44 days".
std::string due_panel_line(int number, const std::string& key, int days_left);

}  // namespace q58::goniometer
