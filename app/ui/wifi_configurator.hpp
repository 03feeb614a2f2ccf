#pragma once
// "Wifi configurator via USB": puts the spectrometer's Wi-Fi module on the operator's network
// while the device is connected by USB (scan, join, the address found, the device's Wi-Fi mode
// on and off). Built once by the main window and hidden on close.
//
// Every exchange runs on the window's worker with the link held alone; the worker hands rows,
// log lines, button states and information windows to the GUI thread. Answers are shown and
// logged with the pass phrase masked.
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "device/clock.hpp"
#include "device/wifi_at.hpp"

class QDialog;

namespace q58::app::ui {

class WifiConfigurator : public QWidget {
    Q_OBJECT
public:
    // `ser`: the link to lend, empty when there is none; `clock`: the waits of the exchanges.
    WifiConfigurator(device::wifi::LinkProvider ser, QWidget* parent = nullptr,
                     std::shared_ptr<device::Clock> clock = device::steady_clock());
    ~WifiConfigurator() override;

    device::wifi::LinkProvider ser;
    std::string ip;       // the address last found
    bool nowe_ip = false;  // `ip` is new and not yet taken by the main window

    // Enables or disables the five command buttons.
    void _set_connected_state(bool connected);

    void scan();
    void connect_to_wifi();
    void show_ip();
    void wifi_on();
    void wifi_off();
    void log_write(const QString& text);
    QDialog* show__info(const QString& text);
    bool busy() const { return busy_; }

    QPushButton* button_scan = nullptr;
    QPushButton* button_connect = nullptr;
    QPushButton* button_wifi_on = nullptr;
    QPushButton* button_wifi_off = nullptr;
    QPushButton* button_show_ip = nullptr;
    QTableWidget* table = nullptr;
    QLineEdit* entry_ssid = nullptr;
    QLineEdit* entry_password = nullptr;
    QTextEdit* log_box = nullptr;
    QPointer<QDialog> info_window;  // the information window shown last

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    using Work = std::function<void(device::wifi::AtSession&)>;
    // Runs `work` on the worker with the link held; `error_prefix` names the operation in the
    // log when it fails; `after` runs on the GUI thread at the end.
    bool start(Work work, const QString& error_prefix, std::function<void()> after = {});
    void post(std::function<void()> fn);
    void build();

    std::shared_ptr<device::Clock> clock_;
    bool busy_ = false;
    std::jthread worker_;
};

}  // namespace q58::app::ui
