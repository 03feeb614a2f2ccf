#pragma once
// A virtual laboratory for moving heads: the DMX adapter emulator carries a virtual moving head
// whose beam falls on the spectrometer's detector, all on one injectable clock. The head turns
// to what the driver's frames say; the detector, fixed at the distance R straight ahead of the
// head's yoke, sees the illuminance Y = I / R², with I the beam's intensity toward it. By
// default the detector lies where the head's mechanical PAN is −180° and TILT −90°, as a
// calibration needs it: from there PAN has a full turn of travel ahead, and a turn of PAN by
// 180° with TILT by 180° lands the beam on the detector again within a TILT travel of 226°.
//
// The standard head, simulated_head(), is a lab's awkward but ordinary unit: its true travel is
// 536° PAN and 226° TILT while its GDTF file says 540° and 228°, it settles as a first-order lag
// with τ = 0.12 s, its beam is a Gaussian of 20° FWHM and the beam's axis sits +1.3° PAN and
// −0.7° TILT off the mechanical zero. head_lab_gdtf() describes it as the GDTF file does ("MH 5").
//
// Time: the adapter stamps each frame with the lab clock when the frame arrives, and the head
// moves from that moment. On a virtual clock call wait_for_head() after writing the frame and
// before advancing the clock, so that the move starts at the virtual moment of the write.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dmx_adapter_emulator.hpp"
#include "virtual_instrument.hpp"
#include "virtual_moving_head.hpp"

namespace q58::virtual_lab {

// The standard simulated head (see above); the frame slots are those of head_lab_gdtf().
emulator::MovingHeadModel simulated_head();

// The GDTF description.xml of the simulated head: fixture "MH 5", mode "Standard 6ch" with a
// 16-bit PAN (−270..270, default 32768) at offsets 1,2, a 16-bit TILT (−114..114, default
// 32768) at 3,4, a dimmer at 5 and a one-byte "Pan/Tilt Speed" at 6.
std::string head_lab_gdtf();

// Writes the simulated head's GDTF file (a zip holding head_lab_gdtf() as description.xml) to
// `file`, replacing what is there; throws std::runtime_error naming the file when it cannot.
void write_head_lab_gdtf(const std::filesystem::path& file);

struct HeadLabOptions {
    emulator::MovingHeadModel head = simulated_head();
    double peak_cd = 1000.0;    // intensity on the beam's axis
    double distance_m = 2.5;    // detector distance R
    double cct = 3000.0;        // colour of the beam (black body), K
    // Where the detector lies, as the head's mechanical PAN and TILT that would face it.
    double detector_pan_deg = -180.0;
    double detector_tilt_deg = -90.0;
    // Frames the adapter keeps for inspection (0: all, as tests read them; a long-running lab keeps few).
    std::size_t keep_frames = 0;
};

// What the lab knows of one exposure: its span on the lab clock, the head's mechanical PAN and
// TILT at its start and end (degrees), and the mean illuminance that reached the detector, lx.
struct HeadExposure {
    double from_s = 0, to_s = 0;
    double pan_from = 0, pan_to = 0, tilt_from = 0, tilt_to = 0;
    double illuminance = 0;
};

class HeadLab {
public:
    // `seconds`: the lab clock; it also stamps the adapter's frames.
    explicit HeadLab(std::function<double()> seconds, HeadLabOptions options = {});

    emulator::DmxAdapterEmulator& adapter() { return *adapter_; }
    // A port list naming the adapter, for the driver's DmxDriverOptions::ports.
    std::shared_ptr<emulator::FakeDmxPortEnumerator> ports() const { return ports_; }
    emulator::VirtualMovingHead& head() { return *adapter_->head(); }
    const HeadLabOptions& options() const { return options_; }

    // The head's lamp goes out (no light reaches the detector) or comes back.
    void set_lamp(bool on) { lamp_on_ = on; }
    bool lamp() const { return lamp_on_.load(); }

    // The beam's intensity toward the detector now, cd.
    double intensity() const;
    // Illuminance at the detector now, lx; at time t (s on the lab clock, the head's moves
    // known so far).
    double illuminance() const;
    double illuminance_at(double t) const;
    // A source for the spectrometer emulator: the spectral irradiance of a black body at the
    // lab's CCT giving the illuminance of the moment it is sampled (see virtual_lab.hpp).
    emulator::SourceSpectrum source() const;

    // An exposure over [from_s, to_s] of the lab clock: the mean of the illuminance at five
    // moments spread evenly over it, recorded with the head's pose.
    HeadExposure expose(double from_s, double to_s);
    std::vector<HeadExposure> exposures() const;

    // Waits (real time, up to `timeout_s`) until the head has taken these 16-bit PAN and TILT
    // values from the line; false on time-out.
    bool wait_for_head(int pan_value, int tilt_value, double timeout_s = 10.0) const;

    // The 16-bit values (unrounded) that point the beam's axis at the detector: where a
    // calibration should find the centre of the spot.
    struct AxisValues {
        double pan = 0;
        double tilt = 0;
    };
    AxisValues spot_centre() const;
    // The 16-bit value of an axis angle for a travel.
    static double axis_value_for(double angle_deg, double travel_deg);
    // The detector's direction (head coordinates, see virtual_moving_head.hpp).
    emulator::Vector3 detector() const;

private:
    HeadLabOptions options_;
    std::function<double()> seconds_;
    std::shared_ptr<emulator::DmxAdapterEmulator> adapter_;
    std::shared_ptr<emulator::FakeDmxPortEnumerator> ports_;
    mutable std::mutex record_mutex_;
    std::vector<HeadExposure> record_;
    std::atomic<bool> lamp_on_{true};
};

}  // namespace q58::virtual_lab
