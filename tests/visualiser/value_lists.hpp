#pragma once
// A list of values as the shortest texts that read back the same, separated by spaces.
#include <sstream>
#include <string>
#include <vector>

#include "foundations/formats/number_text.hpp"

namespace q58::test {

inline std::string join(const std::vector<double>& v) {
    std::ostringstream out;
    for (std::size_t i = 0; i < v.size(); ++i) out << (i ? " " : "") << foundations::repr(v[i]);
    return out.str();
}

}  // namespace q58::test
