#include "foundations/numerics/delaunay_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace q58::foundations {

namespace {

// Orientation of (a, b, c): positive counter-clockwise, negative clockwise, zero on one line.
// A double result too close to zero to trust is recomputed in quadruple precision, where the
// differences and products of doubles of similar size are exact.
double orient(double ax, double ay, double bx, double by, double cx, double cy) {
    const double l = (bx - ax) * (cy - ay);
    const double r = (by - ay) * (cx - ax);
    const double det = l - r;
    if (std::abs(det) > 3.3306690738754716e-16 * (std::abs(l) + std::abs(r))) return det;
    using Quad = __float128;
    const Quad q = (Quad(bx) - Quad(ax)) * (Quad(cy) - Quad(ay)) - (Quad(by) - Quad(ay)) * (Quad(cx) - Quad(ax));
    return q > 0 ? 1.0 : (q < 0 ? -1.0 : 0.0);
}

// True when p lies inside the circumcircle of the counter-clockwise triangle (a, b, c). A wrong
// answer near the circle only leaves a triangle that is not quite Delaunay, never an invalid one.
bool in_circle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
    const double dx = ax - px, dy = ay - py, ex = bx - px, ey = by - py, fx = cx - px, fy = cy - py;
    const double ap = dx * dx + dy * dy, bp = ex * ex + ey * ey, cp = fx * fx + fy * fy;
    return ap * (ex * fy - ey * fx) - bp * (dx * fy - dy * fx) + cp * (dx * ey - dy * ex) > 0;
}

// Offset of the circumcentre of (a, b, c) from a; infinite or NaN when they lie on one line.
std::array<double, 2> circumcentre_offset(double ax, double ay, double bx, double by, double cx, double cy) {
    const double dx = bx - ax, dy = by - ay, ex = cx - ax, ey = cy - ay;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    const double d = 0.5 / (dx * ey - dy * ex);
    return {(ey * bl - dy * cl) * d, (dx * cl - ex * bl) * d};
}

// The working arrays of a sweep, kept by each thread from one sweep to the next: a chart's
// points are triangulated again on every change, and fresh arrays of this size cost more in
// page faults than the sweep spends on them.
struct SweepWork {
    std::vector<int> tri, twin, next, prev, hull_tri, hash, stack, local;
    std::vector<std::pair<double, int>> order;
    std::vector<double> sx, sy;
};

SweepWork& sweep_work() {
    thread_local SweepWork work;
    return work;
}

// Half-edge structure: half-edge h belongs to triangle h / 3 and runs from vertex tri_[h] to
// the vertex of the next half-edge of that triangle; twin_[h] is the opposite half-edge, -1 on
// the hull. The hull is a ring of vertices (next_, prev_), counter-clockwise; hull_tri_[v] is
// the half-edge inside the hull along the hull edge from v.
class Sweep {
public:
    Sweep(std::span<const double> x, std::span<const double> y)
        : x_(x),
          y_(y),
          tri_(sweep_work().tri),
          twin_(sweep_work().twin),
          next_(sweep_work().next),
          prev_(sweep_work().prev),
          hull_tri_(sweep_work().hull_tri),
          hash_(sweep_work().hash),
          stack_(sweep_work().stack),
          local_(sweep_work().local),
          order_(sweep_work().order),
          sx_(sweep_work().sx),
          sy_(sweep_work().sy) {}

    SweepTriangulation run();

private:
    int add_triangle(int a, int b, int c, int twin_a, int twin_b, int twin_c) {
        const int t = static_cast<int>(tri_.size());
        for (int v : {a, b, c}) {
            tri_.push_back(v);
            twin_.push_back(-1);
        }
        link(t, twin_a);
        link(t + 1, twin_b);
        link(t + 2, twin_c);
        return t;
    }

    void link(int a, int b) {
        twin_[static_cast<std::size_t>(a)] = b;
        if (b >= 0) twin_[static_cast<std::size_t>(b)] = a;
    }

    bool visible(int from, int to, double px, double py) const {
        return orient(x_[from], y_[from], x_[to], y_[to], px, py) < 0;
    }

    int hash_key(double px, double py) const {
        const double dx = px - cx_, dy = py - cy_;
        const double sum = std::abs(dx) + std::abs(dy);
        if (!(sum > 0)) return 0;
        const double p = dx / sum;
        const double angle = (dy > 0 ? 3 - p : 1 + p) / 4;  // pseudo-angle in [0, 1]
        const auto k = static_cast<long>(std::floor(angle * hash_size_));
        return static_cast<int>(((k % hash_size_) + hash_size_) % hash_size_);
    }

    void legalize(int a);

    std::span<const double> x_, y_;
    std::vector<int>& tri_;
    std::vector<int>& twin_;
    std::vector<int>& next_;
    std::vector<int>& prev_;
    std::vector<int>& hull_tri_;
    std::vector<int>& hash_;
    std::vector<int>& stack_;
    std::vector<int>& local_;
    std::vector<std::pair<double, int>>& order_;
    std::vector<double>& sx_;
    std::vector<double>& sy_;
    double cx_ = 0, cy_ = 0;
    int hash_size_ = 1;
};

// Flips the edge of half-edge a while the vertex across it lies inside the circumcircle, and
// then the two edges that the flip exposes, until every edge met is Delaunay.
void Sweep::legalize(int a) {
    // Rounding near cocircular points could in principle flip without end; the guard leaves
    // such a spot valid but not Delaunay.
    std::size_t guard = 4 * x_.size() + 64;
    stack_.clear();
    while (true) {
        const int b = twin_[static_cast<std::size_t>(a)];
        const int a0 = a - a % 3;
        const int ar = a0 + (a + 2) % 3;
        bool flip = false;
        int al = 0, bl = 0, p0 = 0, pr = 0, pl = 0, p1 = 0;
        if (b >= 0 && guard > 0) {
            --guard;
            const int b0 = b - b % 3;
            al = a0 + (a + 1) % 3;
            bl = b0 + (b + 2) % 3;
            p0 = tri_[static_cast<std::size_t>(ar)];
            pr = tri_[static_cast<std::size_t>(a)];
            pl = tri_[static_cast<std::size_t>(al)];
            p1 = tri_[static_cast<std::size_t>(bl)];
            flip = in_circle(x_[p0], y_[p0], x_[pr], y_[pr], x_[pl], y_[pl], x_[p1], y_[p1]);
        }
        if (!flip) {
            if (stack_.empty()) return;
            a = stack_.back();
            stack_.pop_back();
            continue;
        }
        // Triangles (pr, pl, p0) and (pl, pr, p1) become (p1, pl, p0) and (p0, pr, p1).
        const int hbl = twin_[static_cast<std::size_t>(bl)];
        const int har = twin_[static_cast<std::size_t>(ar)];
        tri_[static_cast<std::size_t>(a)] = p1;
        tri_[static_cast<std::size_t>(b)] = p0;
        link(a, hbl);
        link(b, har);
        link(ar, bl);
        // A hull edge that moved to another half-edge.
        if (hbl < 0 && hull_tri_[static_cast<std::size_t>(p1)] == bl) hull_tri_[static_cast<std::size_t>(p1)] = a;
        if (har < 0 && hull_tri_[static_cast<std::size_t>(p0)] == ar) hull_tri_[static_cast<std::size_t>(p0)] = b;
        stack_.push_back(b - b % 3 + (b + 1) % 3);
    }
}

SweepTriangulation Sweep::run() {
    const std::size_t n = x_.size();
    if (n < 3 || y_.size() != n) return {};
    const auto [xmin, xmax] = std::minmax_element(x_.begin(), x_.end());
    const auto [ymin, ymax] = std::minmax_element(y_.begin(), y_.end());
    const double mx = (*xmin + *xmax) / 2, my = (*ymin + *ymax) / 2;
    auto dist2 = [&](std::size_t i, double px, double py) {
        const double dx = x_[i] - px, dy = y_[i] - py;
        return dx * dx + dy * dy;
    };

    // Seed: the point nearest the middle, its nearest neighbour, and the third point that
    // makes the smallest circumcircle with them.
    std::size_t i0 = 0, i1 = n, i2 = n;
    for (std::size_t i = 1; i < n; ++i)
        if (dist2(i, mx, my) < dist2(i0, mx, my)) i0 = i;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        const double d = dist2(i, x_[i0], y_[i0]);
        if (i != i0 && d > 0 && d < best) best = d, i1 = i;
    }
    if (i1 == n) return {};
    best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        if (i == i0 || i == i1) continue;
        const auto [ox, oy] = circumcentre_offset(x_[i0], y_[i0], x_[i1], y_[i1], x_[i], y_[i]);
        const double r = ox * ox + oy * oy;
        if (r < best) best = r, i2 = i;
    }
    if (i2 == n) return {};
    const double o = orient(x_[i0], y_[i0], x_[i1], y_[i1], x_[i2], y_[i2]);
    if (o == 0) return {};
    if (o < 0) std::swap(i1, i2);
    const auto [ox, oy] = circumcentre_offset(x_[i0], y_[i0], x_[i1], y_[i1], x_[i2], y_[i2]);
    cx_ = x_[i0] + ox;
    cy_ = y_[i0] + oy;
    if (!std::isfinite(cx_) || !std::isfinite(cy_)) return {};

    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = {dist2(i, cx_, cy_), static_cast<int>(i)};
    std::sort(order_.begin(), order_.end());

    // From here on the points are numbered in the order they are taken, their coordinates copied
    // in that order: each step then reads points, hull links and triangles made shortly before,
    // instead of scattered ones, which keeps large sets in the processor's caches. The given
    // numbers come back with the result.
    sx_.resize(n);
    sy_.resize(n);
    local_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(order_[k].second);
        sx_[k] = x_[i];
        sy_[k] = y_[i];
        local_[i] = static_cast<int>(k);
    }
    x_ = sx_;
    y_ = sy_;
    i0 = static_cast<std::size_t>(local_[i0]);
    i1 = static_cast<std::size_t>(local_[i1]);
    i2 = static_cast<std::size_t>(local_[i2]);

    hash_size_ = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    hash_.assign(static_cast<std::size_t>(hash_size_), -1);
    next_.assign(n, -1);
    prev_.assign(n, -1);
    hull_tri_.assign(n, -1);
    const int s0 = static_cast<int>(i0), s1 = static_cast<int>(i1), s2 = static_cast<int>(i2);
    next_[i0] = s1, next_[i1] = s2, next_[i2] = s0;
    prev_[i0] = s2, prev_[i1] = s0, prev_[i2] = s1;
    hull_tri_[i0] = 0, hull_tri_[i1] = 1, hull_tri_[i2] = 2;
    for (int v : {s0, s1, s2}) hash_[static_cast<std::size_t>(hash_key(x_[v], y_[v]))] = v;
    tri_.clear();
    twin_.clear();
    stack_.clear();
    tri_.reserve(6 * n);
    twin_.reserve(6 * n);
    add_triangle(s0, s1, s2, -1, -1, -1);

    double xp = std::numeric_limits<double>::quiet_NaN(), yp = xp;
    int hull_start = s0;
    for (int i = 0; i < static_cast<int>(n); ++i) {
        const double px = x_[static_cast<std::size_t>(i)], py = y_[static_cast<std::size_t>(i)];
        if (px == xp && py == yp) continue;  // a repeated point
        xp = px, yp = py;
        if (i == s0 || i == s1 || i == s2) continue;

        // A hull vertex near the point's direction, then the first hull edge it sees.
        const int key = hash_key(px, py);
        int start = -1;
        for (int j = 0; j < hash_size_; ++j) {
            start = hash_[static_cast<std::size_t>((key + j) % hash_size_)];
            if (start != -1 && start != next_[static_cast<std::size_t>(start)]) break;
        }
        start = prev_[static_cast<std::size_t>(start)];
        int e = start;
        while (!visible(e, next_[static_cast<std::size_t>(e)], px, py)) {
            e = next_[static_cast<std::size_t>(e)];
            if (e == start) {
                e = -1;
                break;
            }
        }
        if (e == -1) continue;  // on the hull within rounding, or next to a point already taken

        const auto ue = static_cast<std::size_t>(e);
        int t = add_triangle(e, i, next_[ue], -1, -1, hull_tri_[ue]);
        hull_tri_[ue] = t;
        hull_tri_[static_cast<std::size_t>(i)] = t + 1;
        legalize(t + 2);

        // Further visible edges after the first one, then before it.
        int fwd = next_[ue];
        for (int q = next_[static_cast<std::size_t>(fwd)]; visible(fwd, q, px, py);
             q = next_[static_cast<std::size_t>(fwd)]) {
            t = add_triangle(fwd, i, q, hull_tri_[static_cast<std::size_t>(i)], -1,
                             hull_tri_[static_cast<std::size_t>(fwd)]);
            hull_tri_[static_cast<std::size_t>(i)] = t + 1;
            legalize(t + 2);
            next_[static_cast<std::size_t>(fwd)] = fwd;  // no longer on the hull
            fwd = q;
        }
        if (e == start) {
            for (int q = prev_[static_cast<std::size_t>(e)]; visible(q, e, px, py);
                 q = prev_[static_cast<std::size_t>(e)]) {
                t = add_triangle(q, i, e, -1, hull_tri_[static_cast<std::size_t>(e)],
                                 hull_tri_[static_cast<std::size_t>(q)]);
                hull_tri_[static_cast<std::size_t>(q)] = t;
                legalize(t + 2);
                next_[static_cast<std::size_t>(e)] = e;
                e = q;
            }
        }
        hull_start = prev_[static_cast<std::size_t>(i)] = e;
        next_[static_cast<std::size_t>(e)] = i;
        prev_[static_cast<std::size_t>(fwd)] = i;
        next_[static_cast<std::size_t>(i)] = fwd;
        hash_[static_cast<std::size_t>(hash_key(px, py))] = i;
        hash_[static_cast<std::size_t>(hash_key(x_[static_cast<std::size_t>(e)], y_[static_cast<std::size_t>(e)]))] = e;
    }

    const auto given = [this](int v) { return order_[static_cast<std::size_t>(v)].second; };
    SweepTriangulation out;
    out.triangles.reserve(tri_.size() / 3);
    for (std::size_t t = 0; t < tri_.size(); t += 3)
        out.triangles.push_back({given(tri_[t]), given(tri_[t + 1]), given(tri_[t + 2])});
    int v = hull_start;
    do {
        out.hull.push_back(given(v));
        v = next_[static_cast<std::size_t>(v)];
    } while (v != hull_start && out.hull.size() <= n);
    return out;
}

}  // namespace

SweepTriangulation sweep_delaunay(std::span<const double> x, std::span<const double> y) { return Sweep(x, y).run(); }

bool covers_hull(std::span<const double> x, std::span<const double> y, const SweepTriangulation& t) {
    const std::size_t n = x.size();
    const auto& hull = t.hull;
    if (t.triangles.empty() || y.size() != n || hull.size() < 3 || hull.size() > n) return false;
    // Areas from the first hull vertex: absolute coordinates far from the origin would cancel.
    const double ox = x[hull[0]], oy = y[hull[0]];
    double hull_area = 0;
    for (std::size_t k = 0; k < hull.size(); ++k) {
        const int a = hull[k], b = hull[(k + 1) % hull.size()], c = hull[(k + 2) % hull.size()];
        if (orient(x[a], y[a], x[b], y[b], x[c], y[c]) < 0) return false;
        hull_area += (x[a] - ox) * (y[b] - oy) - (x[b] - ox) * (y[a] - oy);
    }
    double covered = 0;
    for (const auto& tr : t.triangles) {
        const int a = tr[0], b = tr[1], c = tr[2];
        if (!(orient(x[a], y[a], x[b], y[b], x[c], y[c]) > 0)) return false;
        covered += (x[b] - x[a]) * (y[c] - y[a]) - (y[b] - y[a]) * (x[c] - x[a]);
    }
    return hull_area > 0 && std::abs(covered - hull_area) <= 1e-9 * hull_area;
}

}  // namespace q58::foundations
