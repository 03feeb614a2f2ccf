/*
 * Drives the Wi-Fi panel. The constructor builds the widgets and starts a scan, and each button
 * hands a blocking scan or join to run_on_worker. That method starts one jthread at a time, marks
 * the panel busy, and passes a completion closure to safe_gui_call for the GUI thread. On that
 * side, networks_ and the combo are refilled and the outcome text from WiFiNetworks is shown.
 * stop_tools cancels the shared runner, and the completion path resumes it before more work can
 * start.
 */
#include "goniometer/ui/wifi_manager.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>

#include "foundations/ui/process_runner_qt.hpp"
#include "foundations/ui/safe_gui_call.hpp"

namespace q58::goniometer::ui {

WiFiManager::WiFiManager(QWidget* parent, std::string system, std::shared_ptr<ProcessRunner> runner)
    : QWidget(parent), runner_(runner ? std::move(runner) : std::make_shared<foundations::ui::QProcessRunner>()) {
    // A fresh folder of the user's own (QTemporaryDir makes it 0700) holds the Windows profile.
    private_dir_ = std::make_unique<QTemporaryDir>();
    // wifi_ keeps a reference to *runner_, which is declared before it and so outlives it.
    wifi_ = std::make_unique<WiFiNetworks>(std::move(system), *runner_,
                                           private_dir_->path().toStdString());
    build_ui();
    scan_networks();
}

// Cancelling comes before joining so that a tool still running ends and the join returns promptly.
// The worker's completion closure checks its QPointer in case the panel is already gone.
WiFiManager::~WiFiManager() {
    // A scan or join still under way is ended rather than waited for: the window closes now.
    runner_->cancel();
    if (worker_.joinable()) worker_.join();
}

void WiFiManager::build_ui() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    combo = new QComboBox(this);
    combo->setFixedWidth(200);
    refresh_button = new QPushButton(QStringLiteral("🔄 Refresh"), this);
    refresh_button->setFixedWidth(80);
    password_entry = new QLineEdit(this);
    password_entry->setPlaceholderText(QStringLiteral("Wi-Fi Password"));
    password_entry->setEchoMode(QLineEdit::Password);
    connect_button = new QPushButton(QStringLiteral("Connect"), this);
    status_label = new QLabel(this);
    status_label->setWordWrap(true);
    grid->addWidget(combo, 0, 0, Qt::AlignLeft);
    grid->addWidget(refresh_button, 0, 1, Qt::AlignRight);
    grid->addWidget(password_entry, 1, 0, 1, 2);
    grid->addWidget(connect_button, 2, 0, 1, 2);
    grid->addWidget(status_label, 3, 0, 1, 2);
    connect(refresh_button, &QPushButton::clicked, this, foundations::ui::gui_handler([this] { scan_networks(); }));
    connect(connect_button, &QPushButton::clicked, this,
            foundations::ui::gui_handler([this] { connect_to_selected(); }));
}

void WiFiManager::set_busy(bool busy) {
    busy_ = busy;
    refresh_button->setEnabled(!busy);
    connect_button->setEnabled(!busy);
}

// Does nothing when idle, so stopped_ is never left set with no completion to clear it.
void WiFiManager::stop_tools() {
    if (!busy_) return;
    // Refuses the rest of the work too (a join's second netsh run), until its answer is back.
    stopped_ = true;
    runner_->cancel();
}

// Green only for the exact text "Connected"; any other status, including the empty one after a
// good scan, is styled red.
void WiFiManager::show_outcome() {
    const std::string& outcome = wifi_->status();
    status_label->setText(QString::fromStdString(outcome));
    status_label->setStyleSheet(QStringLiteral("color: %1;").arg(outcome == "Connected" ? "darkgreen" : "red"));
}

// One job at a time: a call while busy is dropped. The join below returns at once, because busy_
// is only cleared by the previous job's completion, which runs after its work returned. An
// exception from work leaves done empty, so only the outcome text is shown.
void WiFiManager::run_on_worker(std::function<std::function<void()>()> work) {
    if (busy_) return;
    set_busy(true);
    status_label->clear();
    if (worker_.joinable()) worker_.join();  // the previous one has answered already
    QPointer<WiFiManager> self(this);
    worker_ = std::jthread([self, work = std::move(work)] {
        std::function<void()> done;
        try {
            done = work();
        } catch (...) {
            done = {};
        }
        // self is checked again on the GUI side because the panel may be destroyed before this
        // closure runs.
        foundations::ui::safe_gui_call(self, [self, done] {
            if (!self) return;
            self->set_busy(false);
            if (self->stopped_) {
                // Ended on purpose: nothing to show, and the tools may run again.
                self->stopped_ = false;
                self->runner_->resume();
                return;
            }
            if (done) done();
            self->show_outcome();
        });
    });
}

// The worker touches only WiFiNetworks; the widgets are updated in the returned closure, which
// runs on the GUI thread.
void WiFiManager::scan_networks() {
    WiFiNetworks* wifi = wifi_.get();
    run_on_worker([this, wifi]() -> std::function<void()> {
        auto found = wifi->scan();
        return [this, found = std::move(found)] {
            networks_.clear();
            if (!found) return;  // the list keeps what it showed
            networks_ = *found;
            combo->clear();
            for (const auto& n : networks_) combo->addItem(QString::fromStdString(n));
            // Selects the first name, which is "(no networks)" when the scan found none.
            combo->setCurrentIndex(0);
        };
    });
}

// The name and pass phrase are read here on the GUI thread and moved into the job, which never
// touches widgets. The job returns no closure, so only the outcome text changes.
void WiFiManager::connect_to_selected() {
    WiFiNetworks* wifi = wifi_.get();
    std::string ssid = combo->currentText().toStdString();
    if (ssid.empty() || ssid == kNoNetworks) return;  // nothing chosen: nothing happens
    std::string passphrase = password_entry->text().toStdString();
    run_on_worker([wifi, ssid = std::move(ssid), passphrase = std::move(passphrase)]() -> std::function<void()> {
        wifi->connect(ssid, passphrase);
        return {};
    });
}

}  // namespace q58::goniometer::ui
