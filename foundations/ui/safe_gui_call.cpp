#include "foundations/ui/safe_gui_call.hpp"

#include "foundations/platform/error_hooks.hpp"

namespace q58::foundations::ui {

void report_gui_call_error(std::exception_ptr error) { q58::foundations::report_callback_exception("QT", error); }

}  // namespace q58::foundations::ui
