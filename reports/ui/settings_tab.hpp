#pragma once
// The report settings editor on the visualiser's Settings tab: the laboratory's logo and texts,
// the report number and project texts, the optional order tables of the report's first page and
// the 19 switches of the report's blocks. Every edit is saved to settings.json shortly after it
// (edits in quick succession give one write), so the file mirrors the editor; the report reads it
// afresh for every report.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "visualiser/report_settings.hpp"
#include "visualiser/ui/report_hooks.hpp"

namespace q58::reports::ui {

// Labels of the nine texts, the six order-table texts and the 19 switches, in their order.
extern const std::array<const char*, 9> kTextLabels;
extern const std::array<const char*, 6> kOrderTableLabels;
extern const std::array<const char*, 19> kSwitchLabels;

// Delay between an edit and its write.
inline constexpr int kSaveDelayMs = 400;

class SettingsTab : public QWidget, public visualiser::ui::SettingsPage {
    Q_OBJECT
public:
    // Builds the page into `master` (when given), loads `config_path` and keeps the stored logo
    // when its file exists, else takes the default logo. A missing or damaged file starts from
    // the defaults and is written at once.
    explicit SettingsTab(QWidget* master, std::filesystem::path config_path = "settings.json");
    ~SettingsTab() override;

    QWidget* widget() override { return this; }

    // The settings as the editor shows them.
    visualiser::ReportSettings get_settings() const;
    // Asks for a write after the save delay (nothing while loading).
    void _save_settings();
    // Writes now; called when the visualiser window closes.
    void _save_settings_close() override;
    void _load_settings();
    // Shows and keeps a logo (the default logo when `path` is no picture), then saves.
    void _set_logo(const std::filesystem::path& path);
    void _open_logo_dialog();
    void _toggle_table_options();

    // The default logo: img/logo.png beside the settings file, else in the installation's files.
    std::filesystem::path default_logo() const;

    const std::filesystem::path config_path;
    std::optional<std::string> logo_path;
    bool _loading = false;

    // The widgets, by key.
    QLineEdit* entry(const std::string& key) const;
    QCheckBox* switch_box(const std::string& key) const;
    QCheckBox* show_table = nullptr;
    QFrame* table_frame = nullptr;
    QLabel* logo_display = nullptr;
    QPushButton* load_logo_button = nullptr;
    QLabel* problem_label = nullptr;  // shows problem(), hidden when there is none

    // A problem met while loading or saving, for the operator; empty when none.
    const QString& problem() const { return problem_; }

signals:
    void problem_changed(const QString& text);

private:
    void build();
    bool show_logo(const std::filesystem::path& path);
    void write_now();
    void set_problem(const QString& text);

    QScrollArea* scroll_ = nullptr;
    std::map<std::string, QLineEdit*> entries_;
    std::map<std::string, QCheckBox*> switches_;
    QTimer save_timer_;
    QString problem_;
};

}  // namespace q58::reports::ui
