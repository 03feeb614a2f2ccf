#pragma once
// Where a moving head sits in the DMX512 frame: built from a GDTF mode and a start address.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sequencer/gdtf_reader.hpp"

namespace q58::sequencer {

inline constexpr int kDmxSlots = 512;       // DMX channels 1..512
inline constexpr int kDmxFrameBytes = 513;  // start code + slots
inline constexpr int kDmxStartMax = 500;
// Slot number of a fine byte the axis does not have (slot 0 is the start code, never written).
inline constexpr int kNoSlot = 0;

using DmxFrameBytes = std::array<std::uint8_t, kDmxFrameBytes>;

struct DmxChannelMap {
    int dmx_start = 1;  // address of the head's first channel, 1..500
    int nr_mode = 1;    // 1-based index into the file's modes
    // Frame slots of the PAN and TILT coarse and fine bytes; a one-byte axis has kNoSlot as
    // its fine slot.
    int nr_pan1 = 1, nr_pan2 = 2;
    int nr_tilt1 = 3, nr_tilt2 = 4;
    // Travel in degrees from the file; -1 after a reading that found none.
    double zakres_Pan = 0, zakres_Tilt = 0;
    // Default (home) values of the four slots above.
    int start_pan1 = 0, start_pan2 = 0, start_tilt1 = 0, start_tilt2 = 0;
    // One channel name per slot of the mode from dmx_start (empty for a slot no channel uses);
    // slots beyond 512 are left out.
    std::vector<std::string> csv_kanaly;
    std::vector<std::string> csv_modes;
    std::string head_name;
    // Head rows of the run's CSV file: {"Nazwa glowy", name}, {"MODE numer: ", mode}, {"   "}.
    std::vector<std::vector<std::string>> csv_glowa;
    // Coarse PAN start values from which the head still has 370° and 360° of travel left.
    int pan_kalmin = 0, pan_kalmax = 0;
};

// The map of `fixture` for map.dmx_start and map.nr_mode (mode 1 when nr_mode is not one of
// the file's), and the frame holding every channel's default; slot fields that the mode does
// not set keep their values from `map`.
//
// Defaults go to the slots their offsets name, most significant byte first, clamped to what
// the channel's bytes can hold. PAN and TILT are the channels whose first function's name
// holds "Pan" / "Tilt" without a "/" and whose travel |from| + |to| exceeds 100°; the last such
// channel wins.
struct ChannelMapResult {
    DmxChannelMap map;
    DmxFrameBytes frame{};
};
ChannelMapResult build_channel_map(const GdtfFixture& fixture, DmxChannelMap map);

// A travel as the head information shows it: "540.0" for a travel from the file, "-1" or "0"
// for none.
std::string travel_text(double travel);

}  // namespace q58::sequencer
