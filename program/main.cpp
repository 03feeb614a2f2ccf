// The q58 program: the main window with the subsystems plugged into it. A subsystem above the
// main window registers its implementation in the plugins here; app/ does not know it.
#include "app/ui/startup.hpp"
#include "foundations/platform/data_folders.hpp"
#include "reports/ui/color_report_plugin.hpp"
#include "reports/ui/document_converter.hpp"
#include "reports/ui/lid_report_service.hpp"
#include "sequencer/ui/sequencer_plugin.hpp"
#include "visualiser/ui/report_hooks.hpp"
#include "visualiser/ui/visualiser_plugin.hpp"

int main(int argc, char** argv) {
    q58::app::ui::AppPlugins plugins;
    plugins.sequencer = q58::sequencer::ui::sequencer_factory();
    plugins.lid_visualiser = q58::visualiser::ui::lid_visualiser_factory();
    plugins.color_report = q58::reports::ui::color_report_factory();
    q58::visualiser::ui::set_report_services(q58::reports::ui::lid_report_services());
    // A report's PDF left half made by a killed program: its hidden folder goes at the next start.
    q58::foundations::add_preparation_step(q58::reports::ui::remove_abandoned_pdf_work_folders_at_start);
    return q58::app::ui::run_main(argc, argv, plugins);
}
