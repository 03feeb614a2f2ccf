#include "foundations/numerics/scattered_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "foundations/numerics/delaunay_sweep.hpp"

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

namespace q58::foundations {

namespace {
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
}  // namespace

// ------------------------------------------------------------------ triangulation

Triangulation::Triangulation(std::span<const double> x, std::span<const double> y)
    : x_(x.begin(), x.end()), y_(y.begin(), y.end()) {
    if (x.size() != y.size()) throw TriangulationError("x and y differ in length");
    if (x.size() < 3) throw TriangulationError("at least three points are needed for a triangulation");

    for (std::size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            throw TriangulationError("a point has a non-finite coordinate");
    if (triangulate_lattice()) return;
    SweepTriangulation sweep = sweep_delaunay(x_, y_);
    if (covers_hull(x_, y_, sweep)) {
        triangles_ = std::move(sweep.triangles);
        return;
    }

    // Points the sweep cannot take apart within rounding: qhull's slower, careful path.
    triangles_.clear();
    std::vector<coordT> coords(2 * x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        coords[2 * i] = x[i];
        coords[2 * i + 1] = y[i];
    }

    qhT qh_storage;
    qhT* qh = &qh_storage;
    QHULL_LIB_CHECK
    qh_zero(qh, nullptr);
    std::unique_ptr<std::FILE, FileCloser> sink(std::fopen("/dev/null", "w"));
    // "Qt" triangulates the non-simplicial facets of cocircular points (regular grids).
    char options[] = "qhull d Qbb Qc Qz Q12 Qt";
    int exit_code = qh_new_qhull(qh, 2, static_cast<int>(x.size()), coords.data(), False, options, nullptr, sink.get());
    if (exit_code == 0) {
        facetT* facet;
        FORALLfacets {
            if (facet->upperdelaunay) continue;
            std::array<int, 3> t{};
            int k = 0;
            vertexT *vertex, **vertexp;
            FOREACHvertex_(facet->vertices) {
                if (k < 3) t[k] = qh_pointid(qh, vertex->point);
                ++k;
            }
            if (k == 3) triangles_.push_back(t);
        }
    }
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);

    if (exit_code != 0 || triangles_.empty())
        throw TriangulationError("the points cannot be triangulated (they all lie on one line)");
}

bool Triangulation::triangulate_lattice() {
    // Points on a full rectangular lattice (the visualiser's plane cells): every cell split
    // into two triangles is a Delaunay triangulation, found without qhull's slow handling of
    // cocircular points.
    // A lattice of nx × ny points has ny points in the column of any point and nx in its row.
    const auto column = std::count(x_.begin(), x_.end(), x_[0]);
    const auto row = std::count(y_.begin(), y_.end(), y_[0]);
    if (static_cast<std::size_t>(column * row) != x_.size()) return false;
    std::vector<double> ux(x_), uy(y_);
    std::sort(ux.begin(), ux.end());
    ux.erase(std::unique(ux.begin(), ux.end()), ux.end());
    std::sort(uy.begin(), uy.end());
    uy.erase(std::unique(uy.begin(), uy.end()), uy.end());
    if (ux.size() < 2 || uy.size() < 2 || ux.size() * uy.size() != x_.size()) return false;
    std::vector<int> at(x_.size(), -1);
    for (std::size_t i = 0; i < x_.size(); ++i) {
        auto ix = static_cast<std::size_t>(std::lower_bound(ux.begin(), ux.end(), x_[i]) - ux.begin());
        auto iy = static_cast<std::size_t>(std::lower_bound(uy.begin(), uy.end(), y_[i]) - uy.begin());
        int& slot = at[iy * ux.size() + ix];
        if (slot >= 0) return false;  // a repeated point
        slot = static_cast<int>(i);
    }
    const std::size_t nx = ux.size();
    triangles_.reserve(2 * (nx - 1) * (uy.size() - 1));
    for (std::size_t iy = 0; iy + 1 < uy.size(); ++iy)
        for (std::size_t ix = 0; ix + 1 < nx; ++ix) {
            int a = at[iy * nx + ix], b = at[iy * nx + ix + 1], c = at[(iy + 1) * nx + ix + 1],
                d = at[(iy + 1) * nx + ix];
            triangles_.push_back({a, b, c});
            triangles_.push_back({a, c, d});
        }
    return true;
}

// ------------------------------------------------------------------ grids

double RegularGrid::min_value() const {
    double m = kNoValue;
    for (double v : values)
        if (std::isfinite(v) && !(v >= m)) m = v;
    return m;
}

double RegularGrid::max_value() const {
    double m = kNoValue;
    for (double v : values)
        if (std::isfinite(v) && !(v <= m)) m = v;
    return m;
}

namespace {

std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = n == 1 ? a : a + (b - a) * i / (n - 1);
    if (n > 1) out.back() = b;
    return out;
}

// Room for `count` values and the padding sort_distinct adds after them.
std::size_t padded(std::size_t count) { return (count + 7) / 8 * 8; }

// Sorts `count` distinct values at `v` into `out` by counting, for each, the values below it:
// no branch depends on the data, which for the twenty-odd neighbours of a vertex beats a
// comparison sort that mispredicts at every other step. The counting runs over blocks of eight
// (`v` has room for padded(count) values; the padding is overwritten) so that it vectorises.
// Longer lists take std::sort.
void sort_distinct(int* v, std::size_t count, int* out) {
    if (count > 48) {
        std::copy(v, v + count, out);
        std::sort(out, out + count);
        return;
    }
    const std::size_t blocks = padded(count);
    std::fill(v + count, v + blocks, std::numeric_limits<int>::max());
    for (std::size_t a = 0; a < count; ++a) {
        const int value = v[a];
        unsigned rank = 0;
        for (std::size_t block = 0; block < blocks; block += 8) {
            unsigned below = 0;
            for (std::size_t b = 0; b < 8; ++b) below += static_cast<unsigned>(v[block + b] < value);
            rank += below;
        }
        out[rank] = value;
    }
}

// The working arrays of the gradients, kept by each thread from one chart to the next (fresh
// arrays cost more in page faults than the work done in them).
struct GradientWork {
    std::vector<int> start, ring, fill, seen, scratch, found, nb;
    std::vector<double> ddx, ddy, ddz;  // offsets of the neighbours from the vertex, in nb order
    std::vector<std::array<double, 2>> grad;
};

GradientWork& gradient_work() {
    thread_local GradientWork work;
    return work;
}

// Gradient at every vertex from a least-squares quadratic fit over its neighbours (linear
// where the neighbours cannot carry a quadratic): exact for linear and quadratic fields. The
// result stays valid until the thread's next call.
const std::vector<std::array<double, 2>>& estimate_gradients(const Triangulation& tri, std::span<const double> z) {
    const auto x = tri.x();
    const auto y = tri.y();
    const std::size_t n = x.size();
    const auto& triangles = tri.triangles();
    GradientWork& w = gradient_work();
    auto& start = w.start;
    auto& ring = w.ring;
    auto& seen = w.seen;
    auto& scratch = w.scratch;
    auto& found = w.found;
    auto& nb = w.nb;
    auto& ddx = w.ddx;
    auto& ddy = w.ddy;
    auto& ddz = w.ddz;
    auto& grad = w.grad;

    // Neighbours of every vertex, ascending, in one array: ring of i = ring[start[i] .. start[i+1]).
    // First every triangle's pair of neighbours per corner (an inner edge comes twice), then
    // each vertex's list without repeats, sorted and moved down to close the gaps.
    start.assign(n + 1, 0);
    for (const auto& t : triangles)
        for (int v : t) start[static_cast<std::size_t>(v) + 1] += 2;
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    ring.resize(static_cast<std::size_t>(start[n]));
    {
        auto& fill = w.fill;
        fill.assign(start.begin(), start.end() - 1);
        for (const auto& t : triangles)
            for (int a = 0; a < 3; ++a) {
                const auto v = static_cast<std::size_t>(t[a]);
                ring[static_cast<std::size_t>(fill[v]++)] = t[(a + 1) % 3];
                ring[static_cast<std::size_t>(fill[v]++)] = t[(a + 2) % 3];
            }
    }
    seen.assign(n, -1);  // the vertex whose list last took a point
    int write = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int from = start[i], to = start[i + 1];
        scratch.resize(padded(static_cast<std::size_t>(to - from)));
        std::size_t count = 0;
        for (int r = from; r < to; ++r) {
            const int j = ring[static_cast<std::size_t>(r)];
            scratch[count] = j;
            count += static_cast<std::size_t>(seen[static_cast<std::size_t>(j)] != static_cast<int>(i));
            seen[static_cast<std::size_t>(j)] = static_cast<int>(i);
        }
        start[i] = write;
        sort_distinct(scratch.data(), count, ring.data() + write);
        write += static_cast<int>(count);
    }
    start[n] = write;

    grad.assign(n, {0.0, 0.0});
    std::fill(seen.begin(), seen.end(), -1);
    for (std::size_t i = 0; i < n; ++i) {
        // Two rings of neighbours: on the hull a single ring is one-sided and cannot tell a
        // slope from a curvature.
        const int me = static_cast<int>(i);
        std::size_t bound = 1;
        for (int r = start[i]; r < start[i + 1]; ++r) {
            const auto j = static_cast<std::size_t>(ring[static_cast<std::size_t>(r)]);
            bound += 1 + static_cast<std::size_t>(start[j + 1] - start[j]);
        }
        if (found.size() < padded(bound)) found.resize(padded(bound));
        std::size_t count = 0;
        seen[i] = me;
        auto take = [&](int k) {
            found[count] = k;
            count += static_cast<std::size_t>(seen[static_cast<std::size_t>(k)] != me);
            seen[static_cast<std::size_t>(k)] = me;
        };
        for (int r = start[i]; r < start[i + 1]; ++r) {
            const int j = ring[static_cast<std::size_t>(r)];
            take(j);
            const auto uj = static_cast<std::size_t>(j);
            for (int q = start[uj]; q < start[uj + 1]; ++q) take(ring[static_cast<std::size_t>(q)]);
        }
        if (count == 0) continue;
        nb.resize(count);
        sort_distinct(found.data(), count, nb.data());
        ddx.resize(count);
        ddy.resize(count);
        ddz.resize(count);
        double scale = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const auto j = static_cast<std::size_t>(nb[k]);
            const double dx = x[j] - x[i], dy = y[j] - y[i];
            ddx[k] = dx;
            ddy[k] = dy;
            ddz[k] = z[j] - z[i];
            scale += std::sqrt(dx * dx + dy * dy);
        }
        scale /= static_cast<double>(count);
        if (scale <= 0) continue;

        // The number of unknowns is a template argument so the small loops unroll.
        auto solve = [&]<int m>() -> bool {
            // Normal equations of the fit with m unknowns: gx, gy[, hxx, hxy, hyy].
            double A[5][6] = {};
            for (std::size_t k = 0; k < count; ++k) {
                double dx = ddx[k] / scale, dy = ddy[k] / scale;
                double row[5] = {dx, dy, dx * dx, dx * dy, dy * dy};
                double rhs = ddz[k];
#pragma GCC unroll 5
                for (int r = 0; r < m; ++r) {
#pragma GCC unroll 5
                    for (int c = r; c < m; ++c) A[r][c] += row[r] * row[c];
                    A[r][m] += row[r] * rhs;
                }
            }
            for (int r = 1; r < m; ++r)
                for (int c = 0; c < r; ++c) A[r][c] = A[c][r];
            double norm = 0;
            for (int r = 0; r < m; ++r) norm = std::max(norm, std::abs(A[r][r]));
            for (int c = 0; c < m; ++c) {
                int p = c;
                for (int r = c + 1; r < m; ++r)
                    if (std::abs(A[r][c]) > std::abs(A[p][c])) p = r;
                if (std::abs(A[p][c]) <= 1e-9 * norm) return false;
                if (p != c) std::swap(A[c], A[p]);
#pragma GCC unroll 5
                for (int r = 0; r < m; ++r) {
                    if (r == c) continue;
                    double f = A[r][c] / A[c][c];
#pragma GCC unroll 6
                    for (int k = c; k <= m; ++k) A[r][k] -= f * A[c][k];
                }
            }
            grad[i] = {A[0][m] / A[0][0] / scale, A[1][m] / A[1][1] / scale};
            return true;
        };
        if (!(count >= 5 && solve.template operator()<5>())) solve.template operator()<2>();
    }
    return grad;
}

// One macro-triangle of the Clough–Tocher interpolant: split at the centroid into three
// cubic Bézier patches; normal derivatives vary linearly along the outer edges, which makes
// the surface C1 across triangles.
struct CloughTocherPatch {
    // Control points of the sub-triangle opposite vertex k (outer edge between the other two),
    // in the barycentric frame (Va, Vb, C) with a = (k+1)%3, b = (k+2)%3.
    std::array<std::array<double, 10>, 3> b{};

    CloughTocherPatch(const std::array<double, 3>& px, const std::array<double, 3>& py, const std::array<double, 3>& f,
                      const std::array<std::array<double, 2>, 3>& g) {
        const double cx = (px[0] + px[1] + px[2]) / 3, cy = (py[0] + py[1] + py[2]) / 3;
        auto dir = [&](int i, double tx, double ty) {
            return f[i] + (g[i][0] * (tx - px[i]) + g[i][1] * (ty - py[i])) / 3;
        };
        // Points next to each vertex: towards the other vertices and towards the centroid.
        std::array<std::array<double, 3>, 3> e{};  // e[i][j]: next to vertex i towards vertex j
        std::array<double, 3> toc{};               // next to vertex i towards the centroid
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                if (i != j) e[i][j] = dir(i, px[j], py[j]);
            toc[i] = dir(i, cx, cy);
        }
        // Interior point next to each outer edge (i, j).
        std::array<std::array<double, 3>, 3> mid{};
        for (int i = 0; i < 3; ++i) {
            int j = (i + 1) % 3;
            double tx = px[j] - px[i], ty = py[j] - py[i];
            double wx = cx - (px[i] + px[j]) / 2, wy = cy - (py[i] + py[j]) / 2;
            double beta = (wx * tx + wy * ty) / (tx * tx + ty * ty);
            double m = 0.5 * (e[i][j] + e[j][i]) +
                       0.5 * ((-0.5 * f[i] - 0.5 * e[i][j] + toc[i]) + (-0.5 * e[j][i] - 0.5 * f[j] + toc[j])) +
                       beta * (1.5 * (e[j][i] - e[i][j]) + 0.5 * (f[i] - f[j]));
            mid[i][j] = mid[j][i] = m;
        }
        // Points on the inner edges next to the centroid, and the centroid itself.
        std::array<double, 3> inner{};
        for (int i = 0; i < 3; ++i) {
            int j = (i + 1) % 3, k = (i + 2) % 3;
            inner[i] = (toc[i] + mid[i][j] + mid[k][i]) / 3;
        }
        const double centre = (inner[0] + inner[1] + inner[2]) / 3;

        for (int k = 0; k < 3; ++k) {
            int a = (k + 1) % 3, c = (k + 2) % 3;  // sub-triangle (Va, Vc, C)
            // Order: 300, 210, 120, 030, 201, 111, 021, 102, 012, 003 in (Va, Vc, C).
            b[static_cast<std::size_t>(k)] = {f[a],      e[a][c], e[c][a],  f[c],     toc[a],
                                              mid[a][c], toc[c],  inner[a], inner[c], centre};
        }
    }

    double eval(double l0, double l1, double l2) const {
        // Sub-triangle opposite the vertex with the smallest barycentric coordinate.
        std::array<double, 3> l{l0, l1, l2};
        int k = 0;
        if (l[1] < l[k]) k = 1;
        if (l[2] < l[k]) k = 2;
        int a = (k + 1) % 3, c = (k + 2) % 3;
        double u = l[a] - l[k], v = l[c] - l[k], w = 3 * l[k];
        const auto& p = b[static_cast<std::size_t>(k)];
        return p[0] * u * u * u + 3 * p[1] * u * u * v + 3 * p[2] * u * v * v + p[3] * v * v * v +
               3 * p[4] * u * u * w + 6 * p[5] * u * v * w + 3 * p[6] * v * v * w + 3 * p[7] * u * w * w +
               3 * p[8] * v * w * w + p[9] * w * w * w;
    }
};

// The x range where the horizontal line at y crosses a triangle (empty when it misses it).
std::pair<double, double> row_span(const std::array<double, 3>& px, const std::array<double, 3>& py, double y) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int k = 0; k < 3; ++k) {
        const int m = (k + 1) % 3;
        const double ya = py[k], yb = py[m];
        if (y < std::min(ya, yb) || y > std::max(ya, yb)) continue;
        if (ya == yb) {
            lo = std::min({lo, px[k], px[m]});
            hi = std::max({hi, px[k], px[m]});
            continue;
        }
        const double u = std::clamp((y - ya) / (yb - ya), 0.0, 1.0);
        const double xc = px[k] + u * (px[m] - px[k]);
        lo = std::min(lo, xc);
        hi = std::max(hi, xc);
    }
    // A row just beyond a vertex (within the rounding the rows were chosen with) meets it there.
    if (lo > hi) {
        int k = 0;
        for (int j = 1; j < 3; ++j)
            if (std::abs(py[j] - y) < std::abs(py[k] - y)) k = j;
        lo = hi = px[k];
    }
    return {lo, hi};
}

}  // namespace

RegularGrid interpolate_to_grid(const Triangulation& tri, std::span<const double> z, Interpolation method, int n) {
    const auto x = tri.x();
    const auto y = tri.y();
    if (z.size() != x.size()) throw std::invalid_argument("the values and the points differ in number");
    if (n < 2) throw std::invalid_argument("a grid needs at least two points per side");

    RegularGrid grid;
    auto [xmin, xmax] = std::minmax_element(x.begin(), x.end());
    auto [ymin, ymax] = std::minmax_element(y.begin(), y.end());
    grid.xs = linspace(*xmin, *xmax, n);
    grid.ys = linspace(*ymin, *ymax, n);
    grid.values.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), kNoValue);
    const double x0 = grid.xs.front(), y0 = grid.ys.front();
    const double dx = (grid.xs.back() - x0) / (n - 1), dy = (grid.ys.back() - y0) / (n - 1);
    if (!(dx > 0) || !(dy > 0)) throw TriangulationError("the points span no area");

    static const std::vector<std::array<double, 2>> no_gradients;
    const auto& grad = method == Interpolation::CloughTocher ? estimate_gradients(tri, z) : no_gradients;

    const double eps = 1e-10;
    for (const auto& t : tri.triangles()) {
        const std::array<double, 3> px{x[t[0]], x[t[1]], x[t[2]]};
        const std::array<double, 3> py{y[t[0]], y[t[1]], y[t[2]]};
        const std::array<double, 3> f{z[t[0]], z[t[1]], z[t[2]]};
        const double det = (py[1] - py[2]) * (px[0] - px[2]) + (px[2] - px[1]) * (py[0] - py[2]);
        if (std::abs(det) < 1e-300) continue;  // degenerate sliver from cocircular points

        std::optional<CloughTocherPatch> patch;

        const auto [bx0, bx1] = std::minmax({px[0], px[1], px[2]});
        const auto [by0, by1] = std::minmax({py[0], py[1], py[2]});
        const int ix0 = std::max(0, static_cast<int>(std::ceil((bx0 - x0) / dx - 1e-9)));
        const int ix1 = std::min(n - 1, static_cast<int>(std::floor((bx1 - x0) / dx + 1e-9)));
        const int iy0 = std::max(0, static_cast<int>(std::ceil((by0 - y0) / dy - 1e-9)));
        const int iy1 = std::min(n - 1, static_cast<int>(std::floor((by1 - y0) / dy + 1e-9)));
        for (int iy = iy0; iy <= iy1; ++iy) {
            const double gy = grid.ys[static_cast<std::size_t>(iy)];
            // Only the grid points of this row between the triangle's edges, not its whole
            // bounding box: long thin triangles along the hull would cost a row each.
            const auto [xl, xr] = row_span(px, py, gy);
            const int from = std::max(ix0, static_cast<int>(std::ceil((xl - x0) / dx - 1e-6)));
            const int to = std::min(ix1, static_cast<int>(std::floor((xr - x0) / dx + 1e-6)));
            for (int ix = from; ix <= to; ++ix) {
                const double gx = grid.xs[static_cast<std::size_t>(ix)];
                double l0 = ((py[1] - py[2]) * (gx - px[2]) + (px[2] - px[1]) * (gy - py[2])) / det;
                double l1 = ((py[2] - py[0]) * (gx - px[2]) + (px[0] - px[2]) * (gy - py[2])) / det;
                double l2 = 1.0 - l0 - l1;
                if (l0 < -eps || l1 < -eps || l2 < -eps) continue;
                // A grid point on a data point or an edge takes the data's own values exactly.
                auto snap = [](double& l) {
                    if (std::abs(l) < 1e-12) l = 0;
                    if (std::abs(l - 1) < 1e-12) l = 1;
                };
                snap(l0);
                snap(l1);
                l2 = (l0 == 1 || l1 == 1) ? 0 : (std::abs(l2) < 1e-12 ? 0 : (std::abs(l2 - 1) < 1e-12 ? 1 : l2));
                if (l2 == 1) l0 = l1 = 0;
                if (method == Interpolation::CloughTocher && !patch)
                    patch.emplace(px, py, f, std::array<std::array<double, 2>, 3>{grad[t[0]], grad[t[1]], grad[t[2]]});
                double v = patch ? patch->eval(l0, l1, l2) : f[2] + l0 * (f[0] - f[2]) + l1 * (f[1] - f[2]);
                grid.values[static_cast<std::size_t>(iy) * static_cast<std::size_t>(n) + static_cast<std::size_t>(ix)] =
                    v;
            }
        }
    }
    return grid;
}

RegularGrid interpolate_to_grid(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                                Interpolation method, int n) {
    if (z.size() != x.size()) throw std::invalid_argument("the values and the points differ in number");
    return interpolate_to_grid(Triangulation(x, y), z, method, n);
}

}  // namespace q58::foundations
