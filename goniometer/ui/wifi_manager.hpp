#pragma once
// The panel "Wifi Manager": the networks the panel computer sees, a pass-phrase entry and
// Connect. Whether a join worked shows only through the goniometer window's Wi-Fi border.
// The system's tools may take many seconds: scan and join run on a worker while the panel's
// buttons are disabled, and their outcome comes back on the GUI thread, so the goniometer
// window's poll, STOP and supervision go on meanwhile.
#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

#include "goniometer/wifi_networks.hpp"

class QComboBox;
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

    const std::vector<std::string>& networks() const { return networks_; }
    QComboBox* combo = nullptr;
    QLineEdit* password_entry = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* connect_button = nullptr;

private:
    void build_ui();
    // Runs `work` on the worker; `done` then runs on the GUI thread.
    void run_on_worker(std::function<std::function<void()>()> work);
    void set_busy(bool busy);

    std::shared_ptr<ProcessRunner> runner_;
    std::unique_ptr<QTemporaryDir> private_dir_;
    std::unique_ptr<WiFiNetworks> wifi_;
    std::vector<std::string> networks_;
    bool busy_ = false;
    std::jthread worker_;  // declared last: joined before the rest goes
};

}  // namespace q58::goniometer::ui
