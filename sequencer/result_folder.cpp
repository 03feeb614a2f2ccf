#include "sequencer/result_folder.hpp"

#include <system_error>

namespace q58::sequencer {

// Helpers for result folders: utf8_char_length reads a lead byte's length (0xC3 gives 2, 0xE2
// gives 3, any byte below 0xC0 counts 1), and create_folder_levels checks the base, then makes
// each level, stopping at the first failure with its message.
std::size_t utf8_char_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::optional<std::string> create_folder_levels(const std::filesystem::path& base,
                                                std::initializer_list<std::filesystem::path> levels) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(base, ec)) return "The result folder " + base.string() + " does not exist.";
    for (const fs::path& level : levels) {
        // Each level is used as its own full path, not joined to base; one that already exists is
        // skipped.
        if (fs::is_directory(level, ec)) continue;
        // A failed create still passes when the folder exists by now.
        if (!fs::create_directory(level, ec) && !fs::is_directory(level)) {
            return "Cannot create the folder " + level.string() + ": " + ec.message();
        }
    }
    return std::nullopt;
}

}  // namespace q58::sequencer
