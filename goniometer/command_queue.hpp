#pragma once
// The driver's queue of command lines: filled by any thread, drained by the communication
// thread alone, and purged of repeated position and speed queries that pile up while the
// controller answers more slowly than the window asks.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace q58::goniometer {

class CommandQueue {
public:
    void push(std::string command);
    std::optional<std::string> pop();
    bool empty() const;
    std::size_t size() const;
    std::vector<std::string> snapshot() const;

    // Keeps the first of equal queries ("P1", "P10", "P2", "P20", "P3", "P30", "getSpeed1..3",
    // "PE" by their first word); every other command stays, all in their order. Holds the lock
    // throughout, so nothing queued meanwhile is lost.
    void purge_selected_duplicates();
    // Drops the commands that move an axis (relative moves, live moves, homing, moves to a
    // custom zero); queries and settings stay, in their order.
    void drop_motion();

private:
    mutable std::mutex m_;
    std::deque<std::string> q_;
};

// The purge as a function of a list, oldest first.
std::vector<std::string> purge_selected_duplicates(const std::vector<std::string>& commands);

}  // namespace q58::goniometer
