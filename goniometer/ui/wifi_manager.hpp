#pragma once
// The panel "Wifi Manager": the networks the panel computer sees, a pass-phrase entry and
// Connect. Whether a join worked shows only through the goniometer window's Wi-Fi border.
#include <QWidget>
#include <memory>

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

    void scan_networks();
    void connect_to_selected();

    const std::vector<std::string>& networks() const { return networks_; }
    QComboBox* combo = nullptr;
    QLineEdit* password_entry = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* connect_button = nullptr;

private:
    void build_ui();

    std::shared_ptr<ProcessRunner> runner_;
    std::unique_ptr<QTemporaryDir> private_dir_;
    std::unique_ptr<WiFiNetworks> wifi_;
    std::vector<std::string> networks_;
};

}  // namespace q58::goniometer::ui
