#pragma once
// The number texts that the program's files and displays use. Every writer goes through
// these so a value reads the same wherever it appears.
#include <cstdint>
#include <string>

namespace q58::foundations {

// The text of a value that cannot be formed (a colour of no light, a missing index), wherever
// a value is shown or written.
inline constexpr const char* kNotAvailable = "n/a";

// Shortest text that reads back as the same double, laid out as the program's files
// expect: a decimal point with at least one digit after it for magnitudes from 1e-4 up to
// below 1e16 ("350.0", "0.0001"), otherwise scientific with a signed two-digit exponent
// ("1e-05", "1.5e+16"); "-0.0", "inf", "-inf", "nan".
std::string repr(double x);

// The same text appended to `out` without a text of its own on the way (long lists of numbers).
void append_repr(std::string& out, double x);

// Integer text, for values that are whole numbers by type.
std::string repr(std::int64_t x);

// x rounded to `decimals` places, half to even on the exact binary value (0.125 -> 0.12,
// 0.375 -> 0.38, 2.675 -> 2.67 because 2.675 is stored as 2.67499...). decimals >= 0.
double round_half_even(double x, int decimals);

// Half-to-even rounding to a whole number (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
std::int64_t round_to_int(double x);

// repr of round_half_even(x, decimals): the displayed form of a rounded value ("0.31", "2.0").
std::string rounded_text(double x, int decimals);

// Fixed-point text with exactly `decimals` places, half to even on the exact binary value.
std::string fixed_text(double x, int decimals);

// A number as written into the program's CSV files: the repr with a decimal comma.
std::string csv_number(double x);

// A number text with every "." as the decimal comma of the CSV files ("C22.5" -> "C22,5").
std::string decimal_comma(std::string text);

// Hours and minutes (and seconds) joined by "_" without leading zeros: "9_5", "14_30_7".
std::string hour_minute_text(int hour, int minute);
std::string hour_minute_second_text(int hour, int minute, int second);

// Date as YYYY-MM-DD.
std::string date_text(int year, int month, int day);

}  // namespace q58::foundations
