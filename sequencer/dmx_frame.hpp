#pragma once
// The DMX512 frame shared by the GUI thread, which writes slots, and the sender thread, which
// copies the whole frame once per frame period. One mutex, held only for a slot write, a
// reset or the copy.
#include <mutex>

#include "sequencer/dmx_channel_map.hpp"

namespace q58::sequencer {

class DmxFrame {
public:
    // Writes slot 1..512 with 0..255; anything else (the start code, a value out of a byte's
    // range) is refused and returns false.
    bool set(int slot, int value);
    // Slot 0..512; 0 for a slot outside the frame.
    int get(int slot) const;
    // All 513 slots back to 0.
    void reset();
    // Replaces the whole frame at once; the start code stays 0.
    void assign(const DmxFrameBytes& bytes);
    DmxFrameBytes copy() const;

private:
    mutable std::mutex mutex_;
    DmxFrameBytes slots_{};
};

}  // namespace q58::sequencer
