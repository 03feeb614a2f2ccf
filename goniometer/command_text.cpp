/*
 * Writes command numbers and extracts the first word of a command line; blanks are spaces and
 * tabs.
 */
#include "goniometer/command_text.hpp"

#include "foundations/formats/number_text.hpp"

namespace q58::goniometer {

std::string number_text(CommandNumber n) {
    if (n.integer) return foundations::repr(static_cast<std::int64_t>(n.value));
    return foundations::repr(n.value);
}

std::string_view command_word(std::string_view command) {
    const auto begin = command.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const auto end = command.find_first_of(" \t", begin);
    // With no blank after the word, npos takes the rest of the line; for " M 2.5", begin is 1 and
    // end is 2, which gives "M".
    return command.substr(begin, end == std::string_view::npos ? end : end - begin);
}

}  // namespace q58::goniometer
