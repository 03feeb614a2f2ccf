#pragma once
// Completion of the C half-planes that an IES file leaves out by symmetry: a file of the two
// planes C0 and C180, of one quadrant (0..90), of one half (0..180 or 90..270, mirrored about
// that plane) or of part of the circle is extended to the whole circle with the rows of the
// planes that its symmetry makes equal.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundations/formats/ies_file.hpp"

namespace q58::visualiser {

class CompletionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Which symmetry a C list was completed by.
enum class CompletionCase { two_planes, quadrant, partial, complete };

// The completed C angles and, for each, the position in the file's C list whose row it takes.
// `whole_number` marks the angles that the two-plane case adds: they are written without a
// decimal part ("C45"), every other angle as the number it is ("C0.0", "C22.5").
struct CompletedPlanes {
    CompletionCase kind = CompletionCase::complete;
    std::vector<double> angles;
    std::vector<std::size_t> source;
    std::vector<bool> whole_number;
};

// Completes the C list `c` (file order). The result is ascending after any completion; a list
// that needs none keeps its order.
CompletedPlanes complete_c_planes(std::span<const double> c);

// The greatest common divisor of non-negative whole numbers (gcd(a, 0) = a; 0 for an empty list).
std::int64_t gcd_lista(std::span<const std::int64_t> numbers);

// A distribution completed to the whole circle: one intensity row (and X, Y, Z row when the
// file has them, as written) per completed C angle.
struct CompletedLid {
    std::vector<double> c_angles;
    std::vector<bool> c_whole_number;
    std::vector<std::vector<double>> intensities;
    foundations::IesTextRows x, y, z;
};

// Completes the rows along with their angles. X, Y and Z rows are given together or not at
// all; when given there must be one per C angle. CompletionError when the counts disagree.
CompletedLid uzupelnij_polplaszczyzny_C(std::span<const double> c, const std::vector<std::vector<double>>& rows,
                                        const foundations::IesTextRows& x = {}, const foundations::IesTextRows& y = {},
                                        const foundations::IesTextRows& z = {});
// The same from rows the caller gives up, so that no row is copied more often than needed.
CompletedLid uzupelnij_polplaszczyzny_C(std::span<const double> c, std::vector<std::vector<double>>&& rows,
                                        foundations::IesTextRows&& x, foundations::IesTextRows&& y,
                                        foundations::IesTextRows&& z);

// "C" and the angle: a whole-number angle of the two-plane case without a decimal part, any
// other in its shortest decimal form with at least one decimal.
std::string c_plane_label(double angle, bool whole_number);

}  // namespace q58::visualiser
