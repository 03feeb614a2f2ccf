#pragma once
// The start folder of the program's file dialogs, as the dialogs take it (see
// foundations/platform/dialog_folder.hpp): open a dialog in dialog_folder() and hand what the
// user chose to remember_chosen_file / remember_chosen_folder.
#include <QString>

#include "foundations/platform/dialog_folder.hpp"
#include "foundations/ui/path_text.hpp"

namespace q58::foundations::ui {

inline QString dialog_folder() { return qpath(foundations::dialog_start_folder()); }

// Returns `chosen` unchanged; an empty choice (cancelled dialog) remembers nothing.
inline QString remember_chosen_file(const QString& chosen) {
    if (!chosen.isEmpty()) foundations::remember_dialog_file(chosen.toStdString());
    return chosen;
}

inline QString remember_chosen_folder(const QString& chosen) {
    if (!chosen.isEmpty()) foundations::remember_dialog_folder(chosen.toStdString());
    return chosen;
}

}  // namespace q58::foundations::ui
