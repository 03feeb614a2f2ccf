/*
 * Turns angles into PAN and TILT bytes and writes them into the DMX frame. The free functions do
 * the arithmetic. axis_scale gives steps per degree for a travel, axis_value adds angle × scale to
 * a 16-bit start and rounds it, split_axis_value splits the result into coarse and fine bytes, and
 * direction_to_pan_tilt turns (C, γ) into the two angles. HeadPositioner holds references to the
 * frame and the channel map. take_start_position must record the start bytes before relative moves
 * or return_head_to_start mean anything. Every successful move passes through write_axis and ends
 * in written(), which calls after_write.
 */
#include "sequencer/head_positioning.hpp"

#include <cfenv>
#include <cmath>
#include <numbers>

namespace q58::sequencer {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

}  // namespace

std::optional<double> axis_scale(double range) {
    if (!std::isfinite(range) || !(range > 1.0)) return std::nullopt;
    // Example: a travel of 540 degrees gives 65536 / 540 ≈ 121.36 steps per degree.
    return 65536.0 / range;
}

std::optional<long long> axis_value(int start, double angle, double scale) {
    const double v = static_cast<double>(start) + angle * scale;
    // Far outside any axis: refused as a move anyway, and kept clear of integer overflow.
    if (!std::isfinite(v) || std::fabs(v) > 1e12) return std::nullopt;
    // Nearest, ties to even, whatever rounding mode the process was left in.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // nearbyint follows the current rounding mode, which is why the mode is set just around it and
    // then put back.
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    // Since |v| ≤ 1e12 here, the cast fits in a long long.
    return static_cast<long long>(r);
}

AxisBytes split_axis_value(long long v) {
    AxisBytes b;
    // Division that rounds down for negatives too. 40000 gives coarse 156, fine 64. −1 gives
    // coarse −1, fine 255, which admitted() refuses.
    b.coarse = v >= 0 ? v / 256 : -((-v + 255) / 256);
    b.fine = v - 256 * b.coarse;
    return b;
}

PanTiltAngles direction_to_pan_tilt(double c, double gamma) {
    PanTiltAngles a;
    // At C 0 and 180 sin C is (nearly) 0 while tan 90 is huge: their product must not turn the
    // TILT at all.
    if (c == 0.0 || c == 180.0)
        a.tilt = 0.0;
    else
        a.tilt = std::atan(std::sin(c * kDeg) * std::tan(gamma * kDeg)) / kDeg;
    // Example: C 0, γ 30 gives PAN 30, TILT 0. C 90, γ 30 gives TILT 30 and PAN close to 0,
    // because cos 90° is only nearly 0 in floating point.
    a.pan = std::asin(std::cos(c * kDeg) * std::sin(gamma * kDeg)) / kDeg;
    return a;
}

// A start byte with no fine slot was recorded as 0, so a one-byte axis starts at coarse × 256.
int HeadPositioner::start_poziom() const { return map_.start_pan1 * 256 + map_.start_pan2; }
int HeadPositioner::start_pion() const { return map_.start_tilt1 * 256 + map_.start_tilt2; }

void HeadPositioner::take_start_position() {
    map_.start_pan1 = frame_.get(map_.nr_pan1);
    map_.start_pan2 = map_.nr_pan2 == kNoSlot ? 0 : frame_.get(map_.nr_pan2);
    map_.start_tilt1 = frame_.get(map_.nr_tilt1);
    map_.start_tilt2 = map_.nr_tilt2 == kNoSlot ? 0 : frame_.get(map_.nr_tilt2);
}

std::optional<AxisBytes> HeadPositioner::bytes_for(HeadAxis axis, double angle, double scale) const {
    const int start = axis == HeadAxis::Pan ? start_poziom() : start_pion();
    const auto v = axis_value(start, angle, scale);
    if (!v) return std::nullopt;
    const AxisBytes b = split_axis_value(*v);
    // A value outside 0..65535 gives a coarse byte outside 0..255 and is refused here, before
    // anything is written.
    if (!b.admitted()) return std::nullopt;
    return b;
}

void HeadPositioner::write_axis(HeadAxis axis, const AxisBytes& b) {
    const bool pan = axis == HeadAxis::Pan;
    frame_.set(pan ? map_.nr_pan1 : map_.nr_tilt1, static_cast<int>(b.coarse));
    // A one-byte axis has no fine slot: its fine part is not sent.
    if (const int fine_slot = pan ? map_.nr_pan2 : map_.nr_tilt2; fine_slot != kNoSlot)
        frame_.set(fine_slot, static_cast<int>(b.fine));
}

void HeadPositioner::written() {
    if (after_write) after_write();
}

bool HeadPositioner::move_head_axis(HeadAxis axis, double angle, double scale) {
    const auto b = bytes_for(axis, angle, scale);
    if (!b) return false;
    write_axis(axis, *b);
    written();
    return true;
}

bool HeadPositioner::move_axis_from(HeadAxis axis, int base, double angle, double scale) {
    const auto v = axis_value(base, angle, scale);
    if (!v) return false;
    const AxisBytes b = split_axis_value(*v);
    if (!b.admitted()) return false;
    write_axis(axis, b);
    written();
    return true;
}

HeadPositioner::DirectionMove HeadPositioner::move_head_to_direction(double c, double gamma, double pan_scale,
                                                                     double tilt_scale) {
    // Both axes' bytes are found before either is written, so an out-of-range TILT also keeps PAN
    // from moving. tilt_angle is reported even when nothing moved.
    const PanTiltAngles a = direction_to_pan_tilt(c, gamma);
    DirectionMove out;
    out.tilt_angle = a.tilt;
    const auto tilt = bytes_for(HeadAxis::Tilt, a.tilt, tilt_scale);
    const auto pan = bytes_for(HeadAxis::Pan, a.pan, pan_scale);
    if (!tilt || !pan) return out;
    write_axis(HeadAxis::Pan, *pan);
    write_axis(HeadAxis::Tilt, *tilt);
    out.moved = true;
    written();
    return out;
}

void HeadPositioner::return_head_to_start() {
    // These are the bytes recorded by take_start_position; the fine slots are skipped when the
    // head has none.
    frame_.set(map_.nr_pan1, map_.start_pan1);
    if (map_.nr_pan2 != kNoSlot) frame_.set(map_.nr_pan2, map_.start_pan2);
    frame_.set(map_.nr_tilt1, map_.start_tilt1);
    if (map_.nr_tilt2 != kNoSlot) frame_.set(map_.nr_tilt2, map_.start_tilt2);
    written();
}

}  // namespace q58::sequencer
