/*
 * Builds the options bar as one horizontal row: a bold caption, the range entries starting at 380
 * and 780, a disabled step combo, a read-only integration-time entry, the Live check box with its
 * N_avg entry, the IP controls in the Wi-Fi edition only, then a stretch that pushes the Wi-Fi
 * button to the right end. show_wifi_link recolours that button and show_host fills the IP entry;
 * nothing here reacts to the widgets.
 */
#include "app/ui/options_bar.hpp"

#include <QHBoxLayout>

#include "app/ui/installation_images.hpp"
#include "app/ui/ui_helpers.hpp"
#include "foundations/ui/appearance.hpp"

namespace q58::app::ui {

namespace fui = q58::foundations::ui;

OptionsBar::OptionsBar(QWidget* parent, bool wifi_edition, InstallationImages& images) : QFrame(parent) {
    setObjectName(QStringLiteral("FRAME_2"));
    setStyleSheet(
        QStringLiteral("QFrame#FRAME_2 { background-color: %1; border-radius: 10px; }").arg(fui::dark::frame.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 6, 4);
    row->setSpacing(3);
    // Adds a caption label, then a fixed-width entry holding the given starting text, and returns
    // the entry for the caller to keep; it captures by reference, so it is only usable inside the
    // constructor.
    auto entry = [&](const char* caption, const QString& text, int width) {
        row->addWidget(make_label(QString::fromUtf8(caption), this, 10));
        auto* e = new QLineEdit(text, this);
        e->setFont(fui::ui_font("Roboto", 10));
        e->setFixedWidth(width);
        row->addWidget(e);
        return e;
    };

    row->addWidget(make_label(QStringLiteral("Options"), this, 12, true));
    entry_start_from_nm = entry("Start Wav.:", QStringLiteral("380"), 44);
    entry_end_nm = entry("End Wav.:", QStringLiteral("780"), 44);
    row->addWidget(make_label(QStringLiteral("Step [nm] :"), this, 10));
    steps_spinbox = new QComboBox(this);
    steps_spinbox->addItems({"1 nm", "2 nm", "5 nm", "10 nm", "20 nm"});
    steps_spinbox->setEnabled(false);
    steps_spinbox->setFont(fui::ui_font("Roboto", 10));
    steps_spinbox->setFixedWidth(62);
    row->addWidget(steps_spinbox);
    entry_time = entry("Integration Time:", QString(), 78);
    entry_time->setReadOnly(true);
    check_live = new QCheckBox(QStringLiteral("Live   "), this);
    check_live->setFont(fui::ui_font("Roboto", 10));
    row->addWidget(check_live);
    entry_n_live = entry("N_avg:", QString(), 38);
    entry_n_live->setPlaceholderText(QStringLiteral("Insert N live to average"));
    if (wifi_edition) {
        label_ip = make_label(QStringLiteral("IP:"), this, 10);
        row->addWidget(label_ip);
        ip_entry = new QLineEdit(this);
        ip_entry->setFont(fui::ui_font("Roboto", 10));
        ip_entry->setMinimumWidth(90);
        ip_entry->setMaximumWidth(160);
        row->addWidget(ip_entry);
        button_set_ip = make_button(QStringLiteral("SET  IP"), this);
        button_set_ip->setFont(fui::ui_font("Roboto", 10));
        button_set_ip->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 6px; }"));
        row->addWidget(button_set_ip);
    }
    row->addStretch(1);
    button_wifi = new QPushButton(this);
    button_wifi->setFixedSize(42, 40);
    // When the image comes back null the button shows the text "Wi-Fi" instead of an icon.
    const QPixmap icon = images.pixmap(QStringLiteral("wi-fi.png"), 35, 35);
    if (!icon.isNull()) {
        button_wifi->setIcon(icon);
        button_wifi->setIconSize(QSize(35, 35));
    } else {
        button_wifi->setText(QStringLiteral("Wi-Fi"));
    }
    button_wifi->setEnabled(wifi_edition);
    row->addWidget(button_wifi);
    // The button starts grey, as with no Wi-Fi link.
    show_wifi_link(false);
}

void OptionsBar::show_wifi_link(bool wifi_link) { set_button_color(button_wifi, wifi_link ? "darkgreen" : "grey30"); }

void OptionsBar::show_host(const QString& host) {
    // Outside the Wi-Fi edition the entry is never made, so the call does nothing.
    if (!ip_entry) return;
    ip_entry->clear();
    ip_entry->setText(host);
}

}  // namespace q58::app::ui
