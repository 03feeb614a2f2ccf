#include "goniometer/command_text.hpp"

#include "foundations/formats/number_text.hpp"

namespace q58::goniometer {

std::string number_text(CommandNumber n) {
    if (n.integer) return foundations::repr(static_cast<std::int64_t>(n.value));
    return foundations::repr(n.value);
}

}  // namespace q58::goniometer
