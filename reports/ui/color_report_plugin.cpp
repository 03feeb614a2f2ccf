/*
 * Adapts rapot_color to the main window's ColorReportWindow interface. Each call of the factory's
 * lambda builds one ColorReport, which owns a rapot_color made with the visualiser's files folder
 * and forwards root and load_file_spectrum to it.
 */
#include "reports/ui/color_report_plugin.hpp"

#include "reports/ui/color_report_window.hpp"
#include "visualiser/ui/visualiser_window.hpp"

namespace q58::reports::ui {

namespace {

class ColorReport : public app::ui::ColorReportWindow {
public:
    // The parent is handed to rapot_color, which becomes a top-level window of its own
    // (Qt::Window).
    ColorReport(const std::filesystem::path& dict_path, QWidget* parent)
        : window_(std::make_unique<rapot_color>(dict_path, parent, visualiser::ui::visualiser_files_dir())) {
        // The PDF converter starts meanwhile, so the first report does not wait for it.
        window_->warm_up();
    }

    QWidget* root() override { return window_->root(); }
    void load_file_spectrum(const std::string& path) override { window_->load_file_spectrum(path); }

private:
    // Destroying the adapter destroys the window, whose destructor cancels any conversion or mail
    // still running.
    std::unique_ptr<rapot_color> window_;
};

}  // namespace

app::ui::ColorReportFactory color_report_factory() {
    return [](const std::filesystem::path& dict_path, QWidget* parent) -> std::unique_ptr<app::ui::ColorReportWindow> {
        return std::make_unique<ColorReport>(dict_path, parent);
    };
}

}  // namespace q58::reports::ui
