/*
 * Adapts the visualiser window to the main window's plugin interface. The factory returns a lambda
 * that builds a VisualiserWindow, which owns one app_raprot and forwards root, IES loading and
 * settings saving to it.
 */
#include "visualiser/ui/visualiser_plugin.hpp"

#include "visualiser/ui/visualiser_window.hpp"

namespace q58::visualiser::ui {

namespace {

class VisualiserWindow : public app::ui::LidVisualiserWindow {
public:
    VisualiserWindow(const std::filesystem::path& dict_path, QWidget* parent)
        : window_(std::make_unique<app_raprot>(dict_path.string(), parent)) {}

    QWidget* root() override { return window_.get(); }
    void load_ies(const std::string& path) override { window_->load_ies(QString::fromStdString(path)); }
    void save_report_settings() override {
        // A window whose settings page was not built has nothing to save, so the call is skipped.
        if (window_->setting_tab) window_->setting_tab->_save_settings_close();
    }

private:
    std::unique_ptr<app_raprot> window_;
};

}  // namespace

app::ui::LidVisualiserFactory lid_visualiser_factory() {
    return [](const std::filesystem::path& dict_path, QWidget* parent) -> std::unique_ptr<app::ui::LidVisualiserWindow> {
        return std::make_unique<VisualiserWindow>(dict_path, parent);
    };
}

}  // namespace q58::visualiser::ui
