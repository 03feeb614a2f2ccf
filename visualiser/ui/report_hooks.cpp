/*
 * Keeps one process-wide ReportServices, built on first use; set_report_services replaces it by
 * move and report_services reads it.
 */
#include "visualiser/ui/report_hooks.hpp"

namespace q58::visualiser::ui {

namespace {
ReportServices& services() {
    static ReportServices instance;
    return instance;
}
}  // namespace

void set_report_services(ReportServices s) { services() = std::move(s); }
const ReportServices& report_services() { return services(); }

}  // namespace q58::visualiser::ui
