#pragma once
// The panel "Wifi Manager": the networks the panel computer sees, a pass-phrase entry and
// Connect, and below them the outcome of the last scan or join ("Connected", "Connection
// Error", "Scan Network Error", "Error"). The system's tools may take many seconds: scan and
// join run on a worker while the panel's buttons are disabled, and their outcome comes back on
// the GUI thread, so the goniometer window's poll, STOP and supervision go on meanwhile.
#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

#include "goniometer/wifi_networks.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTemporaryDir;

namespace q58::goniometer::ui {

class WiFiManager : public QWidget {
    Q_OBJECT
public:
    // Builds the panel and scans at once. `runner` null: the system's tools through QProcess.
    explicit WiFiManager(QWidget* parent = nullptr, std::string system = current_system_name(),
                         std::shared_ptr<ProcessRunner> runner = nullptr);
    ~WiFiManager() override;

    // Start the tool on the worker and return at once; nothing when one is under way.
    void scan_networks();
    void connect_to_selected();
    // A scan or join is under way.
    bool busy() const { return busy_; }
    // Ends a scan or join still under way (its tool is killed; the panel says nothing of it);
    // later scans and joins run again. The window runs it when the panel is closed.
    void stop_tools();

    const std::vector<std::string>& networks() const { return networks_; }
    QComboBox* combo = nullptr;
    QLineEdit* password_entry = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* connect_button = nullptr;
    QLabel* status_label = nullptr;

private:
    void build_ui();
    // Runs `work` on the worker; `done` then runs on the GUI thread.
    void run_on_worker(std::function<std::function<void()>()> work);
    void set_busy(bool busy);
    // The outcome of the scan or join just answered, below the buttons.
    void show_outcome();

    std::shared_ptr<ProcessRunner> runner_;
    std::unique_ptr<QTemporaryDir> private_dir_;
    std::unique_ptr<WiFiNetworks> wifi_;
    std::vector<std::string> networks_;
    bool busy_ = false;
    bool stopped_ = false;  // the work under way was ended by stop_tools
    std::jthread worker_;  // declared last: joined before the rest goes
};

}  // namespace q58::goniometer::ui
