#pragma once
// What the driver's communication thread has to say to its window: status texts (a text and
// a colour name) and goniometer log lines, handed over in the order they arose.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace q58::goniometer {

struct Notice {
    enum class Kind { status, log };
    Kind kind = Kind::log;
    std::string text;
    std::string colour;  // status texts: "white", "orange", "red", "darkgreen"

    static Notice status(std::string text, std::string colour) {
        return {Kind::status, std::move(text), std::move(colour)};
    }
    static Notice log(std::string text) { return {Kind::log, std::move(text), {}}; }
    bool operator==(const Notice&) const = default;
};

// Notices waiting for the GUI thread. Bounded: a controller that floods the link cannot make
// the window's queue grow without end; what does not fit is counted and reported once there
// is room again.
class NoticeOutbox {
public:
    explicit NoticeOutbox(std::size_t capacity = 2000) : capacity_(capacity) {}

    // Returns true when the box was empty before, i.e. the reader must be woken.
    bool post(Notice n);
    std::vector<Notice> take();
    std::size_t size() const;

private:
    mutable std::mutex m_;
    std::deque<Notice> box_;
    std::size_t capacity_;
    std::size_t dropped_ = 0;
};

}  // namespace q58::goniometer
