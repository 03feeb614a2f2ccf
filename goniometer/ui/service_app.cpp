/*
 * Shows the service plan as a scrolling list and marks tasks done. refresh rebuilds every row from
 * sorted_for_list into a fresh widget and hands it to the scroll area. mark_done updates the plan
 * and then refreshes, so the bars and status texts follow the plan. row_keys and row find rows by
 * the task key stored as each frame's object name.
 */
#include "goniometer/ui/service_app.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "foundations/ui/appearance.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::goniometer::ui {

namespace fui = foundations::ui;

ServiceApp::ServiceApp(QScrollArea* scroll, const std::filesystem::path& plan_file, Today today)
    : QObject(scroll), scroll_(scroll), plan_(std::make_unique<ServicePlan>(plan_file, std::move(today))) {
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Filled at once, so row_keys and row work right after construction.
    refresh();
}

std::vector<std::pair<std::string, int>> ServiceApp::get_required_services() const {
    return goniometer::get_required_services(*plan_);
}

void ServiceApp::refresh() {
    // A new widget replaces the rows whole.
    rows_ = new QWidget;
    rows_layout_ = new QVBoxLayout(rows_);
    rows_layout_->setContentsMargins(4, 4, 4, 4);
    rows_layout_->setSpacing(6);
    for (const auto& [key, entry] : sorted_for_list(*plan_)) {
        auto* row = new QFrame(rows_);
        // The key as the object name serves three uses: the stylesheet selector below, row_keys
        // and row.
        row->setObjectName(QString::fromStdString(key));
        row->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: 6px; }")
                               .arg(QString::fromStdString(key), fui::css_color("grey20")));
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(8, 4, 8, 4);
        auto* name = new QLabel(QString::fromStdString(service_list_name(key)), row);
        name->setFont(fui::ui_font("Roboto", 16));
        grid->addWidget(name, 0, 0, Qt::AlignLeft);
        auto* bar = new QProgressBar(row);
        bar->setObjectName(QStringLiteral("bar"));
        // A range of 0..1000 keeps tenths of a percent. Example: due_fraction 0.4567 gives
        // lround(456.7) = 457.
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(std::lround(due_fraction(entry) * 1000)));
        bar->setTextVisible(false);
        bar->setFixedSize(250, 14);
        grid->addWidget(bar, 0, 1, 1, 2, Qt::AlignRight);
        auto* status = new QLabel(QString::fromStdString(due_status_text(entry)), row);
        status->setObjectName(QStringLiteral("status"));
        status->setFont(fui::ui_font("Roboto", 14));
        status->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                  .arg(fui::css_color(due_colour_name(due_colour(entry.days_remaining)))));
        grid->addWidget(status, 1, 0, 1, 2, Qt::AlignLeft);
        auto* done = new QPushButton(QStringLiteral("✔ Done"), row);
        done->setObjectName(QStringLiteral("done"));
        done->setFont(fui::ui_font("Roboto", 14));
        done->setFixedSize(100, 30);
        done->setFocusPolicy(Qt::NoFocus);
        // Copied so the click handler keeps its own key after the loop's binding is gone.
        const std::string k = key;
        connect(done, &QPushButton::clicked, this, fui::gui_handler([this, k] { mark_done(k); }));
        grid->addWidget(done, 1, 2, Qt::AlignRight);
        grid->setColumnStretch(0, 1);
        rows_layout_->addWidget(row);
    }
    // The stretch keeps the rows packed at the top; it has no widget, so row_keys skips it.
    rows_layout_->addStretch(1);
    scroll_->setWidget(rows_);  // deletes the rows it held before
}

std::vector<std::string> ServiceApp::row_keys() const {
    std::vector<std::string> keys;
    for (int i = 0; i < rows_layout_->count(); ++i) {
        if (QWidget* w = rows_layout_->itemAt(i)->widget()) keys.push_back(w->objectName().toStdString());
    }
    return keys;
}

QWidget* ServiceApp::row(const std::string& key) const {
    // Only direct children are searched, so only row frames match, not the widgets inside them.
    return rows_->findChild<QWidget*>(QString::fromStdString(key), Qt::FindDirectChildrenOnly);
}

void ServiceApp::mark_done(const std::string& key) {
    try {
        plan_->update_service(key);
    } catch (const std::filesystem::filesystem_error& e) {
        if (on_problem) on_problem(std::string("service_plan.json cannot be saved: ") + e.what());
    }
    // Runs after a failed save too, so the list shows what update_service left in memory.
    refresh();
}

}  // namespace q58::goniometer::ui
