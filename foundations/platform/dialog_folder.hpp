#pragma once
// Where the program's file dialogs open: in the folder the last dialog of this process was
// used in, or, the first time, in the installation's result folder (the main window names it
// at start), else the user's Documents folder, else the home folder. Never the working folder
// the program happened to be started in.
#include <filesystem>

namespace q58::foundations {

// The folder the first dialog opens in (the main window's result folder).
void set_default_dialog_folder(const std::filesystem::path& folder);

// The folder a dialog opens in now: the last one remembered while it still exists, else the
// default folder while it exists, else $HOME/Documents, else $HOME.
std::filesystem::path dialog_start_folder();

// Remembers the folder of a file chosen in a dialog (nothing for an empty path).
void remember_dialog_file(const std::filesystem::path& chosen_file);
// Remembers a folder chosen in a dialog (nothing for an empty path).
void remember_dialog_folder(const std::filesystem::path& chosen_folder);

// Forgets the remembered and the default folder (tests).
void reset_dialog_folders();

}  // namespace q58::foundations
