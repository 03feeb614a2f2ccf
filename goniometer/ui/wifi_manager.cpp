#include "goniometer/ui/wifi_manager.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "foundations/ui/process_runner_qt.hpp"

namespace q58::goniometer::ui {

WiFiManager::WiFiManager(QWidget* parent, std::string system, std::shared_ptr<ProcessRunner> runner)
    : QWidget(parent), runner_(runner ? std::move(runner) : std::make_shared<foundations::ui::QProcessRunner>()) {
    // A fresh folder of the user's own (QTemporaryDir makes it 0700) holds the Windows profile.
    private_dir_ = std::make_unique<QTemporaryDir>();
    wifi_ = std::make_unique<WiFiNetworks>(std::move(system), *runner_,
                                           private_dir_->path().toStdString());
    build_ui();
    scan_networks();
}

WiFiManager::~WiFiManager() = default;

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
    grid->addWidget(combo, 0, 0, Qt::AlignLeft);
    grid->addWidget(refresh_button, 0, 1, Qt::AlignRight);
    grid->addWidget(password_entry, 1, 0, 1, 2);
    grid->addWidget(connect_button, 2, 0, 1, 2);
    connect(refresh_button, &QPushButton::clicked, this, &WiFiManager::scan_networks);
    connect(connect_button, &QPushButton::clicked, this, &WiFiManager::connect_to_selected);
}

void WiFiManager::scan_networks() {
    networks_.clear();
    const auto found = wifi_->scan();
    if (!found) return;  // the list keeps what it showed
    networks_ = *found;
    combo->clear();
    for (const auto& n : networks_) combo->addItem(QString::fromStdString(n));
    combo->setCurrentIndex(0);
}

void WiFiManager::connect_to_selected() {
    wifi_->connect(combo->currentText().toStdString(), password_entry->text().toStdString());
}

}  // namespace q58::goniometer::ui
