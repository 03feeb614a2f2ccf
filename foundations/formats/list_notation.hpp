#pragma once
// The list notation of the data files: lists, texts, integers, reals, booleans and None,
// written as the files have always held them ("[['Date:', '2026-08-04'], ['Time [us]:', 200]]",
// "[0.0, 0.0123, 1.5e-05]") and read back by a parser that accepts literals only.
#include <cstdint>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace q58::foundations {

struct NotationValue;
using NotationList = std::vector<NotationValue>;

// One typed value: empty (None), boolean, integer, real, text or list.
struct NotationValue {
    std::variant<std::monostate, bool, std::int64_t, double, std::string, NotationList> value;

    NotationValue() = default;
    NotationValue(std::nullptr_t) {}
    NotationValue(bool b) : value(b) {}
    NotationValue(int i) : value(static_cast<std::int64_t>(i)) {}
    NotationValue(long i) : value(static_cast<std::int64_t>(i)) {}
    NotationValue(long long i) : value(static_cast<std::int64_t>(i)) {}
    NotationValue(double d) : value(d) {}
    NotationValue(const char* s) : value(std::string(s)) {}
    NotationValue(std::string s) : value(std::move(s)) {}
    NotationValue(NotationList l) : value(std::move(l)) {}
    explicit NotationValue(const std::vector<double>& numbers);
    explicit NotationValue(const std::vector<int>& numbers);

    bool is_none() const { return std::holds_alternative<std::monostate>(value); }
    bool is_bool() const { return std::holds_alternative<bool>(value); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(value); }
    bool is_real() const { return std::holds_alternative<double>(value); }
    bool is_number() const { return is_int() || is_real(); }
    bool is_text() const { return std::holds_alternative<std::string>(value); }
    bool is_list() const { return std::holds_alternative<NotationList>(value); }

    // Typed access; the wrong kind throws NotationError.
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_real() const;
    double as_number() const;  // an integer or a real as a double
    const std::string& as_text() const;
    const NotationList& as_list() const;

    friend bool operator==(const NotationValue&, const NotationValue&) = default;
};

class NotationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The notation text of a value. Texts must be valid UTF-8 (NotationError otherwise).
std::string to_notation(const NotationValue& v);
// The same text for a list of reals, written straight from the numbers (long spectra).
std::string to_notation(std::span<const double> numbers);

// Parses one value; anything but a literal of the notation (with blanks, tabs and line ends
// between the elements) throws NotationError naming the offset.
NotationValue parse_notation(std::string_view text);

// A list of numbers as doubles; anything else throws NotationError.
std::vector<double> to_doubles(const NotationValue& v);

// True when `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace q58::foundations
