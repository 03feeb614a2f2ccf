/*
 * Holds the 513-byte DMX frame behind one mutex. Writes go through set, reset or assign, and none
 * of them can make slot 0 (the start code) nonzero, so a frame from copy always starts with 0.
 */
#include "sequencer/dmx_frame.hpp"

namespace q58::sequencer {

bool DmxFrame::set(int slot, int value) {
    if (slot < 1 || slot > kDmxSlots || value < 0 || value > 255) return false;
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(value);
    return true;
}

int DmxFrame::get(int slot) const {
    // Unlike set, slot 0 is readable here; it always reads 0.
    if (slot < 0 || slot > kDmxSlots) return 0;
    std::lock_guard lock(mutex_);
    return slots_[static_cast<std::size_t>(slot)];
}

void DmxFrame::reset() {
    std::lock_guard lock(mutex_);
    slots_.fill(0);
}

void DmxFrame::assign(const DmxFrameBytes& bytes) {
    std::lock_guard lock(mutex_);
    slots_ = bytes;
    slots_[0] = 0;
}

DmxFrameBytes DmxFrame::copy() const {
    std::lock_guard lock(mutex_);
    return slots_;
}

}  // namespace q58::sequencer
