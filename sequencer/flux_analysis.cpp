/*
 * Estimates a luminaire's total, beam and field flux from measured half-planes of intensity
 * against γ, kept as text and parsed on use. Before integrating, each public entry point pads the
 * half-planes that stop short by borrowing the far points of a partner half-plane; each entry
 * point pairs them its own way. integrate then sums zone by zone and averages over the
 * half-planes.
 */
#include "sequencer/flux_analysis.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "foundations/formats/number_parse.hpp"
#include "foundations/formats/number_text.hpp"

namespace q58::sequencer {

// The leading space is part of the stored text, which parse_decimal must accept when plane_number
// reads it back.
std::string plane_text(double value, int decimals) { return " " + foundations::rounded_text(value, decimals); }

double plane_number(const std::string& text) {
    const auto v = foundations::parse_decimal(text);
    if (!v) throw std::invalid_argument("not a number in the measured planes: \"" + text + "\"");
    return *v;
}

namespace {

std::vector<double> numbers(const std::vector<std::string>& texts) {
    std::vector<double> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(plane_number(t));
    return out;
}

// Appends to `to` every point of `from` (as measured) whose γ passes `beyond`.
template <class Beyond>
void borrow(HalfPlane& to, const HalfPlane& from, Beyond beyond) {
    const auto gamma = numbers(from.gamma);
    for (std::size_t k = 0; k < from.size(); ++k) {
        if (!beyond(gamma[k])) continue;
        // When the source's c list is shorter, its last entry is reused; when it is empty, 0.0 is
        // used. Missing values and illuminance become empty strings.
        to.c.push_back(from.c.empty() ? 0.0 : from.c[k < from.c.size() ? k : from.c.size() - 1]);
        to.gamma.push_back(from.gamma[k]);
        to.values.push_back(k < from.values.size() ? from.values[k] : std::string());
        to.illuminance.push_back(k < from.illuminance.size() ? from.illuminance[k] : std::string());
    }
}

// An empty half-plane counts as ending at γ 0, so the caller pads it with every positive-γ point
// of its partner.
double last_gamma(const HalfPlane& p) { return p.gamma.empty() ? 0.0 : plane_number(p.gamma.back()); }

FluxAnalysis integrate(HalfPlaneLists completed, bool absolute) {
    FluxAnalysis out;
    constexpr double rad = std::numbers::pi / 180.0;
    for (const HalfPlane& p : completed) {
        const auto g = numbers(p.gamma);
        const auto v = numbers(p.values);
        const std::size_t m = std::min(g.size(), v.size());
        if (m == 0) continue;
        const double i0 = v[0];
        for (std::size_t k = 0; k + 1 < m; ++k) {
            // Mean intensity of two neighbouring points times the solid angle of the zone between
            // them, 2π(cos γk − cos γk+1). For γ 0 and 10 with both values 100 this is about 100 ×
            // 2π × 0.01519 ≈ 9.55.
            double d = (v[k] + v[k + 1]) / 2 * 2 * std::numbers::pi * (std::cos(g[k] * rad) - std::cos(g[k + 1] * rad));
            if (absolute) d = std::fabs(d);
            out.total += d;
            // Beam and field take a zone by the intensity at its outer edge against i0, the value
            // at the first point: above 50 % and above 10 % of it.
            if (v[k + 1] > 0.5 * i0) out.beam += d;
            if (v[k + 1] > 0.1 * i0) out.field += d;
        }
    }
    // Half-planes skipped for lacking points still count in the divisor.
    const double n = static_cast<double>(completed.size());
    if (n > 0) {
        out.total /= n;
        out.beam /= n;
        out.field /= n;
    }
    out.completed = std::move(completed);
    return out;
}

}  // namespace

FluxAnalysis analiza_wynikow(const HalfPlaneLists& lists) {
    HalfPlaneLists completed = lists;
    const std::size_t n = lists.size();
    if (n % 2 == 0) {
        for (std::size_t i = 0; i < n / 2; ++i) {
            const HalfPlane& a = lists[i];
            // Half-plane i is paired with i + n/2. Each side that does not end at γ 90 borrows the
            // partner's points beyond its own last γ; an odd count pads nothing.
            const HalfPlane& b = lists[i + n / 2];
            const double la = last_gamma(a), lb = last_gamma(b);
            if (la != 90) borrow(completed[i], b, [la](double g) { return g > la; });
            if (lb != 90) borrow(completed[i + n / 2], a, [lb](double g) { return g > lb; });
        }
    }
    return integrate(std::move(completed), false);
}

FluxAnalysis analiza_wynikow_dmx(const HalfPlaneLists& lists) {
    HalfPlaneLists completed = lists;
    const std::size_t n = lists.size();
    if (n % 2 == 0) {
        for (std::size_t i = 0; i < n / 2; ++i) {
            const HalfPlane& a = lists[2 * i];
            const HalfPlane& b = lists[2 * i + 1];
            // Pairs are adjacent (2i and 2i+1) and compared by |γ|. Only the half-plane with fewer
            // points borrows, and equal sizes borrow nothing. Absolute zone values keep negative γ
            // from subtracting.
            const double la = std::fabs(last_gamma(a)), lb = std::fabs(last_gamma(b));
            if (b.size() > a.size()) {
                borrow(completed[2 * i], b, [la](double g) { return std::fabs(g) > la; });
            } else if (a.size() > b.size()) {
                borrow(completed[2 * i + 1], a, [lb](double g) { return std::fabs(g) > lb; });
            }
        }
    }
    return integrate(std::move(completed), true);
}

}  // namespace q58::sequencer
