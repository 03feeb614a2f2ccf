#pragma once
// Command lines of the goniometer's motion controller: one ASCII command per LF-terminated
// line, numbers written as the caller gave them.
#include <cstdint>
#include <string>
#include <string_view>

namespace q58::goniometer {

// A number as a command carries it: an integer stays plain digits ("12", "-90"), a real is
// written in its shortest form with a decimal point ("1.0", "0.25", "-4.1").
struct CommandNumber {
    double value = 0.0;
    bool integer = false;

    CommandNumber(int v) : value(v), integer(true) {}  // NOLINT(google-explicit-constructor)
    CommandNumber(std::int64_t v) : value(static_cast<double>(v)), integer(true) {}  // NOLINT
    CommandNumber(double v) : value(v), integer(false) {}  // NOLINT(google-explicit-constructor)
};

std::string number_text(CommandNumber n);

// The first blank-separated word of a command line ("M" of "M 2.5"); empty for a blank line.
std::string_view command_word(std::string_view command);

}  // namespace q58::goniometer
