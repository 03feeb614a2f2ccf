#pragma once
// What the LID run and the moving-head run share in naming and making their result folders.
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace q58::sequencer {

// Bytes of the UTF-8 character that starts with `lead`, so a name is cut between characters
// (a stray byte counts as one).
std::size_t utf8_char_length(unsigned char lead);

// Creates each missing folder of `levels` in turn (each inside the one before it, the first
// inside `base`); `base` must exist. The error text when a folder cannot be made.
std::optional<std::string> create_folder_levels(const std::filesystem::path& base,
                                                std::initializer_list<std::filesystem::path> levels);

}  // namespace q58::sequencer
