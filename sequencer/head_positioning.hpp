#pragma once
// Aiming a moving head: PAN and TILT are 16-bit axis values (coarse byte x 256 + fine byte) in
// the head's frame slots. The runs turn the head only through this class, by angles relative to
// a recorded start position or towards a direction (C, gamma) of the head's photometric system.
// A move is written whole or not at all: no byte outside 0..255 ever reaches the frame.
//
// GUI thread only (inside the tick); each slot write takes the frame's lock, so the sender may
// put a half-written move on the line once, which its next frame corrects. Nothing here waits
// for the head to arrive.
#include <functional>
#include <optional>

#include "sequencer/dmx_channel_map.hpp"
#include "sequencer/dmx_frame.hpp"

namespace q58::sequencer {

enum class HeadAxis { Pan, Tilt };

inline constexpr int kAxisValueMax = 65535;

// Steps of the 16-bit axis value per degree for a travel of `range` degrees; nullopt for a
// travel that is not above 1 degree.
std::optional<double> axis_scale(double range);

// start + angle x scale rounded to the nearest whole step, exact halves to the even one;
// nullopt when the result is not a finite number.
std::optional<long long> axis_value(int start, double angle, double scale);

struct AxisBytes {
    long long coarse = 0;
    long long fine = 0;
    bool admitted() const { return coarse >= 0 && coarse <= 255 && fine >= 0 && fine <= 255; }
};
// Coarse = v / 256 rounded down, fine = the rest (always 0..255).
AxisBytes split_axis_value(long long v);

// PAN angle alpha and TILT angle A (degrees) that turn the start direction to (C, gamma).
struct PanTiltAngles {
    double pan = 0;   // alpha
    double tilt = 0;  // A
};
PanTiltAngles direction_to_pan_tilt(double c, double gamma);

class HeadPositioner {
public:
    HeadPositioner(DmxFrame& frame, DmxChannelMap& map) : frame_(frame), map_(map) {}

    // Called after every write into the frame (the channel entries show the bytes being sent).
    std::function<void()> after_write;

    // The frame's current PAN and TILT bytes become the start position.
    void take_start_position();
    // The axis turned by `angle` degrees from its start value at `scale` steps per degree.
    // Returns whether it wrote; the other axis is untouched.
    bool move_head_axis(HeadAxis axis, double angle, double scale);
    // The axis turned by `angle` degrees from the 16-bit `base` instead of its start value (a
    // scan counted from a point of its own). Returns whether it wrote.
    bool move_axis_from(HeadAxis axis, int base, double angle, double scale);

    struct DirectionMove {
        bool moved = false;
        double tilt_angle = 0;  // A, recorded per point by the measurement
    };
    // Both axes towards (C, gamma): all four bytes, or none when any is out of range.
    DirectionMove move_head_to_direction(double c, double gamma, double pan_scale, double tilt_scale);
    // The four start bytes back into their slots, as recorded.
    void return_head_to_start();

    // start_pan1 x 256 + start_pan2 and the same for TILT.
    int start_poziom() const;
    int start_pion() const;

private:
    std::optional<AxisBytes> bytes_for(HeadAxis axis, double angle, double scale) const;
    void write_axis(HeadAxis axis, const AxisBytes& b);
    void written();

    DmxFrame& frame_;
    DmxChannelMap& map_;
};

}  // namespace q58::sequencer
