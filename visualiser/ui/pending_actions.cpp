// Actions of the left panel and the top bar that later parts of the visualiser provide; each
// leaves the window as it is until then.
#include <spdlog/spdlog.h>

#include "visualiser/ui/app_raprot.hpp"

namespace q58::visualiser::ui {

namespace {
void not_available(const char* action) { spdlog::info("visualiser: {} is not available in this build", action); }
}  // namespace

void app_raprot::load_file_spectrum() { not_available("loading a spectrum"); }
void app_raprot::generuj_raport_word() { not_available("the LID report"); }
void app_raprot::open_raport_pdf() { not_available("opening the LID report"); }
void app_raprot::send_files() { not_available("sending the results"); }
void app_raprot::save_images() { not_available("saving the visualisations"); }
void app_raprot::export_csv() { not_available("the CSV export"); }

}  // namespace q58::visualiser::ui
