#pragma once
#include <QApplication>

namespace q58::foundations::ui {

// The program's dark appearance (Fusion style, dark palette, blue accents), set once on
// the application so every window shares it.
void apply_dark_appearance(QApplication& app);

}  // namespace q58::foundations::ui
