#pragma once
// A virtual moving head on a DMX512 line: PAN and TILT follow their 16-bit values over the
// head's true travel (which may differ from what its GDTF file claims) with a first-order
// settle, and its beam, a Gaussian of a given width, points where the head points.
//
// Angles: an axis value v (coarse·256 + fine) stands for (v − 32768) · travel / 65536 degrees.
// The beam of a head at PAN α and TILT A points along (sin α, cos α · sin A, cos α · cos A);
// (0, 0, 1) is the direction of PAN 0, TILT 0.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace q58::emulator {

struct MovingHeadModel {
    // Frame slots (1..512) of the axes' coarse and fine bytes; 0: the axis has no fine byte.
    int pan_coarse = 1, pan_fine = 2, tilt_coarse = 3, tilt_fine = 4;
    double pan_travel_deg = 540.0;
    double tilt_travel_deg = 228.0;
    double settle_tau_s = 0.12;  // time constant of the first-order settle; 0: at once
    // Where the beam's axis lies relative to the head's mechanical zero.
    double beam_offset_pan_deg = 0.0;
    double beam_offset_tilt_deg = 0.0;
    double beam_fwhm_deg = 20.0;
    // An asymmetric beam: its width at half its peak on each side of its axis, as seen from the
    // head (the +PAN side is the one the beam turns toward as PAN grows, likewise +TILT). Across
    // the axis the beam falls as exp(−4 ln 2 · (θp² / Wp² + θt² / Wt²)), θp and θt the off-axis
    // angle's parts along PAN and TILT and W the width of the side they lie on. 0: beam_fwhm_deg.
    double beam_fwhm_pan_plus_deg = 0.0;
    double beam_fwhm_pan_minus_deg = 0.0;
    double beam_fwhm_tilt_plus_deg = 0.0;
    double beam_fwhm_tilt_minus_deg = 0.0;
};

using Vector3 = std::array<double, 3>;

class VirtualMovingHead {
public:
    explicit VirtualMovingHead(MovingHeadModel model = {});

    const MovingHeadModel& model() const { return model_; }

    // Takes the axes' new values from a frame's slots (start code first) received at time t
    // (seconds). A frame too short for a slot leaves that axis alone.
    void apply_frame(const std::vector<std::uint8_t>& slot_bytes, double t);
    // Sets the axes' values directly at time t.
    void set_axis_values(int pan_value, int tilt_value, double t);

    struct Pose {
        double pan_deg = 0;
        double tilt_deg = 0;
    };
    // Where the head is at time t (mechanically, without the beam offset).
    Pose pose_at(double t) const;
    // Where the head is going.
    Pose target() const;
    int pan_value() const;
    int tilt_value() const;

    // The beam's axis at time t.
    Vector3 beam_vector(double t) const;
    // Angle in degrees between the beam's axis at time t and `toward`.
    double off_axis_deg(double t, const Vector3& toward = {0, 0, 1}) const;
    // The beam's intensity toward `toward` relative to its peak: exp(−4 ln 2 · θ² / FWHM²), or
    // that of the asymmetric beam (see MovingHeadModel).
    double relative_intensity(double t, const Vector3& toward = {0, 0, 1}) const;

    static double axis_angle(int value, double travel_deg);
    static Vector3 direction(double pan_deg, double tilt_deg);

private:
    struct Axis {
        double from = 0;    // angle when the last move began
        double target = 0;  // angle being approached
        double since = 0;   // time the last move began
        int value = 32768;
        double at(double t, double tau) const;
    };
    void move(Axis& axis, int value, double travel, double t);

    MovingHeadModel model_;
    mutable std::mutex mutex_;
    Axis pan_, tilt_;
};

// A light source that follows the head's beam: base(nm) · relative intensity toward the
// detector at the time `now()` gives, divided by the squared distance in metres. A virtual lab
// hands it to the spectrometer emulator as its source.
std::function<double(double)> follow_beam(std::shared_ptr<const VirtualMovingHead> head,
                                          std::function<double(double)> base, std::function<double()> now,
                                          double distance_m, Vector3 toward = {0, 0, 1});

}  // namespace q58::emulator
