/*
 * Holds the arithmetic for the spectrum chart's range entries and view, and for the touch charts'
 * navigation, as plain functions from values to values. Text entries are parsed to whole numbers
 * and checked against the 380..780 nm limits. Drag and wheel steps turn pixel moves and pointer
 * wavelengths into new axis ranges. Clamping, fitting and data bounds keep a touch-navigated view
 * on its data. Only DoubleTap keeps state between calls: the last press that did not complete a
 * pair.
 */
#include "app/chart_navigation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "foundations/formats/number_text.hpp"

namespace q58::app {

using foundations::round_to_int;

std::optional<int> parse_whole_number(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars takes a leading minus but not a plus, so one plus is dropped here; "++5" still
    // fails on the second plus, and a minus is left for from_chars.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both an int overflow and trailing characters fail: for "381.5" from_chars stops at the dot,
    // short of the text's end.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> accept_range_start(std::string_view text, int current_end) {
    const auto n = parse_whole_number(text);
    // With the current end at 700, "380" and "699" pass, while "700" and "379" are refused, so the
    // start always stays below the end.
    if (n && *n >= 380 && *n < current_end) return n;
    return std::nullopt;
}

std::optional<int> accept_range_end(std::string_view text, int current_start) {
    const auto n = parse_whole_number(text);
    // With the current start at 400, "401" and "780" pass, while "400" and "781" are refused.
    if (n && *n > current_start && *n <= 780) return n;
    return std::nullopt;
}

RangeLabel range_label(int min_nm, int max_nm) {
    return {"Parameters in range\n" + std::to_string(min_nm) + "nm - " + std::to_string(max_nm) + "nm",
            min_nm != 380 || max_nm != 780};
}

AxisRange drag_pan(AxisRange view, double dx_px, double width_px) {
    // A zero or negative width would divide by zero below, so the view is returned unchanged.
    if (width_px <= 0) return view;
    const double f = std::abs(dx_px) / width_px;
    // s is the span times the fraction of the width moved: 100 px of a 500 px chart on a 400..600
    // view gives s = 0.2 × 200 = 40.
    double s = f * (view.hi - view.lo);
    // Dragging right moves the view to lower wavelengths. If lo would cross 380 it stops there,
    // and hi moves only as far as lo did, so the span is kept: 390..590 with s = 40 becomes
    // 380..580.
    if (dx_px > 0) {
        const double old_lo = view.lo;
        view.lo -= s;
        if (view.lo < kViewLimitLow) {
            view.lo = kViewLimitLow;
            s = std::abs(old_lo - kViewLimitLow);
        }
        view.hi -= s;
    } else {
        const double old_hi = view.hi;
        view.hi += s;
        if (view.hi > kViewLimitHigh) {
            view.hi = kViewLimitHigh;
            s = std::abs(kViewLimitHigh - old_hi);
        }
        view.lo += s;
    }
    return view;
}

int zoom_level_of(AxisRange view) {
    const double span = view.hi - view.lo;
    // The negated test also catches a NaN span; int max keeps wheel_zoom's "below 1000" narrowing
    // from applying.
    if (!(span > 0)) return std::numeric_limits<int>::max();
    // A span of 500 gives 100, 250 gives 200, and the full view's 420 gives 119.
    return static_cast<int>(round_to_int(500.0 / span * 100.0));
}

WheelStep wheel_zoom(AxisRange view, double pointer_nm, int zoom_level, bool away_from_user) {
    const double c = static_cast<double>(round_to_int(pointer_nm));
    const double span = view.hi - view.lo;
    // r is the pointer's fraction across the view (0.5 for an empty span), so the pointer keeps
    // that fraction after the step.
    const double r = span != 0 ? (c - view.lo) / span : 0.5;
    std::optional<double> n;
    // 400..600 with the pointer at 450 gives r = 0.25 and n = 180, so the view becomes 405..585 at
    // zoom level 278. At a limit n stays empty and only the level is recomputed.
    if (away_from_user && zoom_level < 1000) n = static_cast<double>(round_to_int(0.9 * span));
    if (!away_from_user && zoom_level > 120) n = static_cast<double>(round_to_int(1.1 * span));
    if (n) {
        view.lo = c - static_cast<double>(round_to_int(*n * r));
        view.hi = c + static_cast<double>(round_to_int(*n * (1 - r)));
    }
    return {view, zoom_level_of(view)};
}

AxisRange clamp_axis(AxisRange r, double b0, double b1, double min_span) {
    double span = r.hi - r.lo;
    // The steps run in order: widen about the middle, push up to b0, push down to b1, then take
    // the bounds whole when they are not wider than the span. With min_span 4, 5..7 in 0..10
    // becomes 4..8, and -3..1 becomes 0..4.
    if (span < min_span) {
        const double mid = 0.5 * (r.lo + r.hi);
        r = {mid - 0.5 * min_span, mid + 0.5 * min_span};
        span = min_span;
    }
    if (r.lo < b0) r = {b0, b0 + span};
    if (r.hi > b1) r = {b1 - span, b1};
    // This overrides both shifts: bounds 0..3 with a span of 4 give 0..3, which is narrower than
    // min_span.
    if (b1 - b0 <= span) r = {b0, b1};
    return r;
}

ChartView clamp_to_bounds(ChartView v, const Bounds& b, double min_span_x, double min_span_y) {
    // Any infinite or NaN bound leaves the view unchanged.
    for (double d : {b.x0, b.x1, b.y0, b.y1})
        if (!std::isfinite(d)) return v;
    return {clamp_axis(v.x, b.x0, b.x1, min_span_x), clamp_axis(v.y, b.y0, b.y1, min_span_y)};
}

AxisRange zoom_around(AxisRange x, double p, double factor) {
    // Factor 2 about 500 turns 400..600 into 450..550; a factor below 1 widens the range.
    return {p - (p - x.lo) / factor, p + (x.hi - p) / factor};
}

ChartView reset_view(Bounds d, bool stability_chart) {
    if (stability_chart) {
        d.y0 *= 0.95;
    } else {
        // Data over 10..50 gives -90..90 on x, while data over -120..200 keeps its own range.
        if (d.x0 > 0) d.x0 = -90;
        if (d.x1 < 90) d.x1 = 90;
    }
    return {{d.x0, d.x1}, {d.y0, 1.05 * d.y1}};
}

std::optional<Bounds> data_bounds(const ChartContent& content) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The bounds start inverted at ±infinity so the first point sets all four; `any` tells "no
    // points" apart from real extremes.
    Bounds b{inf, -inf, inf, -inf};
    bool any = false;
    auto take = [&](double x, double y) {
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
        any = true;
    };
    // Curves pair xs and ys by index, and points pair up to the shorter curve; a point with a
    // non-finite coordinate is skipped.
    for (std::size_t c = 0; c < content.xs.size() && c < content.ys.size(); ++c) {
        const auto& xs = content.xs[c];
        const auto& ys = content.ys[c];
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            if (std::isfinite(xs[i]) && std::isfinite(ys[i])) take(xs[i], ys[i]);
    }
    for (const Bounds& e : content.image_extents) {
        if (!std::isfinite(e.x0) || !std::isfinite(e.x1) || !std::isfinite(e.y0) || !std::isfinite(e.y1)) continue;
        // Each image adds its two corners (x0, y0) and (x1, y1).
        take(e.x0, e.y0);
        take(e.x1, e.y1);
    }
    if (!any) return std::nullopt;
    return b;
}

bool DoubleTap::press(double x_px, double y_px, Clock::time_point now) {
    // Only a press within 600 ms and 14 px of the armed one completes a pair; disarming means a
    // third press starts a new pair.
    if (armed_ && now - at_ <= kWindow) {
        const double dx = x_px - x_, dy = y_px - y_;
        if (dx * dx + dy * dy <= kRadius2) {
            armed_ = false;
            return true;
        }
    }
    // Any other press becomes the new first press: the first one ever, one too late, or one too
    // far away.
    armed_ = true;
    x_ = x_px;
    y_ = y_px;
    at_ = now;
    return false;
}

}  // namespace q58::app
