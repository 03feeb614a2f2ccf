/*
 * Formats an optional index as its whole number, or "N/A" when empty.
 */
#include "colorimetry/tm30_host.hpp"

namespace q58::colorimetry {

std::string tm30_index_text(std::optional<int> index) { return index ? std::to_string(*index) : std::string("N/A"); }

}  // namespace q58::colorimetry
