#pragma once
// The maintenance plan's list: one row per task, the soonest due first, each with its bar, its
// dates in the colour of its urgency and a "✔ Done" button.
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "goniometer/service_plan.hpp"

class QVBoxLayout;

namespace q58::goniometer::ui {

class ServiceApp : public QObject {
    Q_OBJECT
public:
    // Loads the plan from `plan_file` and fills `scroll`.
    ServiceApp(QScrollArea* scroll, const std::filesystem::path& plan_file, Today today = local_today);

    ServicePlan& plan() { return *plan_; }
    QScrollArea* scroll() const { return scroll_; }
    // The rows' task keys, top to bottom.
    std::vector<std::string> row_keys() const;
    // The row of a task (its frame), or null.
    QWidget* row(const std::string& key) const;

    std::vector<std::pair<std::string, int>> get_required_services() const;
    void refresh();
    // The task done today; a plan that cannot be saved is reported through on_problem (the
    // list shows the task done for this run).
    void mark_done(const std::string& key);
    std::function<void(const std::string&)> on_problem;

private:
    QScrollArea* scroll_;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    std::unique_ptr<ServicePlan> plan_;
};

}  // namespace q58::goniometer::ui
