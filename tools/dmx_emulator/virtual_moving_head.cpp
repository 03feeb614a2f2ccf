/*
 * Models a moving head's PAN and TILT from DMX slot values, and the beam they aim. Frames and
 * direct values go through move, which retargets an axis so that it approaches its new angle
 * exponentially from where it was at that moment. pose_at evaluates both axes under the mutex at
 * any later time. beam_vector, off_axis_deg and relative_intensity build on that pose to give the
 * beam's direction and its falloff toward a detector. follow_beam wraps that falloff and the
 * squared distance around a base spectrum.
 */
#include "virtual_moving_head.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace q58::emulator {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

int slot_byte(const std::vector<std::uint8_t>& slot_bytes, int slot) {
    // Slot 0 is the start code, not an axis byte; a slot past the frame's end also gives -1.
    if (slot < 1 || slot >= static_cast<int>(slot_bytes.size())) return -1;
    return slot_bytes[static_cast<std::size_t>(slot)];
}

// The 16-bit axis value of a frame, or -1 when the frame does not reach its coarse slot.
int axis_value(const std::vector<std::uint8_t>& slot_bytes, int coarse, int fine) {
    const int c = slot_byte(slot_bytes, coarse);
    if (c < 0) return -1;
    // A fine slot of 0 or one out of range adds nothing: coarse 128 alone gives 32768, the centre.
    const int f = fine == 0 ? 0 : slot_byte(slot_bytes, fine);
    return c * 256 + std::max(f, 0);
}

}  // namespace

VirtualMovingHead::VirtualMovingHead(MovingHeadModel model) : model_(model) {}

// Value 32768 gives 0 degrees; with 540 degrees of travel, 0 gives -270 and 65535 about 269.99.
double VirtualMovingHead::axis_angle(int value, double travel_deg) { return (value - 32768) * travel_deg / 65536.0; }

Vector3 VirtualMovingHead::direction(double pan_deg, double tilt_deg) {
    const double a = pan_deg * kDeg, b = tilt_deg * kDeg;
    // PAN 90, TILT 0 gives (1, 0, 0); PAN 0, TILT 90 gives (0, 1, 0); the result is a unit vector.
    return {std::sin(a), std::cos(a) * std::sin(b), std::cos(a) * std::cos(b)};
}

double VirtualMovingHead::Axis::at(double t, double tau) const {
    // With no time constant the axis is at its target at once.
    if (tau <= 0) return target;
    // Times at or before the move's start hold the start angle.
    if (t <= since) return from;
    // After one tau the axis has covered about 63 percent: from 0 toward 100 with tau 0.12 s it is
    // near 63.2 at 0.12 s.
    return target + (from - target) * std::exp(-(t - since) / tau);
}

void VirtualMovingHead::move(Axis& axis, int value, double travel, double t) {
    // Repeated frames with the same value must not restart the settle, or a head fed at frame rate
    // would never arrive.
    if (value == axis.value) return;
    // The new move begins where the axis is at t, so a change mid-move keeps the angle continuous.
    axis.from = axis.at(t, model_.settle_tau_s);
    axis.since = t;
    axis.value = value;
    axis.target = axis_angle(value, travel);
}

void VirtualMovingHead::apply_frame(const std::vector<std::uint8_t>& slot_bytes, double t) {
    // Values are decoded before taking the lock; an axis whose coarse slot the frame lacks stays
    // unchanged.
    const int pan = axis_value(slot_bytes, model_.pan_coarse, model_.pan_fine);
    const int tilt = axis_value(slot_bytes, model_.tilt_coarse, model_.tilt_fine);
    std::lock_guard lock(mutex_);
    if (pan >= 0) move(pan_, pan, model_.pan_travel_deg, t);
    if (tilt >= 0) move(tilt_, tilt, model_.tilt_travel_deg, t);
}

void VirtualMovingHead::set_axis_values(int pan_value, int tilt_value, double t) {
    std::lock_guard lock(mutex_);
    // Clamped to the 16-bit range, so out-of-range values stop at the travel's ends.
    move(pan_, std::clamp(pan_value, 0, 65535), model_.pan_travel_deg, t);
    move(tilt_, std::clamp(tilt_value, 0, 65535), model_.tilt_travel_deg, t);
}

VirtualMovingHead::Pose VirtualMovingHead::pose_at(double t) const {
    std::lock_guard lock(mutex_);
    return {pan_.at(t, model_.settle_tau_s), tilt_.at(t, model_.settle_tau_s)};
}

VirtualMovingHead::Pose VirtualMovingHead::target() const {
    std::lock_guard lock(mutex_);
    return {pan_.target, tilt_.target};
}

int VirtualMovingHead::pan_value() const {
    std::lock_guard lock(mutex_);
    return pan_.value;
}

int VirtualMovingHead::tilt_value() const {
    std::lock_guard lock(mutex_);
    return tilt_.value;
}

Vector3 VirtualMovingHead::beam_vector(double t) const {
    const Pose p = pose_at(t);
    return direction(p.pan_deg + model_.beam_offset_pan_deg, p.tilt_deg + model_.beam_offset_tilt_deg);
}

double VirtualMovingHead::off_axis_deg(double t, const Vector3& toward) const {
    const Vector3 b = beam_vector(t);
    const double norm = std::sqrt(toward[0] * toward[0] + toward[1] * toward[1] + toward[2] * toward[2]);
    // A zero vector has no direction; 0 degrees is returned.
    if (norm == 0) return 0;
    const double c = (b[0] * toward[0] + b[1] * toward[1] + b[2] * toward[2]) / norm;
    // Rounding can push the cosine just past ±1, where acos would give NaN.
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
}

double VirtualMovingHead::relative_intensity(double t, const Vector3& toward) const {
    const double theta = off_axis_deg(t, toward);
    const MovingHeadModel& m = model_;
    const bool asymmetric = m.beam_fwhm_pan_plus_deg > 0 || m.beam_fwhm_pan_minus_deg > 0 ||
                            m.beam_fwhm_tilt_plus_deg > 0 || m.beam_fwhm_tilt_minus_deg > 0;
    // Symmetric beam, or exactly on axis where the split below has no direction.
    if (!asymmetric || theta == 0) {
        const double w = m.beam_fwhm_deg;
        // A zero width gives light only exactly on the axis.
        if (w <= 0) return theta == 0 ? 1.0 : 0.0;
        // At theta equal to half of w this is exp(-ln 2) = 0.5, so w is the full width at half
        // maximum.
        return std::exp(-4.0 * std::numbers::ln2 * theta * theta / (w * w));
    }
    // The off-axis angle split along the directions in which the beam moves with PAN and with
    // TILT: at the beam's pose (α, A) these are (cos α, −sin α sin A, −sin α cos A) and
    // (0, cos A, −sin A).
    const Pose p = pose_at(t);
    const double a = (p.pan_deg + m.beam_offset_pan_deg) * kDeg, b = (p.tilt_deg + m.beam_offset_tilt_deg) * kDeg;
    const Vector3 along_pan{std::cos(a), -std::sin(a) * std::sin(b), -std::sin(a) * std::cos(b)};
    const Vector3 along_tilt{0.0, std::cos(b), -std::sin(b)};
    const double tp = along_pan[0] * toward[0] + along_pan[1] * toward[1] + along_pan[2] * toward[2];
    const double tt = along_tilt[0] * toward[0] + along_tilt[1] * toward[1] + along_tilt[2] * toward[2];
    const double across = std::hypot(tp, tt);
    if (across == 0) return 1.0;
    // theta is split in the ratio of the across-axis components, so theta_pan² + theta_tilt² =
    // theta².
    const double theta_pan = theta * tp / across, theta_tilt = theta * tt / across;
    auto width = [&m](double side, double plus, double minus) {
        const double w = side >= 0 ? plus : minus;
        // A side width of 0 falls back to the symmetric width.
        return w > 0 ? w : m.beam_fwhm_deg;
    };
    const double wp = width(theta_pan, m.beam_fwhm_pan_plus_deg, m.beam_fwhm_pan_minus_deg);
    const double wt = width(theta_tilt, m.beam_fwhm_tilt_plus_deg, m.beam_fwhm_tilt_minus_deg);
    if (wp <= 0 || wt <= 0) return 0.0;
    return std::exp(-4.0 * std::numbers::ln2 * (theta_pan * theta_pan / (wp * wp) + theta_tilt * theta_tilt / (wt * wt)));
}

std::function<double(double)> follow_beam(std::shared_ptr<const VirtualMovingHead> head,
                                          std::function<double(double)> base, std::function<double()> now,
                                          double distance_m, Vector3 toward) {
    return [head = std::move(head), base = std::move(base), now = std::move(now), distance_m, toward](double nm) {
        // A distance of 0 or less skips the inverse-square scaling.
        const double r2 = distance_m > 0 ? distance_m * distance_m : 1.0;
        // now() is read on every call, so the intensity follows the head while it settles.
        return base(nm) * head->relative_intensity(now(), toward) / r2;
    };
}

}  // namespace q58::emulator
