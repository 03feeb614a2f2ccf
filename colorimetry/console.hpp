#pragma once
// The engine's console: diagnostics and refusals are written as single lines. By default they
// become DEBUG records of the process log (the program's log files keep them, the terminal
// stays quiet); a host or a test may route them elsewhere or silence them.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundations/formats/number_text.hpp"

namespace q58::colorimetry {

using ConsoleSink = void (*)(std::string_view line);

// Sets where console lines go; nullptr silences them (nothing is formatted then).
void set_console_sink(ConsoleSink sink);
ConsoleSink console_sink();
// The default sink: the line as a DEBUG record of the process log.
void log_console_sink(std::string_view line);
// The line and a newline on standard output, written in one piece.
void stdout_console_sink(std::string_view line);
// False when a line would be dropped anyway (no sink, or the log sink while the log drops DEBUG
// records), so it is not even formatted.
bool console_wanted();

namespace detail {
inline void append(std::string& out, std::string_view s) { out += s; }
inline void append(std::string& out, const char* s) { out += s; }
inline void append(std::string& out, const std::string& s) { out += s; }
inline void append(std::string& out, char c) { out += c; }
inline void append(std::string& out, double v) { out += foundations::repr(v); }
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, char> &&
         !std::is_same_v<T, bool>) inline void append(std::string& out, T v) {
    out += foundations::repr(static_cast<std::int64_t>(v));
}
}  // namespace detail

// Writes one line made of the pieces joined without separators; doubles in their shortest
// round-trip form, integers as integers.
template <class... Parts>
void say(const Parts&... parts) {
    if (!console_wanted()) return;
    const ConsoleSink sink = console_sink();
    if (sink == nullptr) return;
    std::string line;
    (detail::append(line, parts), ...);
    sink(line);
}

}  // namespace q58::colorimetry
