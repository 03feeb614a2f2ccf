/*
 * Swaps the engine's console sink for a static function that appends every line to one
 * process-wide vector, and restores the earlier sink when the object is destroyed. The constructor
 * empties that vector first, so each capture starts clean. contains and count compare whole lines
 * exactly, never substrings.
 */
#pragma once
// Captures the colour engine's console lines for the duration of a test.
#include <string>
#include <string_view>
#include <vector>

#include "colorimetry/console.hpp"

namespace q58::colorimetry::test {

class ConsoleCapture {
public:
    // The vector is cleared before the sink is installed, so lines from earlier tests never count
    // toward this one.
    ConsoleCapture() {
        lines().clear();
        previous_ = console_sink();
        set_console_sink(&ConsoleCapture::sink);
    }
    ~ConsoleCapture() { set_console_sink(previous_); }
    // Copying is deleted so that only one object restores the saved sink.
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
    bool contains(std::string_view line) const {
        for (const auto& l : lines())
            if (l == line) return true;
        return false;
    }
    std::size_t count(std::string_view line) const {
        std::size_t n = 0;
        for (const auto& l : lines()) n += l == line;
        return n;
    }

private:
    // A static function carries no instance, so nested or successive captures all write into the
    // same static vector.
    static void sink(std::string_view line) { lines().emplace_back(line); }
    ConsoleSink previous_;
};

}  // namespace q58::colorimetry::test
