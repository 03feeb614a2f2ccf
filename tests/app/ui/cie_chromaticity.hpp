#pragma once
// x, y of a spectrum sampled at whole wavelengths (a measured or stored one), summed with the
// CIE 1931 2° observer of tests/data apart from the program's colour engine; a wavelength it does
// not hold counts as 0.
#include <cstddef>
#include <vector>

#include "test_support.hpp"

namespace q58::app::ui::test {

inline q58::test::SourceColour cie_chromaticity(const std::vector<double>& wavelengths,
                                                const std::vector<double>& values) {
    return q58::test::source_colour([&](double nm) {
        for (std::size_t i = 0; i < wavelengths.size() && i < values.size(); ++i)
            if (wavelengths[i] == nm) return values[i];
        return 0.0;
    });
}

}  // namespace q58::app::ui::test
