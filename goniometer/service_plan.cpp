/*
 * Keeps the maintenance plan for the fixed table of 22 tasks as one JSON object, with one entry
 * per task key holding the last date, next date, days remaining and interval. The constructor
 * loads the file once. A missing file gives a fresh plan dated today, and a damaged one is
 * recovered entry by entry, with every lost task made due today; the damaged file is copied aside
 * before the recovered plan is written over it. update_service marks a task as done today and
 * saves. task_info, all_tasks_info and the list helpers turn entries into rows, colours and panel
 * text, counting overdue days against the date of the load.
 */
#include "goniometer/service_plan.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "foundations/formats/json_text.hpp"
#include "foundations/storage/file_replace.hpp"

namespace q58::goniometer {

namespace {

using Json = nlohmann::ordered_json;
namespace chr = std::chrono;

// This table is the only source of task keys and intervals. Every load takes the interval from
// here and recomputes next_date from it, so changing a number changes that task's due date on the
// next load.
constexpr std::array<ServiceTask, 22> kIntervals{{
    {"fan_cleaning", 90},
    {"visual_inspection", 365},
    {"lubricate_moving_parts", 365},
    {"lubricate_crane_bearing", 365},
    {"lubricate_sfu1605", 365},
    {"lubricate_hgr15", 365},
    {"gearbox_inspection", 365},
    {"verify_head_knob", 730},
    {"check_mechanical_wear", 1825},
    {"verify_hgr15", 1825},
    {"verify_sfu1605", 1825},
    {"regen_head_knob", 1825},
    {"replace_crane_bearing", 1825},
    {"gearbox_overhaul", 1825},
    {"replace_kl_bearings", 3650},
    {"replace_sfu1605", 3650},
    {"replace_hgr15", 3650},
    {"functionality_test", 365},
    {"check_control_cabinet", 365},
    {"check_electronic_connectors", 365},
    {"check_plate_yoke_wear", 365},
    {"adjust_moving_parts", 365},
}};

// The arithmetic goes through sys_days, so month and year ends roll over and negative counts work.
// For example, 2024-01-01 plus 90 days is 2024-03-31 in the leap year.
chr::year_month_day plus_days(chr::year_month_day d, int days) {
    return chr::year_month_day(chr::sys_days(d) + chr::days(days));
}

// Signed count of days, negative when `to` lies before `from`; callers clamp it with std::max
// where only a count up to zero is wanted.
int days_between(chr::year_month_day from, chr::year_month_day to) {
    return static_cast<int>((chr::sys_days(to) - chr::sys_days(from)).count());
}

// Linear search over the table; nullptr for any key the table does not hold.
const ServiceTask* find_task(std::string_view key) {
    for (const auto& t : kIntervals) {
        if (t.key == key) return &t;
    }
    return nullptr;
}

}  // namespace

const std::array<ServiceTask, 22>& service_intervals() { return kIntervals; }

// Underscores become blanks, the first character is uppercased and every later one lowercased, so
// "lubricate_sfu1605" gives "Lubricate sfu1605"; an empty key gives an empty text.
std::string service_list_name(std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i] == '_' ? ' ' : key[i];
        out.push_back(static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(c))
                                               : std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

chr::year_month_day local_today() {
    // The date comes from the process's local time zone; tm_year counts from 1900 and tm_mon from
    // 0, hence the corrections below.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return chr::year_month_day(chr::year(tm.tm_year + 1900), chr::month(static_cast<unsigned>(tm.tm_mon + 1)),
                               chr::day(static_cast<unsigned>(tm.tm_mday)));
}

std::string date_text(chr::year_month_day d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

std::optional<chr::year_month_day> parse_date(std::string_view t) {
    // Four digits of year, one or two of month and of day.
    auto number = [](std::string_view part, std::size_t min_digits, std::size_t max_digits) -> std::optional<int> {
        if (part.size() < min_digits || part.size() > max_digits) return std::nullopt;
        int v = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    const auto a = t.find('-');
    // The second dash is searched for only when a first one was found; otherwise b stays npos and
    // the text is refused.
    const auto b = a == std::string_view::npos ? a : t.find('-', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    const auto y = number(t.substr(0, a), 4, 4);
    const auto m = number(t.substr(a + 1, b - a - 1), 1, 2);
    const auto d = number(t.substr(b + 1), 1, 2);
    if (!y || !m || !d) return std::nullopt;
    const chr::year_month_day ymd{chr::year(*y), chr::month(static_cast<unsigned>(*m)),
                                  chr::day(static_cast<unsigned>(*d))};
    // Catches dates such as month 13 or 2023-02-29, which pass the digit checks.
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

// ---------------------------------------------------------------- plan

ServicePlan::ServicePlan(std::filesystem::path file, Today today) : file_(std::move(file)), today_(std::move(today)) {
    // Loading happens inside the constructor, so data() and problems() are filled, and the file
    // may already be rewritten, once construction returns.
    load_or_create_file();
}

// Describes a task done on `date`; days_remaining is the full interval, which holds only when
// `date` is today, as in fresh_plan and update_service.
Json ServicePlan::_generate_task_entry(chr::year_month_day date, int interval) {
    Json e = Json::object();
    e["last_date"] = date_text(date);
    e["next_date"] = date_text(plus_days(date, interval));
    e["days_remaining"] = interval;
    e["interval"] = interval;
    return e;
}

void ServicePlan::fresh_plan(chr::year_month_day today) {
    data_ = Json::object();
    for (const auto& t : kIntervals) data_[std::string(t.key)] = _generate_task_entry(today, t.interval);
}

std::string ServicePlan::problem() const {
    std::string out;
    // Joins the problems in the order they were found, with "; " only between them.
    for (const auto& p : problems_) out += (out.empty() ? "" : "; ") + p;
    return out;
}

bool ServicePlan::copy_aside() {
    std::error_code ec;
    // Tries ".damaged", then ".damaged.1" up to ".damaged.999", appended to the full file name
    // (for example service_plan.json.damaged.1). Names already taken are skipped, so earlier
    // copies survive.
    for (int n = 0; n < 1000; ++n) {
        auto aside = file_;
        aside += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
        if (std::filesystem::exists(aside, ec)) continue;
        if (std::filesystem::copy_file(file_, aside, ec)) {
            damaged_copy_ = aside;
            return true;
        }
        // A failed copy stops the search at the first free name instead of trying the next one.
        problems_.push_back("no copy of the damaged service plan could be kept (" + ec.message() +
                            "): the file is left as it is");
        return false;
    }
    problems_.push_back("no copy of the damaged service plan could be kept (every .damaged name is taken): "
                        "the file is left as it is");
    return false;
}

namespace {

// An entry whose task is due today: last done one interval ago.
Json due_entry(chr::year_month_day today, int interval) {
    Json e = Json::object();
    // Dating the last service one interval back makes the entry fall due exactly today: interval
    // 90 on 2024-03-31 gives last_date 2024-01-01.
    const auto last = plus_days(today, -interval);
    e["last_date"] = date_text(last);
    e["next_date"] = date_text(today);
    e["days_remaining"] = 0;
    e["interval"] = interval;
    return e;
}

}  // namespace

void ServicePlan::load_or_create_file() {
    // Today is read once, so every entry and loaded_on_ share one date even if midnight passes
    // during the load.
    const auto today = today_();
    loaded_on_ = today;
    // Cleared so that a repeated load reports only its own problems and copy.
    problems_.clear();
    damaged_copy_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) {
        // A missing file counts as every task just done today, and it is written out at once.
        fresh_plan(today);
        save_after_load();
        return;
    }
    std::string content;
    bool readable = false;
    // A directory or any other non-regular path stays unreadable.
    if (std::filesystem::is_regular_file(file_, ec)) {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        readable = in && !in.bad();
        content = text.str();
    }
    if (!readable) {
        // Nothing of it is known: every task is due, and the file is left as it is.
        problems_.push_back("service_plan.json cannot be read: every task is shown as due");
        // This branch returns before copy_aside and save_after_load, so nothing on disk changes.
        data_ = Json::object();
        for (const auto& t : kIntervals) data_[std::string(t.key)] = due_entry(today, t.interval);
        return;
    }
    Json data;
    bool whole_file_lost = false;
    try {
        data = foundations::parse_json_text(content);
    } catch (const std::exception&) {
        whole_file_lost = true;
    }
    // Valid JSON that is not an object, such as an array or a number, counts as no plan at all.
    if (!whole_file_lost && !data.is_object()) whole_file_lost = true;
    // damaged records whether the rewrite would drop something the file held. A missing key alone
    // never sets it, since nothing of the file is lost.
    bool damaged = whole_file_lost;
    if (whole_file_lost) {
        problems_.push_back("service_plan.json holds no readable plan: every task is shown as due");
        data = Json::object();
    }
    for (const auto& t : kIntervals) {
        const std::string key(t.key);
        if (!data.contains(key)) {
            // Nobody knows when it was done last: due, never taken as done today.
            data[key] = due_entry(today, t.interval);
            // When the whole file is lost, the one problem already recorded stands for all tasks
            // instead of 22 separate ones.
            if (!whole_file_lost) problems_.push_back(key + ": missing from the plan, shown as due");
            continue;
        }
        Json& entry = data[key];
        if (!entry.is_object()) {
            // What stood there is kept beside the recovered entry.
            Json recovered = due_entry(today, t.interval);
            // The old value survives the rewrite under "damaged_entry".
            recovered["damaged_entry"] = entry;
            entry = std::move(recovered);
            problems_.push_back(key + ": its entry is unreadable, shown as due");
            damaged = true;
            continue;
        }
        // A date that cannot be read, is missing or lies ahead of today says nothing of when the
        // task was done: it is kept beside the entry, and the task is due.
        const Json v = entry.contains("last_date") ? entry["last_date"] : Json();
        const auto d = v.is_string() ? parse_date(v.get<std::string>()) : std::nullopt;
        // A last_date equal to today is accepted and gives days_remaining equal to the full
        // interval.
        if (!d || chr::sys_days(*d) > chr::sys_days(today)) {
            std::string why = "last done on an unreadable date";
            if (v.is_null()) {
                why = "no date of when it was last done";
            } else if (d) {
                why = "last done on " + date_text(*d) + ", a day still to come";
            }
            // v is null both for an absent key and for an explicit null, and neither leaves
            // anything worth keeping.
            if (!v.is_null()) entry["damaged_last_date"] = v;
            const Json due = due_entry(today, t.interval);
            // Only the four plan members are overwritten; any other members of the entry stay.
            for (const auto& [k, value] : due.items()) entry[k] = value;
            problems_.push_back(key + ": " + why + ", shown as due");
            damaged = true;
            continue;
        }
        const chr::year_month_day last = *d;
        const auto next = plus_days(last, t.interval);
        // Rewriting the date normalises it, so "2024-3-5" is stored as "2024-03-05".
        entry["last_date"] = date_text(last);
        entry["next_date"] = date_text(next);
        // Clamped at 0: last 2024-01-01 with interval 90 and today 2024-05-14 gives next
        // 2024-03-31 and a difference of -44, stored as 0. The 44 overdue days are recomputed in
        // task_info.
        entry["days_remaining"] = std::max(0, days_between(today, next));
        entry["interval"] = t.interval;
    }
    data_ = std::move(data);
    // The file is rewritten only once what it held is kept beside it.
    if (damaged && !copy_aside()) return;
    save_after_load();
}

void ServicePlan::save_after_load() {
    try {
        // A failed save becomes a problem, so construction does not throw for it; update_service
        // calls save directly and does throw.
        save();
    } catch (const std::exception& e) {
        problems_.push_back(std::string("service_plan.json cannot be saved: ") + e.what());
    }
}

void ServicePlan::save() const {
    std::filesystem::create_directories(file_.parent_path());
    foundations::replace_file_contents(file_, foundations::json_text(data_, 2));
}

void ServicePlan::update_service(const std::string& key) {
    const ServiceTask* t = find_task(key);
    if (!t) throw std::invalid_argument("Unknown task: " + key);
    // An unknown key throws before data_ changes.
    Json entry = _generate_task_entry(today_(), t->interval);
    // Members of the entry that the plan does not know stay as they were.
    if (data_.contains(key) && data_[key].is_object()) {
        // Merging into the old entry keeps members the plan does not know, such as damaged_entry
        // or damaged_last_date.
        Json kept = data_[key];
        for (auto& [k, v] : entry.items()) kept[k] = v;
        entry = std::move(kept);
    }
    data_[key] = std::move(entry);
    // data_ is already updated, so if save throws the task still stays done in memory.
    save();
}

std::optional<ServiceTaskEntry> ServicePlan::task_info(const std::string& key) const {
    if (!data_.contains(key) || !data_[key].is_object()) return std::nullopt;
    const Json& e = data_[key];
    ServiceTaskEntry out;
    out.last_date = e.value("last_date", std::string());
    out.next_date = e.value("next_date", std::string());
    out.days_remaining = e.value("days_remaining", 0);
    out.interval = e.value("interval", 0);
    // Measured against loaded_on_, not the current day, so the count stays fixed until the next
    // load. A next_date that does not parse leaves days_overdue at 0.
    if (const auto next = parse_date(out.next_date)) {
        out.days_overdue = std::max(0, days_between(*next, loaded_on_));
    }
    return out;
}

// For example, 44 days overdue gives -44, and a task not yet due gives its days_remaining.
int days_left(const ServiceTaskEntry& e) { return e.days_overdue > 0 ? -e.days_overdue : e.days_remaining; }

std::vector<std::pair<std::string, ServiceTaskEntry>> ServicePlan::all_tasks_info() const {
    std::vector<std::pair<std::string, ServiceTaskEntry>> out;
    for (const auto& t : kIntervals) {
        // Keys whose entry is not an object are skipped, so the result can hold fewer than 22
        // rows.
        if (auto e = task_info(std::string(t.key))) out.emplace_back(std::string(t.key), *e);
    }
    return out;
}

// ---------------------------------------------------------------- list

DueColour due_colour(int days) {
    // 31 days or more is green, 8 to 30 is orange, and 7 or fewer is red, including the negative
    // counts of overdue tasks.
    if (days > 30) return DueColour::green;
    if (days >= 8) return DueColour::orange;
    return DueColour::red;
}

const char* due_colour_name(DueColour c) {
    switch (c) {
        case DueColour::green:
            return "green";
        case DueColour::orange:
            return "orange";
        default:
            return "red";
    }
}

double due_fraction(const ServiceTaskEntry& e) {
    // An interval of 0 or below shows as fully due. Otherwise 30 days remaining of 90 gives about
    // 0.667.
    if (e.interval <= 0) return 1.0;
    return std::clamp(1.0 - static_cast<double>(e.days_remaining) / e.interval, 0.0, 1.0);
}

namespace {

// Only exactly 1 takes the singular.
std::string overdue_days(int days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

}  // namespace

std::string due_status_text(const ServiceTaskEntry& e) {
    const std::string head = "Last: " + e.last_date + " | Next: " + e.next_date + " | ";
    // An overdue count takes precedence over days_remaining, which is stored as 0 for overdue
    // tasks anyway.
    if (e.days_overdue > 0) return head + "Overdue by " + overdue_days(e.days_overdue);
    return head + "In " + std::to_string(e.days_remaining) + " days";
}

std::vector<std::pair<std::string, ServiceTaskEntry>> sorted_for_list(const ServicePlan& plan) {
    auto rows = plan.all_tasks_info();
    // Overdue tasks have negative days_left, so they sort first, the most overdue at the top.
    // stable_sort keeps table order among equal values.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return days_left(a.second) < days_left(b.second); });
    return rows;
}

std::vector<std::pair<std::string, int>> get_required_services(const ServicePlan& plan) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [key, e] : plan.all_tasks_info()) {
        // Filters on days_remaining, which is 0 for overdue tasks, so those are included, but
        // reports days_left, so they carry a negative count.
        if (e.days_remaining <= 7) out.emplace_back(key, days_left(e));
    }
    return out;
}

std::string due_panel_line(int number, const std::string& key, int days) {
    const std::string head = std::to_string(number) + ". " + key + " ";
    // A negative count is printed as its magnitude after "overdue by".
    if (days < 0) return head + "overdue by " + overdue_days(-days);
    return head + "in " + std::to_string(days) + " days";
}

}  // namespace q58::goniometer
