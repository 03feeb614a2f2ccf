#pragma once
// The spectrometer's line protocol: command lines, the integration-time code, spectrum
// replies and the big-endian single-precision floats of its EEPROM.
//
// A command line is a letter, for framed commands the payload length as four hexadecimal
// digits (16 bits, low byte first), the payload bytes as lower-case hexadecimal digit pairs
// (numbers little-endian) and LF or CR LF. A reply is the letter in lower case, the length,
// the payload and CR LF.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace q58::device {

// One channel's frame: 288 counts, pixel 1 first, each the device's signed 16-bit sample
// plus 32768 (0..65535). Empty when a read failed.
using RawFrame = std::vector<double>;

inline constexpr int kPixels = 288;
inline constexpr int kSpectrumPayloadBytes = 578;
inline constexpr int kMinIntegrationUs = 11;
inline constexpr int kMaxIntegrationUs = 3000000;

// The ready poll before a channel-B read gives up after this and reads the frame all the same.
inline constexpr std::chrono::seconds kReadyPollLimit{1};
// After a missed or foreign reply the link is drained until no byte has come for kQuietTime,
// polling every kDrainPoll, and for kDrainLimit at most.
inline constexpr std::chrono::milliseconds kQuietTime{50};
inline constexpr std::chrono::milliseconds kDrainPoll{5};
inline constexpr std::chrono::milliseconds kDrainLimit{500};
// Lines of other commands read past while waiting for a reply before it counts as missed.
inline constexpr int kMaxForeignLines = 32;

// A text that should hold hexadecimal digits holds something else.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lower-case hexadecimal of a 16-bit number, low byte first ("2908" for 2089).
std::string hex_u16_le(unsigned value);
// Six lower-case hexadecimal digits of a 24-bit number, low byte first.
std::string hex_u24_le(std::uint32_t value);
// Reads hexadecimal digits written low byte first (either case); throws ProtocolError.
std::uint32_t parse_hex_le(std::string_view digits);
// Two lower-case hexadecimal digits of a byte.
std::string hex_byte(unsigned value);

// The device integrates for code × kTimeStepUs + kTimeOffsetUs µs, the code being 24 bits.
inline constexpr double kTimeStepUs = 0.2;
inline constexpr double kTimeOffsetUs = 9.6;

// Integration-time code: the nearest step, (t - 9.6) / 0.2 rounded, so a whole-µs time is
// exact (truncating it made 26 µs an exposure of 25.8 µs). Throws std::out_of_range when the
// code does not fit the device's 24 bits (or t is not a number).
std::uint32_t time_to_code(double time_us);
// The time the device really integrates for a code, in µs.
double code_exposure_us(std::uint32_t code);
// The same as a whole number of µs, as the program shows and stores times: the nearest.
int code_to_time(std::uint32_t code);
// The time the device really integrates when asked for `time_us`; a time that has no code
// (it could never be sent) is returned as it is.
double exposure_us(double time_us);

// Command lines, terminator included.
namespace cmd {
inline constexpr std::string_view kName = "I\r\n";
inline constexpr std::string_view kKeepAlive = "I\n";
inline constexpr std::string_view kSerial = "N\n";
inline constexpr std::string_view kChannelA = "K010001\n";
inline constexpr std::string_view kChannelB = "K010002\n";
inline constexpr std::string_view kChannelAB = "K010003\n";
inline constexpr std::string_view kChannelNone = "K010000\n";
inline constexpr std::string_view kGetTime = "X0000\n";
inline constexpr std::string_view kTrigger = "M\n";
inline constexpr std::string_view kReadyPoll = "R010008\n";
inline constexpr std::string_view kReadA = "Q010000\n";
inline constexpr std::string_view kReadB = "Q010001\n";
inline constexpr std::string_view kWifiOff = "|010000\r\n";
inline constexpr std::string_view kWifiOn = "|010001\r\n";
inline constexpr std::string_view kPassThroughEnter = "[\n";
inline constexpr char kPassThroughExit = 0x1A;
// "O030000" + offset (channel A) or "O030001" + offset (channel B).
std::string offset(bool channel_b, unsigned offset);
// "T0300" + the integration-time code.
std::string set_time(double time_us);
// "G0200" + address, CR LF.
std::string eeprom_read(unsigned address);
// "H0300" + address + value, CR LF.
std::string eeprom_write(unsigned address, unsigned value);
}  // namespace cmd

// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view bytes);

// The text between the length digits and the closing CR LF of a reply line: from the sixth
// character to the third from the end. Empty when the line is too short.
std::string reply_text(std::string_view line);

// Decodes a spectrum reply ("q", length 578, channel, status, 288 samples, CR LF) into a frame;
// an empty frame for any other line.
RawFrame decode_spectrum_reply(std::string_view line);

// Builds a spectrum reply line from 288 signed samples (the inverse of decode_spectrum_reply).
std::string encode_spectrum_reply(const std::vector<std::int16_t>& samples, unsigned channel_byte = 1,
                                  unsigned status_byte = 0);

// True when the ready poll's reply holds "80" followed at once by CR LF.
bool ready_reply(std::string_view line);

// The EEPROM byte of a "G" reply: the sixth and fifth characters from the end. Empty when the
// line is shorter than six characters.
std::string eeprom_reply_byte(std::string_view line);

// A value as IEEE-754 single precision, big-endian, four lower-case two-digit texts
// (1.04 gives 3f 85 1e b8). Throws std::out_of_range beyond the single-precision range.
std::array<std::string, 4> float_to_hex_bytes(double value);
// Four hexadecimal texts (either case) read as a big-endian single-precision float.
// Throws ProtocolError for an empty or non-hexadecimal text.
double hex_bytes_to_float(const std::array<std::string, 4>& hex_bytes);

}  // namespace q58::device
