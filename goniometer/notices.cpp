/*
 * A mutex-guarded, bounded queue: the communication thread posts notices one by one, and the GUI
 * thread takes them all at once.
 */
#include "goniometer/notices.hpp"

namespace q58::goniometer {

bool NoticeOutbox::post(Notice n) {
    std::lock_guard lock(m_);
    const bool was_empty = box_.empty();
    if (box_.size() >= capacity_) {
        ++dropped_;
        return false;
    }
    // The drop count is reported just before the next notice that fits, where the gap was; this
    // note can leave the box one past capacity.
    if (dropped_ > 0) {
        box_.push_back(
            Notice::log("[GONIO-LOG] " + std::to_string(dropped_) +
                        " controller messages dropped: the controller sent faster than they could be shown"));
        dropped_ = 0;
    }
    box_.push_back(std::move(n));
    // True only for the first notice after a take, so the poster wakes the reader once.
    return was_empty;
}

std::vector<Notice> NoticeOutbox::take() {
    std::lock_guard lock(m_);
    std::vector<Notice> out(std::make_move_iterator(box_.begin()), std::make_move_iterator(box_.end()));
    box_.clear();
    return out;
}

std::size_t NoticeOutbox::size() const {
    std::lock_guard lock(m_);
    return box_.size();
}

}  // namespace q58::goniometer
