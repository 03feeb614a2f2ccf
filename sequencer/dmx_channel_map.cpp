/*
 * Builds a head's channel map and its default DMX frame from a GDTF mode. A first pass over the
 * mode's channels finds the footprint. A second pass writes each channel's default bytes, records
 * a channel name per slot and picks the PAN and TILT slots. The PAN calibration values and the
 * home values of the four axis slots are then derived from the finished frame.
 */
#include "sequencer/dmx_channel_map.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/formats/number_text.hpp"

namespace q58::sequencer {

namespace {

struct Axis {
    const char* word;
    // Pointers to members let one loop fill either the Pan or the Tilt fields of a map.
    double DmxChannelMap::*travel;
    int DmxChannelMap::*coarse;
    int DmxChannelMap::*fine;
};

constexpr Axis kAxes[] = {
    {"Pan", &DmxChannelMap::zakres_Pan, &DmxChannelMap::nr_pan1, &DmxChannelMap::nr_pan2},
    {"Tilt", &DmxChannelMap::zakres_Tilt, &DmxChannelMap::nr_tilt1, &DmxChannelMap::nr_tilt2},
};

int slot_value(const DmxFrameBytes& frame, int slot) {
    // Slot 0 (kNoSlot) and out-of-range slots read as 0, so a one-byte axis gets a fine home value
    // of 0.
    return slot >= 1 && slot <= kDmxSlots ? frame[static_cast<std::size_t>(slot)] : 0;
}

}  // namespace

ChannelMapResult build_channel_map(const GdtfFixture& fixture, DmxChannelMap map) {
    ChannelMapResult out;
    // Reset to -1 so that a mode without a PAN or TILT channel reports none instead of keeping the
    // caller's travel.
    map.zakres_Pan = -1;
    map.zakres_Tilt = -1;
    map.csv_glowa.clear();
    map.csv_modes.clear();
    map.csv_kanaly.clear();
    const int modes = static_cast<int>(fixture.modes.size());
    const GdtfMode& mode = fixture.modes.at(map.nr_mode >= 1 && map.nr_mode <= modes ? map.nr_mode - 1 : 0);
    map.head_name = fixture.name;
    map.csv_glowa = {{"Nazwa glowy", fixture.name}, {"MODE numer: ", mode.name}, {"   "}};
    for (const GdtfMode& m : fixture.modes) map.csv_modes.push_back(m.name);

    int footprint = 0;
    for (const GdtfChannel& ch : mode.channels) {
        for (const int o : ch.offsets) footprint = std::max(footprint, o);
    }
    // Slots past 512 are not listed: a footprint of 20 at dmx_start 500 gives 512 - 500 + 1 = 13
    // names.
    const int listed = std::clamp(kDmxSlots - map.dmx_start + 1, 0, footprint);
    map.csv_kanaly.assign(static_cast<std::size_t>(listed), std::string());

    for (const GdtfChannel& ch : mode.channels) {
        const std::string fn_name = ch.function ? ch.function->name : std::string();
        if (ch.function && !ch.offsets.empty() && fn_name.find('/') == std::string::npos) {
            const double travel = std::fabs(ch.function->physical_from) + std::fabs(ch.function->physical_to);
            for (const Axis& axis : kAxes) {
                if (fn_name.find(axis.word) == std::string::npos || !(travel > 100)) continue;
                map.*axis.travel = travel;
                map.*axis.coarse = ch.offsets[0] + map.dmx_start - 1;
                // A one-byte axis has no fine slot; a longer one is steered by its top two bytes.
                map.*axis.fine = ch.offsets.size() >= 2 ? ch.offsets[1] + map.dmx_start - 1 : kNoSlot;
            }
        }
        const int n = static_cast<int>(ch.offsets.size());
        if (n == 0) continue;
        std::int64_t v = std::max(ch.function && ch.function->default_value ? *ch.function->default_value : 0,
                                  ch.default_value.value_or(0));
        // The default is clamped to what n bytes can hold. A two-byte channel with default 40000
        // (0x9C40) writes 156 to its first slot and 64 to its second.
        const std::int64_t top = n >= 8 ? INT64_MAX : (std::int64_t{1} << (8 * n)) - 1;
        v = std::clamp<std::int64_t>(v, 0, top);
        for (int k = 0; k < n; ++k) {
            const int slot = map.dmx_start + ch.offsets[static_cast<std::size_t>(k)] - 1;
            if (slot < 1 || slot > kDmxSlots) continue;
            const int shift = 8 * (n - 1 - k);
            out.frame[static_cast<std::size_t>(slot)] =
                shift >= 64 ? 0 : static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) >> shift) & 0xFF);
            map.csv_kanaly[static_cast<std::size_t>(slot - map.dmx_start)] = ch.name;
        }
    }

    if (map.zakres_Pan > 1) {
        // For 540° of travel, 256 × (1 − 370 / 540) ≈ 80.6 gives 80, and 256 × (1 − 360 / 540) ≈
        // 85.3 gives 85. With -1, or no travel above 1, the caller's values stay.
        map.pan_kalmin = static_cast<int>(256 * (1 - 370 / map.zakres_Pan));
        map.pan_kalmax = static_cast<int>(256 * (1 - 360 / map.zakres_Pan));
    }
    map.start_pan1 = slot_value(out.frame, map.nr_pan1);
    map.start_pan2 = slot_value(out.frame, map.nr_pan2);
    map.start_tilt1 = slot_value(out.frame, map.nr_tilt1);
    map.start_tilt2 = slot_value(out.frame, map.nr_tilt2);
    out.map = std::move(map);
    return out;
}

std::string travel_text(double travel) {
    // Whole values at or below zero print as integers ("-1", "0"); every other value goes through
    // the floating-point form.
    if (travel <= 0 && travel == std::floor(travel)) return foundations::repr(static_cast<std::int64_t>(travel));
    return foundations::repr(travel);
}

}  // namespace q58::sequencer
