/*
 * Gives a reported value's display text: before any reply, a finite whole value goes to repr as an
 * integer; otherwise repr gets the double.
 */
#include "goniometer/goniometer_status.hpp"

#include <cmath>
#include <cstdint>

#include "foundations/formats/number_text.hpp"

namespace q58::goniometer {

std::string Reported::text() const {
    const double v = load();
    if (!received() && std::isfinite(v) && v == std::trunc(v)) return foundations::repr(static_cast<std::int64_t>(v));
    return foundations::repr(v);
}

}  // namespace q58::goniometer
