#include "visualiser/lid_completion.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

#include "foundations/formats/number_text.hpp"

namespace q58::visualiser {

namespace fnd = q58::foundations;

namespace {

// Angles computed by the completion (k·step, 180 − c) are compared with those of the file
// within a margin far below any step a file uses.
constexpr double kSame = 1e-6;

bool same_angle(double a, double b) { return std::fabs(a - b) <= kSame; }

struct Plane {
    double angle;
    std::size_t source;
    bool whole;
};

// The planes present so far by angle, for look-ups within the margin; the first plane at an
// angle is the one found.
class PlaneIndex {
public:
    void add(const Plane& p) { by_angle_.emplace(p.angle, p.source); }
    std::optional<std::size_t> find(double angle) const {
        auto it = by_angle_.lower_bound(angle - kSame);
        if (it == by_angle_.end() || it->first > angle + kSame) return std::nullopt;
        return it->second;
    }

private:
    std::multimap<double, std::size_t> by_angle_;
};

// Sorted by angle; of planes at the same angle the first in the list built so far stays.
std::vector<Plane> sorted_first_occurrence(std::vector<Plane> planes) {
    std::stable_sort(planes.begin(), planes.end(), [](const Plane& a, const Plane& b) { return a.angle < b.angle; });
    std::vector<Plane> out;
    for (const Plane& p : planes)
        if (out.empty() || !same_angle(out.back().angle, p.angle)) out.push_back(p);
    return out;
}

std::vector<Plane> two_planes(std::span<const double> c) {
    std::vector<Plane> planes{{c[0], 0, false}, {c[1], 1, false}};
    for (int added : {45, 90, 135, 225, 270, 315, 360})
        planes.push_back({double(added), (added < 90 || added > 270) ? std::size_t{0} : std::size_t{1}, true});
    std::stable_sort(planes.begin(), planes.end(), [](const Plane& a, const Plane& b) { return a.angle < b.angle; });
    return planes;
}

// The greatest common step of the angles (15 for a single angle), to 1/10000 of a degree.
double common_step(std::span<const double> c) {
    if (c.size() < 2) return 15.0;
    std::vector<double> sorted(c.begin(), c.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int64_t> diffs;
    for (std::size_t i = 1; i < sorted.size(); ++i)
        diffs.push_back(std::llround((sorted[i] - sorted[i - 1]) * 10000.0));  // 79.4 - 0 is 793999.99…
    return double(gcd_lista(diffs)) / 10000.0;
}

std::vector<Plane> quadrant(std::span<const double> c) {
    std::vector<Plane> planes;
    PlaneIndex present;
    auto add = [&](const Plane& p) {
        planes.push_back(p);
        present.add(p);
    };
    for (std::size_t i = 0; i < c.size(); ++i) add({c[i], i, false});
    for (std::size_t i = 1; i < c.size(); ++i) {
        const double mirror = 180.0 - c[i];
        if (!present.find(mirror)) add({mirror, i, false});
    }
    // The opposite of every plane of the half circle, whatever the steps between them (0, 15,
    // 30, 40, 50, 60, 75, 90 gains 220, 230, 310 and 320 too): plane a + 180 takes a's row.
    double largest = planes.front().angle;
    for (const Plane& p : planes) largest = std::max(largest, p.angle);
    // Planes added here count too: C180, the opposite of C0, gives C360.
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const Plane p = planes[i];
        const double t = p.angle + 180.0;
        if (t > largest + kSame && t <= 360.0 + kSame && !present.find(t)) add({t, p.source, false});
    }
    return sorted_first_occurrence(std::move(planes));
}

// The plane whose row a missing plane g of a partial file takes. A file from 0 to 180 is
// symmetric about the 0-180 plane and one from 90 to 270 about the 90-270 plane: the missing
// half is the mirror image, so g takes the plane mirrored across that plane. Any other partial
// file (one plane, or a circle with a few planes missing) takes the opposite plane, g + 180.
class PartialCounterpart {
public:
    explicit PartialCounterpart(std::span<const double> c)
        : axis_(same_angle(c.front(), 0.0) && same_angle(c.back(), 180.0)    ? Axis::c0_c180
                : same_angle(c.front(), 90.0) && same_angle(c.back(), 270.0) ? Axis::c90_c270
                                                                              : Axis::none) {}

    double operator()(double g) const {
        switch (axis_) {
        case Axis::c0_c180: return wrap(360.0 - g);
        case Axis::c90_c270: return wrap(540.0 - g);
        case Axis::none: break;
        }
        return same_angle(g, 360.0) ? 0.0 : std::fmod(g + 180.0, 360.0);
    }

private:
    enum class Axis { none, c0_c180, c90_c270 };
    static double wrap(double a) {
        const double w = std::fmod(a, 360.0);
        return same_angle(w, 360.0) ? 0.0 : w;
    }
    Axis axis_;
};

std::vector<Plane> partial(std::span<const double> c) {
    std::vector<Plane> planes;
    PlaneIndex as_read;
    for (std::size_t i = 0; i < c.size(); ++i) {
        planes.push_back({c[i], i, false});
        as_read.add(planes.back());
    }
    const PartialCounterpart counterpart_of(c);
    const double step = common_step(c);
    // Without a step (every angle the same) there is no grid to fill.
    if (step > 0) {
        const auto last = static_cast<long>(std::ceil(360.0 / step));
        for (long k = 0; k <= last; ++k) {
            const double g = fnd::round_half_even(double(k) * step, 4);
            if (as_read.find(g)) continue;
            if (auto src = as_read.find(counterpart_of(g))) planes.push_back({g, *src, false});
        }
    }
    return sorted_first_occurrence(std::move(planes));
}

template <typename Row>
std::vector<Row> take_rows(const std::vector<Row>& rows, const std::vector<std::size_t>& source) {
    std::vector<Row> out;
    out.reserve(source.size());
    for (std::size_t s : source) out.push_back(rows[s]);
    return out;
}

// The same from rows the caller gives up: each row moves to its last user and is copied to
// the others.
template <typename Row>
std::vector<Row> take_rows(std::vector<Row>&& rows, const std::vector<std::size_t>& source) {
    std::vector<std::size_t> last(rows.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) last[source[i]] = i;
    std::vector<Row> out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        out.push_back(last[source[i]] == i ? std::move(rows[source[i]]) : rows[source[i]]);
    return out;
}

template <typename Rows, typename TextRows>
CompletedLid complete(std::span<const double> c, Rows&& rows, TextRows&& x, TextRows&& y, TextRows&& z) {
    if (rows.size() != c.size())
        throw CompletionError("there are " + std::to_string(rows.size()) + " intensity rows for " +
                              std::to_string(c.size()) + " C angles");
    const bool colour = !x.empty();
    if (colour && (x.size() != c.size() || y.size() != c.size() || z.size() != c.size()))
        throw CompletionError("the X, Y and Z rows (" + std::to_string(x.size()) + ", " + std::to_string(y.size()) +
                              ", " + std::to_string(z.size()) + ") do not match the " + std::to_string(c.size()) +
                              " C angles");
    const CompletedPlanes planes = complete_c_planes(c);
    CompletedLid out;
    out.c_angles = planes.angles;
    out.c_whole_number = planes.whole_number;
    out.intensities = take_rows(std::forward<Rows>(rows), planes.source);
    if (colour) {
        out.x = take_rows(std::forward<TextRows>(x), planes.source);
        out.y = take_rows(std::forward<TextRows>(y), planes.source);
        out.z = take_rows(std::forward<TextRows>(z), planes.source);
    }
    return out;
}

}  // namespace

std::int64_t gcd_lista(std::span<const std::int64_t> numbers) {
    std::int64_t g = 0;
    for (std::int64_t n : numbers) g = std::gcd(g, n);
    return g;
}

CompletedPlanes complete_c_planes(std::span<const double> c) {
    CompletedPlanes out;
    if (c.empty()) return out;
    std::vector<Plane> planes;
    if (c.size() == 2 && c[0] == 0.0 && c[1] == 180.0) {
        out.kind = CompletionCase::two_planes;
        planes = two_planes(c);
    } else if (c.back() == 90.0) {
        out.kind = CompletionCase::quadrant;
        planes = quadrant(c);
    } else if (c.back() < 360.0) {
        out.kind = CompletionCase::partial;
        planes = partial(c);
    } else {
        for (std::size_t i = 0; i < c.size(); ++i) planes.push_back({c[i], i, false});
    }
    for (const Plane& p : planes) {
        out.angles.push_back(p.angle);
        out.source.push_back(p.source);
        out.whole_number.push_back(p.whole);
    }
    return out;
}

CompletedLid uzupelnij_polplaszczyzny_C(std::span<const double> c, const std::vector<std::vector<double>>& rows,
                                        const fnd::IesTextRows& x, const fnd::IesTextRows& y,
                                        const fnd::IesTextRows& z) {
    return complete(c, rows, x, y, z);
}

CompletedLid uzupelnij_polplaszczyzny_C(std::span<const double> c, std::vector<std::vector<double>>&& rows,
                                        fnd::IesTextRows&& x, fnd::IesTextRows&& y, fnd::IesTextRows&& z) {
    return complete(c, std::move(rows), std::move(x), std::move(y), std::move(z));
}

std::string c_plane_label(double angle, bool whole_number) {
    if (whole_number && std::isfinite(angle) && angle == std::trunc(angle))
        return "C" + fnd::repr(static_cast<std::int64_t>(angle));
    return "C" + fnd::repr(angle);
}

}  // namespace q58::visualiser
