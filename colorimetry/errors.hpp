#pragma once
#include <stdexcept>
#include <string>

namespace q58::colorimetry {

// A colorimetric operation that cannot go on with its input (a table shorter than its grid,
// a daylight spectrum on an illegal grid, a division the formula does not allow).
class ColorimetryError : public std::runtime_error {
public:
    explicit ColorimetryError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace q58::colorimetry
