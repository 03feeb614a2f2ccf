#pragma once
// A file path as the text dialogs, messages and Qt's file classes take.
#include <QString>
#include <filesystem>

namespace q58::foundations::ui {

inline QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace q58::foundations::ui
