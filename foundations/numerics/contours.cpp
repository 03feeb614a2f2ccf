/*
 * Turns a RegularGrid's values into contour geometry. Lines come from marching squares per cell at
 * each level, with each crossing named by a grid-edge id so that join_segments can chain the
 * segments of neighbouring cells into polylines. Filled bands split each cell into two triangles
 * along the diagonal from corner 0 to corner 2 and clip them by value, while a cell lying wholly
 * inside a band is passed on whole. band_raster samples the same triangle split per pixel. Every
 * cell walk goes through for_each_cell, which skips cells with a non-finite corner; helpers for
 * level choice, label placement and number formatting sit alongside.
 */
#include "foundations/numerics/contours.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <stdexcept>

namespace q58::foundations {

bool range_lost_in_rounding(double lo, double hi) {
    // Relative test: the two count as equal when they differ by at most 1e-12 of the larger
    // magnitude, and two zeros count as equal too.
    return std::abs(hi - lo) <= 1e-12 * std::max(std::abs(lo), std::abs(hi));
}

std::vector<double> contour_levels(double vmin, double vmax, int count) {
    // Non-finite ends give no levels.
    if (!std::isfinite(vmin) || !std::isfinite(vmax)) return {};
    if (vmax < vmin) std::swap(vmin, vmax);
    // A range lost in rounding (a constant field interpolated) counts as constant.
    if (range_lost_in_rounding(vmin, vmax)) return {vmin};
    // A count below 1 is treated as 1, so raw stays finite and positive.
    count = std::max(count, 1);
    const double raw = (vmax - vmin) / count;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        double s = m * mag;
        // Takes the smallest candidate step whose multiples inside [vmin, vmax] number at most
        // count + 1; the 1e-9 slack lets a multiple that equals an end through rounding be
        // counted. Example 0.3..9.7 with count 5: raw ≈ 1.88 and mag = 1; step 1 has 9 multiples
        // inside, while step 2 has 4, so step = 2.
        if (std::floor(vmax / s + 1e-9) - std::ceil(vmin / s - 1e-9) + 1 <= count + 1) {
            step = s;
            break;
        }
    }
    std::vector<double> levels;
    // The levels reach outward to the nearest multiples at or beyond each end, so the example
    // gives 0, 2, 4, 6, 8, 10, covering the whole range.
    const double first = std::floor(vmin / step + 1e-9);
    const double last = std::ceil(vmax / step - 1e-9);
    const long n = static_cast<long>(last - first);
    for (long i = 0; i <= n; ++i) {
        double v = (first + static_cast<double>(i)) * step;
        // Residues within 1e-12·step of zero become exactly 0.
        if (std::abs(v) < step * 1e-12) v = 0;
        levels.push_back(v);
    }
    return levels;
}

std::vector<double> line_levels(const RegularGrid& grid, int count) {
    const double lo = grid.min_value(), hi = grid.max_value();
    std::vector<double> out;
    // Levels equal to or beyond the grid's smallest and largest values are dropped; the example
    // above keeps 2, 4, 6, 8.
    for (double v : contour_levels(lo, hi, count))
        if (v > lo && v < hi) out.push_back(v);
    return out;
}

namespace {

struct Segment {
    // Two segments carrying the same edge id meet at the same crossing point.
    long a, b;  // edge ids
    Point2 pa, pb;
};

}  // namespace

namespace {

// The crossing segments of one cell at `level` (marching squares), handed to `add`.
template <class Add>
void cell_segments(const RegularGrid& grid, long nx, long ix, long iy, const double (&v)[4], double level,
                   const Add& add) {
    const double v00 = v[0], v10 = v[1], v11 = v[2], v01 = v[3];
    // Bits 1, 2, 4 and 8 mark corners 0 to 3 that are at or above the level. A mask of 0 or 15
    // means all corners are on one side, so nothing crosses.
    const int c = (v00 >= level ? 1 : 0) | (v10 >= level ? 2 : 0) | (v11 >= level ? 4 : 0) | (v01 >= level ? 8 : 0);
    if (c == 0 || c == 15) return;
    // Each grid node owns two edge ids: an even one for the edge to its right and the next odd one
    // for the edge above it. With nx = 3, node (1, 0) owns 2 and 3. A cell's right edge is its
    // neighbour's left edge, so both cells compute the same id.
    auto hedge = [&](long jx, long jy) { return 2 * (jy * nx + jx); };      // (jx,jy)-(jx+1,jy)
    auto vedge = [&](long jx, long jy) { return 2 * (jy * nx + jx) + 1; };  // (jx,jy)-(jx,jy+1)
    auto cross = [&](double x0, double y0, double w0, double x1, double y1, double w1) {
        // Only called on edges with one end below the level and the other at or above it, so w1 −
        // w0 is not zero and t lies in 0..1.
        double t = (level - w0) / (w1 - w0);
        return Point2{x0 + t * (x1 - x0), y0 + t * (y1 - y0)};
    };
    // Either cell computes a shared edge's crossing with the same endpoint order (bottom and top
    // run in +x, left and right in +y), so both produce the same point for it.
    const double x0 = grid.xs[ix], x1 = grid.xs[ix + 1], y0 = grid.ys[iy], y1 = grid.ys[iy + 1];
    // Crossing points on the four edges: bottom, right, top, left.
    auto bottom = [&] { return std::pair{hedge(ix, iy), cross(x0, y0, v00, x1, y0, v10)}; };
    auto right = [&] { return std::pair{vedge(ix + 1, iy), cross(x1, y0, v10, x1, y1, v11)}; };
    auto top = [&] { return std::pair{hedge(ix, iy + 1), cross(x0, y1, v01, x1, y1, v11)}; };
    auto left = [&] { return std::pair{vedge(ix, iy), cross(x0, y0, v00, x0, y1, v01)}; };
    auto seg = [&](std::pair<long, Point2> p, std::pair<long, Point2> q) {
        add(Segment{p.first, q.first, p.second, q.second});
    };
    // A mask and its complement give the same segment. Each case uses every edge at most once, so
    // at most two segments, one per adjoining cell, carry any one edge id.
    switch (c) {
        case 1:
        case 14:
            seg(left(), bottom());
            break;
        case 2:
        case 13:
            seg(bottom(), right());
            break;
        case 3:
        case 12:
            seg(left(), right());
            break;
        case 4:
        case 11:
            seg(right(), top());
            break;
        case 6:
        case 9:
            seg(bottom(), top());
            break;
        case 7:
        case 8:
            seg(left(), top());
            break;
        case 5:
        case 10: {
            // Saddle: the cell's mean decides which corners connect.
            bool centre_high = (v00 + v10 + v01 + v11) / 4 >= level;
            // For c = 5, corners 0 and 2 are high; a high centre joins them, so the segments cut
            // off corners 3 (left–top) and 1 (bottom–right). For c = 10 the same test picks the
            // opposite pairing.
            if ((c == 5) == centre_high) {
                seg(left(), top());
                seg(bottom(), right());
            } else {
                seg(left(), bottom());
                seg(right(), top());
            }
            break;
        }
        default:
            break;
    }
}

// Every cell without a blank corner, with its corners, their values and their range.
template <class Visit>
void for_each_cell(const RegularGrid& grid, const Visit& visit) {
    const std::size_t nx = grid.xs.size(), ny = grid.ys.size();
    for (std::size_t iy = 0; iy + 1 < ny; ++iy) {
        for (std::size_t ix = 0; ix + 1 < nx; ++ix) {
            // Corners are listed as (ix, iy), (ix+1, iy), (ix+1, iy+1), (ix, iy+1), the order that
            // cell_segments and the triangle split rely on.
            const double v[4] = {grid.value(ix, iy), grid.value(ix + 1, iy), grid.value(ix + 1, iy + 1),
                                 grid.value(ix, iy + 1)};
            // A cell with any non-finite corner is skipped entirely, so blanks leave holes in
            // lines and bands.
            if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3])) continue;
            const Point2 p[4] = {{grid.xs[ix], grid.ys[iy]},
                                 {grid.xs[ix + 1], grid.ys[iy]},
                                 {grid.xs[ix + 1], grid.ys[iy + 1]},
                                 {grid.xs[ix], grid.ys[iy + 1]}};
            const double vmin = std::min({v[0], v[1], v[2], v[3]}), vmax = std::max({v[0], v[1], v[2], v[3]});
            visit(ix, iy, p, v, vmin, vmax);
        }
    }
}

// Segments that share an edge crossing joined into polylines. A crossing is shared by the
// segments of the two cells on either side of its edge, so the lines do not depend on how
// the ends are looked up.
std::vector<Polyline> join_segments(const std::vector<Segment>& segments) {
    // Each segment is listed once under each of its edge ids, and sorting groups the entries of
    // one edge so that next_from can reach them by binary search.
    std::vector<std::pair<long, std::size_t>> at;  // (edge, segment), sorted
    at.reserve(2 * segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        at.emplace_back(segments[i].a, i);
        at.emplace_back(segments[i].b, i);
    }
    std::sort(at.begin(), at.end());
    std::vector<bool> used(segments.size(), false);
    // Returns the first unused segment other than `except` at that edge, or −1. At most two
    // segments share an edge and the chain's last one is already used, so this is the only
    // possible continuation.
    auto next_from = [&](long edge, std::size_t except) -> long {
        for (auto it = std::lower_bound(at.begin(), at.end(), std::pair<long, std::size_t>{edge, 0});
             it != at.end() && it->first == edge; ++it)
            if (it->second != except && !used[it->second]) return static_cast<long>(it->second);
        return -1;
    };
    std::vector<Polyline> lines;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        if (used[s]) continue;
        used[s] = true;
        std::vector<std::pair<long, Point2>> chain{{segments[s].a, segments[s].pa}, {segments[s].b, segments[s].pb}};
        // Extend forwards, then backwards.
        for (int dir = 0; dir < 2; ++dir) {
            for (;;) {
                // In the second pass, after the reversal, chain.back() is the start segment's
                // first end, so the chain grows from that end; the second reversal restores the
                // start segment's direction.
                long edge = chain.back().first;
                long n = next_from(edge, s);
                // A closed contour stops here after reaching the start segment's first edge again,
                // so its last point repeats its first. An open one stops at a grid border or a
                // blank cell.
                if (n < 0) break;
                const Segment& g = segments[static_cast<std::size_t>(n)];
                used[static_cast<std::size_t>(n)] = true;
                chain.push_back(g.a == edge ? std::pair{g.b, g.pb} : std::pair{g.a, g.pa});
            }
            std::reverse(chain.begin(), chain.end());
        }
        Polyline line;
        line.reserve(chain.size());
        for (const auto& p : chain) line.push_back(p.second);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::vector<Polyline> contour_lines(const RegularGrid& grid, double level) {
    // Runs the multi-level form with one level and takes its only result; a NaN level gives no
    // lines.
    return std::move(contour_lines(grid, std::vector<double>{level}).front());
}

std::vector<std::vector<Polyline>> contour_lines(const RegularGrid& grid, const std::vector<double>& levels) {
    // Levels in ascending order with their places in `levels`, so that a cell looks only at
    // the levels within its range.
    std::vector<std::size_t> order;  // a level that is not a number crosses nothing
    // NaN levels are left out of the search, so their entry in the result stays empty. The stable
    // sort keeps duplicate levels in input order, and each duplicate still gets its own segments.
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (!std::isnan(levels[i])) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return levels[a] < levels[b]; });
    std::vector<double> sorted;
    for (std::size_t i : order) sorted.push_back(levels[i]);
    // Indexed by the caller's level position rather than the sorted one, so the output matches
    // `levels` one to one.
    std::vector<std::vector<Segment>> segments(levels.size());
    const long nx = static_cast<long>(grid.xs.size());
    for_each_cell(grid, [&](std::size_t ix, std::size_t iy, const Point2(&)[4], const double(&v)[4], double vmin,
                            double vmax) {
        // A level crosses the cell when some corners lie below it and some at or above it.
        for (auto it = std::upper_bound(sorted.begin(), sorted.end(), vmin); it != sorted.end() && *it <= vmax;
             ++it) {
            // The search starts above vmin because a level equal to the smallest corner leaves
            // every corner at or above it. A level equal to vmax still crosses, since some corner
            // lies below it.
            const std::size_t k = order[std::size_t(it - sorted.begin())];
            cell_segments(grid, nx, long(ix), long(iy), v, *it, [&](const Segment& s) { segments[k].push_back(s); });
        }
    });
    std::vector<std::vector<Polyline>> out;
    out.reserve(levels.size());
    for (const auto& s : segments) out.push_back(join_segments(s));
    return out;
}

namespace {

// A triangle clipped by at most two bounds: up to five corners, kept without the heap.
struct ClippedCorners {
    // Eight slots leave room beyond the five corners a triangle can reach after two clips.
    std::array<Point2, 8> pts{};
    std::array<double, 8> vals{};
    std::size_t n = 0;
};

// Clips a convex polygon with values at its corners to value >= lo (sign +1) or <= hi (-1).
void clip_band_corners(ClippedCorners& poly, double bound, double sign) {
    ClippedCorners out;
    const std::size_t n = poly.n;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        // A corner is kept when its value is on the bound's side, equality included. Each change
        // of side inserts the interpolated point, whose value is exactly the bound.
        const bool in_i = sign * (poly.vals[i] - bound) >= 0, in_j = sign * (poly.vals[j] - bound) >= 0;
        if (in_i) {
            out.pts[out.n] = poly.pts[i];
            out.vals[out.n++] = poly.vals[i];
        }
        if (in_i != in_j) {
            // in_i differs from in_j only when the two values lie on opposite sides of the bound,
            // so the denominator is not zero.
            double t = (bound - poly.vals[i]) / (poly.vals[j] - poly.vals[i]);
            out.pts[out.n] = {poly.pts[i].x + t * (poly.pts[j].x - poly.pts[i].x),
                              poly.pts[i].y + t * (poly.pts[j].y - poly.pts[i].y)};
            out.vals[out.n++] = bound;
        }
    }
    // A polygon lying wholly outside the bound leaves n = 0.
    poly = out;
}

}  // namespace

void visit_filled_band(const RegularGrid& grid, double lo, double hi,
                       const std::function<void(const Point2* corners, std::size_t count)>& add) {
    // Whole cells are handed to add as their four grid corners, so callers of this form see
    // rectangles and clipped triangle pieces through the same callback.
    visit_filled_band(
        grid, lo, hi,
        [&grid, &add](std::size_t ix, std::size_t iy) {
            const Point2 p[4] = {{grid.xs[ix], grid.ys[iy]},
                                 {grid.xs[ix + 1], grid.ys[iy]},
                                 {grid.xs[ix + 1], grid.ys[iy + 1]},
                                 {grid.xs[ix], grid.ys[iy + 1]}};
            add(p, 4);
        },
        add);
}

namespace {

// The two triangles of a cell (corners as in `p` and `v`) clipped to the band [lo, hi].
template <class Add>
void clip_cell_to_band(const Point2 (&p)[4], const double (&v)[4], double lo, double hi, const Add& add) {
    // The diagonal from corner 0 to corner 2 splits the cell into two triangles, and the value is
    // treated as linear within each, so clipping by value yields straight edges.
    for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
        ClippedCorners poly;
        for (int k : tri) {
            poly.pts[poly.n] = p[k];
            poly.vals[poly.n++] = v[k];
        }
        clip_band_corners(poly, lo, +1);
        // The upper clip runs only on a polygon that survived the lower one; fewer than three
        // corners means nothing of the triangle lies in the band.
        if (poly.n >= 3) clip_band_corners(poly, hi, -1);
        if (poly.n >= 3) add(poly.pts.data(), poly.vals.data(), poly.n);
    }
}

}  // namespace

void visit_filled_band(const RegularGrid& grid, double lo, double hi,
                       const std::function<void(std::size_t ix, std::size_t iy)>& cell,
                       const std::function<void(const Point2* corners, std::size_t count)>& add) {
    for_each_cell(grid, [&](std::size_t ix, std::size_t iy, const Point2(&p)[4], const double(&v)[4], double vmin,
                            double vmax) {
        // Cells entirely outside [lo, hi] are skipped, and cells entirely inside go to `cell`
        // unclipped. The rest are cut into pieces.
        if (vmax < lo || vmin > hi) return;
        if (vmin >= lo && vmax <= hi)
            cell(ix, iy);
        else
            clip_cell_to_band(p, v, lo, hi, [&add](const Point2* c, const double*, std::size_t n) { add(c, n); });
    });
}

void visit_filled_bands(
    const RegularGrid& grid, const std::vector<double>& levels,
    const std::function<void(std::size_t ix, std::size_t iy, std::size_t band)>& cell,
    const std::function<void(const Point2* corners, const double* values, std::size_t count, std::size_t band)>& piece) {
    // Fewer than two levels define no band. The binary search below needs the levels in ascending
    // order.
    if (levels.size() < 2) return;
    const std::size_t bands = levels.size() - 1;
    for_each_cell(grid, [&](std::size_t ix, std::size_t iy, const Point2(&p)[4], const double(&v)[4], double vmin,
                            double vmax) {
        // The first band whose upper level reaches the cell's smallest value, then every band
        // up to the one whose lower level passes its largest.
        std::size_t band =
            std::size_t(std::lower_bound(levels.begin() + 1, levels.end(), vmin) - (levels.begin() + 1));
        // Example: levels 0, 2, 4, 6 and a cell with values 1..4.5. The search yields band 0, and
        // bands 0, 1 and 2 are clipped before levels[3] = 6 exceeds 4.5. A cell whose values touch
        // a level can appear in both bands that meet there.
        for (; band < bands && levels[band] <= vmax; ++band) {
            const double lo = levels[band], hi = levels[band + 1];
            if (vmax < lo || vmin > hi) continue;
            if (vmin >= lo && vmax <= hi)
                cell(ix, iy, band);
            else
                clip_cell_to_band(p, v, lo, hi, [&piece, band](const Point2* c, const double* cv, std::size_t n) {
                    piece(c, cv, n, band);
                });
        }
    });
}

std::vector<std::int16_t> band_raster(const RegularGrid& grid, const std::vector<double>& levels, int width,
                                      int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Pixels start at −1. That value stays for pixels of blank cells and for values outside the
    // levels.
    std::vector<std::int16_t> out(std::size_t(width) * std::size_t(height), -1);
    const std::size_t nx = grid.xs.size(), ny = grid.ys.size();
    if (levels.size() < 2 || nx < 2 || ny < 2 || out.empty()) return out;
    const std::size_t bands = levels.size() - 1;
    auto band_of = [&levels, bands](double v) -> std::int16_t {
        // Values outside [front, back], and NaN, map to −1. upper_bound finds the first level
        // above v, so with levels 0, 2, 4, v = 2 falls in band 1, and the top level v = 4 is held
        // to the last band by the min.
        if (!(v >= levels.front() && v <= levels.back())) return -1;
        const auto b = std::size_t(std::upper_bound(levels.begin(), levels.end(), v) - levels.begin());
        return std::int16_t(std::min(b, bands) - 1);
    };
    // Each cell's band when it lies wholly in one (most cells of a chart), -2 when bands cross it.
    std::vector<std::int16_t> whole((nx - 1) * (ny - 1), -1);
    for_each_cell(grid, [&](std::size_t ix, std::size_t iy, const Point2(&)[4], const double(&)[4], double vmin,
                            double vmax) {
        const std::int16_t a = band_of(vmin), b = band_of(vmax);
        // Cells skipped by for_each_cell keep −1. A cell whose smallest and largest values map to
        // the same band gets that value for all its pixels, and −2 marks cells that need per-pixel
        // values.
        whole[iy * (nx - 1) + ix] = a == b ? a : std::int16_t(-2);
    });
    // The cell and the place within it of each column and each row.
    auto place = [](const std::vector<double>& edges, int count, std::vector<std::size_t>& cell,
                    std::vector<double>& frac) {
        // Pixel centres are spread evenly over the full span of the edges, and each finds its cell
        // by binary search, clamped to the first and last cells. Example edges 0, 1, 3 with 4
        // pixels: t = 0.375, 1.125, 1.875, 2.625 fall in cells 0, 1, 1, 1 with fractions 0.375,
        // 0.0625, 0.4375, 0.8125.
        const double lo = edges.front(), span = edges.back() - edges.front();
        for (int i = 0; i < count; ++i) {
            const double t = lo + (i + 0.5) / count * span;
            const std::size_t c = std::min<std::size_t>(
                std::size_t(std::max<std::ptrdiff_t>(
                    std::upper_bound(edges.begin(), edges.end(), t) - edges.begin() - 1, 0)),
                edges.size() - 2);
            cell.push_back(c);
            const double d = edges[c + 1] - edges[c];
            // A zero-width cell gets fraction 0 instead of a division by zero.
            frac.push_back(d > 0 ? std::clamp((t - edges[c]) / d, 0.0, 1.0) : 0.0);
        }
    };
    std::vector<std::size_t> cx, cy;
    std::vector<double> fx, fy;
    place(grid.xs, width, cx, fx);
    place(grid.ys, height, cy, fy);
    // Row j samples ys upward from ys.front(), so row 0 lies nearest the first y edge; the output
    // is row-major, with width entries per row.
    for (int j = 0; j < height; ++j) {
        const std::size_t iy = cy[std::size_t(j)];
        const double ty = fy[std::size_t(j)];
        std::int16_t* row = out.data() + std::size_t(j) * std::size_t(width);
        for (int i = 0; i < width; ++i) {
            const std::size_t ix = cx[std::size_t(i)];
            const std::int16_t w = whole[iy * (nx - 1) + ix];
            if (w != -2) {
                row[i] = w;
                continue;
            }
            const double tx = fx[std::size_t(i)];
            const double v0 = grid.value(ix, iy), v1 = grid.value(ix + 1, iy), v2 = grid.value(ix + 1, iy + 1),
                         v3 = grid.value(ix, iy + 1);
            // Triangle (0, 1, 2) below the diagonal from corner 0 to corner 2, (0, 2, 3) above it.
            const double v = ty <= tx ? v0 + tx * (v1 - v0) + ty * (v2 - v1) : v0 + ty * (v3 - v0) + tx * (v2 - v3);
            // The interpolation uses the same diagonal split as clip_cell_to_band, so the raster
            // agrees with the filled pieces; at tx = ty = 1, both formulas give v2.
            row[i] = band_of(v);
        }
    }
    return out;
}

std::vector<Polyline> filled_band(const RegularGrid& grid, double lo, double hi) {
    std::vector<Polyline> out;
    // Each clipped piece and each whole cell becomes its own polygon, and nothing is merged.
    visit_filled_band(grid, lo, hi, [&out](const Point2* corners, std::size_t n) { out.emplace_back(corners, corners + n); });
    return out;
}

Point2 point_along(const Polyline& line, double fraction) {
    // An empty line throws invalid_argument. A single point, or a line whose points all coincide,
    // returns its last point.
    if (line.empty()) throw std::invalid_argument("point_along: empty line");
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        total += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    const double target = std::clamp(fraction, 0.0, 1.0) * total;
    double run = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        double d = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
        // Zero-length steps are passed over by d > 0. Example (0,0), (3,0), (3,4) at 0.5: total 7,
        // target 3.5; the first step ends at run 3, and the second gives t = 0.125, the point (3,
        // 0.5).
        if (run + d >= target && d > 0) {
            double t = (target - run) / d;
            return {line[i - 1].x + t * (line[i].x - line[i - 1].x), line[i - 1].y + t * (line[i].y - line[i - 1].y)};
        }
        run += d;
    }
    return line.back();
}

// Labels sit halfway along the line's length.
Point2 label_position(const Polyline& line) { return point_along(line, 0.5); }

std::string format_value(const std::string& printf_format, double value) {
    // Only the fixed-point forms "%W.Pf" are used; anything else is a programming error.
    if (printf_format.size() < 3 || printf_format.front() != '%' || printf_format.back() != 'f' ||
        printf_format.find_first_not_of("0123456789.", 1) != printf_format.size() - 1)
        throw std::invalid_argument("unsupported number format " + printf_format);
    // "%1.3f", "%8.2f" and "%5f" pass the check above, while "%d", "%f" and "%.2e" throw.
    char buf[64];
    // snprintf writes at most 63 characters plus the terminator into buf.
    std::snprintf(buf, sizeof buf, printf_format.c_str(), value);
    return buf;
}

// A grid peaking at 10, or within 1e-9 relative above it, gets three decimals through "%1.3f".
// Anything larger returns the caller's plain format.
std::string three_decimal_rule(double largest_grid_value, const std::string& plain_format) {
    // Rounding noise of the interpolation (10.000000000000002 for a field that peaks at 10)
    // does not count as above 10.
    return largest_grid_value > 10 * (1 + 1e-9) ? plain_format : std::string("%1.3f");
}

}  // namespace q58::foundations
