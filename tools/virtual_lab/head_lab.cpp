/*
 * Builds the standard simulated moving head, its GDTF description and the zip file that carries
 * it, and wraps a DMX adapter emulator whose virtual head lights a fixed detector. HeadLab hands
 * its injected clock to the adapter, so frame stamps and illuminance queries share one time base.
 * Light queries ask the adapter's head for its relative intensity toward the detector at a given
 * time, then scale it by the peak and by the inverse square of the distance. expose() averages
 * such samples over a span and appends the result to a mutex-guarded record, which exposures()
 * copies out. spot_centre() and axis_value_for() turn the detector's angles into the 16-bit values
 * a calibration should find.
 */
#include "head_lab.hpp"

#include <zip.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>

#include "black_body.hpp"

namespace q58::virtual_lab {

namespace {

// Builds one DMXChannel element with a single logical channel and channel function on the "Yoke"
// geometry, splicing the arguments in as given. For example, channel("5", "Dimmer", "Dimmer", 0,
// 1, "255/1") gives Offset="5", PhysicalFrom="0" and PhysicalTo="1".
std::string channel(const std::string& offsets, const std::string& name, const std::string& attribute, int from,
                    int to, const std::string& fn_default) {
    return "<DMXChannel DMXBreak=\"1\" Offset=\"" + offsets + "\" Geometry=\"Yoke\"><LogicalChannel Attribute=\"" +
           attribute + "\"><ChannelFunction Name=\"" + name + "\" Attribute=\"" + attribute + "\" PhysicalFrom=\"" +
           std::to_string(from) + "\" PhysicalTo=\"" + std::to_string(to) + "\" Default=\"" + fn_default +
           "\"/></LogicalChannel></DMXChannel>\n";
}

}  // namespace

// Slots 1–4 match the offsets "1,2" and "3,4" that head_lab_gdtf() gives PAN and TILT, so a driver
// loading that file writes the same slots the emulated head reads.
emulator::MovingHeadModel simulated_head() {
    emulator::MovingHeadModel m;
    m.pan_coarse = 1;
    m.pan_fine = 2;
    m.tilt_coarse = 3;
    m.tilt_fine = 4;
    m.pan_travel_deg = 536.0;
    m.tilt_travel_deg = 226.0;
    m.settle_tau_s = 0.12;
    m.beam_offset_pan_deg = 1.3;
    m.beam_offset_tilt_deg = -0.7;
    m.beam_fwhm_deg = 20.0;
    return m;
}

std::string head_lab_gdtf() {
    // The leading adjacent literals merge into one char array, and adding the std::string from
    // channel() makes the rest a std::string concatenation; the first channel() call must
    // therefore stay right after them.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.1\">\n"
           "<FixtureType Name=\"MH 5\" ShortName=\"MH5\">\n<DMXModes>\n"
           "<DMXMode Name=\"Standard 6ch\" Geometry=\"Base\"><DMXChannels>\n" +
           channel("1,2", "Pan", "Pan", -270, 270, "32768/2") + channel("3,4", "Tilt", "Tilt", -114, 114, "32768/2") +
           channel("5", "Dimmer", "Dimmer", 0, 1, "255/1") +
           channel("6", "Pan/Tilt Speed", "PanTiltSpeed", -540, 540, "0/1") +
           "</DMXChannels></DMXMode>\n</DMXModes>\n</FixtureType>\n</GDTF>\n";
}

// ZIP_TRUNCATE empties an existing archive, so the file ends up holding only description.xml.
void write_head_lab_gdtf(const std::filesystem::path& file) {
    // Returns the exception instead of throwing it, so each path can first read libzip's message
    // and release the archive.
    const auto fail = [&](const std::string& why) {
        return std::runtime_error("cannot write the GDTF file " + file.string() + ": " + why);
    };
    int err = 0;
    // When the open fails there is no archive to ask for a message, only the code in err, which
    // zip_error_t turns into text.
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw fail(why);
    }
    // libzip reads the text when the archive is closed, before this returns.
    const std::string description = head_lab_gdtf();
    // The final 0 tells libzip not to free the buffer; it stays owned by description, which lives
    // until the function returns.
    zip_source_t* src = zip_source_buffer(z, description.data(), description.size(), 0);
    if (!src || zip_file_add(z, "description.xml", src, ZIP_FL_OVERWRITE) < 0) {
        // If zip_file_add fails, the source is still the caller's to free; when it succeeds, the
        // archive owns it.
        if (src) zip_source_free(src);
        // The message is read before zip_discard, because zip_discard frees z.
        const std::string why = zip_strerror(z);
        zip_discard(z);
        throw fail(why);
    }
    // zip_close writes the file; when it fails, z stays open, so it is discarded after its error
    // is read.
    if (zip_close(z) != 0) {
        const std::string why = zip_strerror(z);
        zip_discard(z);
        throw fail(why);
    }
}

// The adapter receives the same clock as the lab, and ports_ lists this adapter alone.
HeadLab::HeadLab(std::function<double()> seconds, HeadLabOptions options)
    : options_(options), seconds_(std::move(seconds)) {
    emulator::DmxAdapterConfig config;
    config.clock = seconds_;
    config.head = options_.head;
    config.keep_frames = options_.keep_frames;
    adapter_ = std::make_shared<emulator::DmxAdapterEmulator>(config);
    ports_ = std::make_shared<emulator::FakeDmxPortEnumerator>();
    ports_->add(adapter_);
}

emulator::Vector3 HeadLab::detector() const {
    return emulator::VirtualMovingHead::direction(options_.detector_pan_deg, options_.detector_tilt_deg);
}

double HeadLab::intensity() const {
    if (!lamp_on_) return 0.0;
    // This is peak_cd times the head's relative intensity toward detector() at the current clock
    // time, and 0 while the lamp is off.
    return options_.peak_cd * adapter_->head()->relative_intensity(seconds_(), detector());
}

double HeadLab::illuminance() const { return illuminance_at(seconds_()); }

double HeadLab::illuminance_at(double t) const {
    if (!lamp_on_) return 0.0;
    const double r = options_.distance_m;
    // Inverse square: with 1000 cd, a relative intensity of 1 and R = 2.5 m, the result is 1000 /
    // 6.25 = 160 lx. When R ≤ 0 the divisor is 1.
    return options_.peak_cd * adapter_->head()->relative_intensity(t, detector()) / (r > 0 ? r * r : 1.0);
}

emulator::SourceSpectrum HeadLab::source() const {
    // The lambda captures this, so the lab must outlive whatever holds the source. Each sample
    // calls illuminance() at the moment it is taken.
    return [this](double nm) { return black_body_irradiance(nm, options_.cct, illuminance()); };
}

HeadExposure HeadLab::expose(double from_s, double to_s) {
    HeadExposure e;
    e.from_s = from_s;
    e.to_s = to_s;
    const auto& head = *adapter_->head();
    const auto first = head.pose_at(from_s), last = head.pose_at(to_s);
    e.pan_from = first.pan_deg;
    e.tilt_from = first.tilt_deg;
    e.pan_to = last.pan_deg;
    e.tilt_to = last.tilt_deg;
    // Five samples at fractions 0, ¼, ½, ¾ and 1 of the span, each weighted 1/5. For 0..1 s they
    // fall at 0, 0.25, 0.5, 0.75 and 1 s.
    for (int k = 0; k <= 4; ++k) e.illuminance += illuminance_at(from_s + (to_s - from_s) * k / 4) / 5;
    // Only the append is locked; the poses and illuminance are computed before the lock is taken.
    std::lock_guard lock(record_mutex_);
    record_.push_back(e);
    return e;
}

std::vector<HeadExposure> HeadLab::exposures() const {
    std::lock_guard lock(record_mutex_);
    return record_;
}

bool HeadLab::wait_for_head(int pan_value, int tilt_value, double timeout_s) const {
    // The deadline is kept on steady_clock, not the lab clock, so a virtual clock that stands
    // still cannot stall the wait forever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    const auto& head = *adapter_->head();
    // Exact match on the head's last taken 16-bit values, polled every 2 ms.
    while (head.pan_value() != pan_value || head.tilt_value() != tilt_value) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// 32768 stands for 0°, and the whole travel spans 65536. For PAN −181.3° over 536°: 32768 −
// 181.3·65536/536 ≈ 10600.7. The result is neither rounded nor clamped.
double HeadLab::axis_value_for(double angle_deg, double travel_deg) { return 32768.0 + angle_deg * 65536.0 / travel_deg; }

HeadLab::AxisValues HeadLab::spot_centre() const {
    // Uses the model's true travel from options_.head, not the travel written in the GDTF file.
    const auto& m = options_.head;
    // The beam points along the head's direction turned by the offsets: it meets the detector
    // when the head stands at the detector's angles minus the offsets.
    return {axis_value_for(options_.detector_pan_deg - m.beam_offset_pan_deg, m.pan_travel_deg),
            axis_value_for(options_.detector_tilt_deg - m.beam_offset_tilt_deg, m.tilt_travel_deg)};
}

}  // namespace q58::virtual_lab
