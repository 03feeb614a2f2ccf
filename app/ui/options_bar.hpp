#pragma once
// The options bar (`FRAME_2`): computation range, step, integration time, live view and its
// averaging, and in the Wi-Fi edition the device address with "SET  IP"; the Wi-Fi button last.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace q58::app::ui {

class InstallationImages;

class OptionsBar : public QFrame {
    Q_OBJECT
public:
    // `wifi_edition`: the IP label, entry and "SET  IP" exist at all, and the Wi-Fi button is
    // enabled.
    OptionsBar(QWidget* parent, bool wifi_edition, InstallationImages& images);

    QLineEdit* entry_start_from_nm = nullptr;  // "Start Wav.:"
    QLineEdit* entry_end_nm = nullptr;         // "End Wav.:"
    QComboBox* steps_spinbox = nullptr;        // "Step [nm] :", disabled
    QLineEdit* entry_time = nullptr;           // "Integration Time:", read-only
    QCheckBox* check_live = nullptr;           // "Live   "
    QLineEdit* entry_n_live = nullptr;         // "N_avg:"
    QLabel* label_ip = nullptr;                // Wi-Fi edition only
    QLineEdit* ip_entry = nullptr;             // Wi-Fi edition only
    QPushButton* button_set_ip = nullptr;      // Wi-Fi edition only
    QPushButton* button_wifi = nullptr;

    // grey30, or "darkgreen" while the link is the Wi-Fi one.
    void show_wifi_link(bool wifi_link);
    // The entry shows `host` (nothing without the Wi-Fi edition).
    void show_host(const QString& host);
};

}  // namespace q58::app::ui
