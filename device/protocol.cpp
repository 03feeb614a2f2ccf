/*
 * Encodes and decodes the spectrometer's line protocol. The hexadecimal helpers write numbers low
 * byte first, parse_hex_le reads them back, and the cmd builders assemble command lines from them.
 * decode_spectrum_reply checks a "q" reply and turns it into 288 counts. Integration times go
 * through time_to_code, which throws for any time without a 24-bit code, so cmd::set_time throws
 * rather than send a wrapped code. EEPROM floats travel as four big-endian byte texts made from
 * the single-precision bit pattern.
 */
#include "device/protocol.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace q58::device {

namespace {

// Returns -1 for any character that is not a hexadecimal digit; every caller turns that into a
// ProtocolError or a failed decode.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads a lead byte, derives how many continuation bytes it needs, and checks each of them. Lead
// bytes 0xC0, 0xC1 and above 0xF4 are rejected outright.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so that index must lie before the end; a
        // sequence cut off by the end of the text fails.
        if (i + extra >= s.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string hex_byte(unsigned value) {
    char buf[3];
    // The mask keeps the value to one byte, so exactly two digits and the terminator fit the
    // three-character buffer.
    std::snprintf(buf, sizeof buf, "%02x", value & 0xFFu);
    return buf;
}

std::string hex_u16_le(unsigned value) { return hex_byte(value & 0xFF) + hex_byte((value >> 8) & 0xFF); }

std::string hex_u24_le(std::uint32_t value) {
    return hex_byte(value & 0xFF) + hex_byte((value >> 8) & 0xFF) + hex_byte((value >> 16) & 0xFF);
}

std::uint32_t parse_hex_le(std::string_view digits) {
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 8) {
        throw ProtocolError("not a little-endian hexadecimal number: '" + std::string(digits) + "'");
    }
    std::uint32_t value = 0;
    // Walks the digit pairs from last to first, so the most significant byte is shifted in first:
    // "2908" gives 0x08, then 0x0829 = 2089. The size check above keeps the result within 32 bits.
    for (std::size_t pair = digits.size() / 2; pair-- > 0;) {
        const int hi = hex_value(digits[2 * pair]);
        const int lo = hex_value(digits[2 * pair + 1]);
        if (hi < 0 || lo < 0) throw ProtocolError("not hexadecimal: '" + std::string(digits) + "'");
        value = (value << 8) | static_cast<std::uint32_t>(hi * 16 + lo);
    }
    return value;
}

std::uint32_t time_to_code(double time_us) {
    // Rounding makes whole-µs times exact: 26 µs gives (26 - 9.6) / 0.2 = 81.999…, which rounds to
    // code 82, and code_exposure_us(82) returns 26.0.
    const double code = std::round((time_us - kTimeOffsetUs) / kTimeStepUs);
    // The device takes three bytes; anything else (a time below 9.6 µs, NaN, beyond the 24 bits)
    // has no code and must not wrap into another time.
    if (!(code >= 0.0 && code <= 0xFFFFFF)) {
        throw std::out_of_range("integration time has no 24-bit code: " + std::to_string(time_us) + " us");
    }
    return static_cast<std::uint32_t>(code);
}

double code_exposure_us(std::uint32_t code) { return code * kTimeStepUs + kTimeOffsetUs; }

int code_to_time(std::uint32_t code) { return static_cast<int>(std::lround(code_exposure_us(code))); }

// A time with no code is returned unchanged instead of throwing, so callers can show it.
double exposure_us(double time_us) {
    try {
        return code_exposure_us(time_to_code(time_us));
    } catch (const std::out_of_range&) {
        return time_us;
    }
}

namespace cmd {
std::string offset(bool channel_b, unsigned offset) {
    return std::string(channel_b ? "O030001" : "O030000") + hex_u16_le(offset) + "\n";
}
std::string set_time(double time_us) { return "T0300" + hex_u24_le(time_to_code(time_us)) + "\n"; }
std::string eeprom_read(unsigned address) { return "G0200" + hex_u16_le(address) + "\r\n"; }
std::string eeprom_write(unsigned address, unsigned value) {
    return "H0300" + hex_u16_le(address) + hex_byte(value) + "\r\n";
}
}  // namespace cmd

std::string reply_text(std::string_view line) {
    // Drops the letter and the four length digits (five characters) and the closing CR LF (two),
    // so a seven-character line gives an empty text.
    if (line.size() < 7) return {};
    return std::string(line.substr(5, line.size() - 7));
}

RawFrame decode_spectrum_reply(std::string_view line) {
    if (line.empty() || line[0] != 'q' || !valid_utf8(line)) return {};
    if (line.size() < 5) return {};
    std::uint32_t length = 0;
    try {
        length = parse_hex_le(line.substr(1, 4));
    } catch (const ProtocolError&) {
        return {};
    }
    // 578 is the two header bytes (channel and status) plus 288 two-byte samples.
    if (length != kSpectrumPayloadBytes) return {};
    if (line.size() < 11) return {};
    // Samples start after the letter, the four length digits and the two header bytes written as
    // four digits; each sample takes four digits.
    const std::string_view samples = line.substr(9, line.size() - 11);
    if (samples.size() != static_cast<std::size_t>(kPixels) * 4) return {};
    RawFrame frame(kPixels);
    for (int i = 0; i < kPixels; ++i) {
        std::uint32_t raw = 0;
        try {
            raw = parse_hex_le(samples.substr(static_cast<std::size_t>(i) * 4, 4));
        } catch (const ProtocolError&) {
            return {};
        }
        // A raw value above 32767 is a negative two's-complement sample: 0xFFFF gives -1.
        const int v = raw > 32767 ? static_cast<int>(raw) - 65536 : static_cast<int>(raw);
        // Simplifies to v + 32768, so -32768 gives 0 and 32767 gives 65535.
        frame[i] = (5.0 * v / 32768.0 + 5.0) / 10.0 * 65536.0;
    }
    return frame;
}

std::string encode_spectrum_reply(const std::vector<std::int16_t>& samples, unsigned channel_byte,
                                  unsigned status_byte) {
    // The length is two header bytes plus two per sample, so 288 samples give 578, which
    // decode_spectrum_reply requires.
    std::string line = "q" + hex_u16_le(2 + 2 * static_cast<unsigned>(samples.size()));
    line += hex_byte(channel_byte) + hex_byte(status_byte);
    line.reserve(line.size() + samples.size() * 4 + 2);
    // The cast keeps the two's-complement pattern: -1 is written "ffff".
    for (const std::int16_t s : samples) line += hex_u16_le(static_cast<std::uint16_t>(s));
    line += "\r\n";
    return line;
}

// Searches the whole line, so "80" followed by CR LF anywhere in it counts as ready.
bool ready_reply(std::string_view line) { return line.find("80\r\n") != std::string_view::npos; }

std::string eeprom_reply_byte(std::string_view line) {
    if (line.size() < 6) return {};
    return std::string(line.substr(line.size() - 6, 2));
}

std::array<std::string, 4> float_to_hex_bytes(double value) {
    const auto f = static_cast<float>(value);
    // A finite double beyond float range turns into infinity on conversion and is rejected; a real
    // infinity or NaN passes through.
    if (std::isinf(f) && !std::isinf(value)) {
        throw std::out_of_range("value beyond single precision: " + std::to_string(value));
    }
    const auto bits = std::bit_cast<std::uint32_t>(f);
    // hex_byte masks each shift to its low byte, so the texts come out most significant byte
    // first.
    return {hex_byte(bits >> 24), hex_byte(bits >> 16), hex_byte(bits >> 8), hex_byte(bits)};
}

double hex_bytes_to_float(const std::array<std::string, 4>& hex_bytes) {
    std::uint32_t bits = 0;
    for (const auto& text : hex_bytes) {
        if (text.empty() || text.size() > 2) throw ProtocolError("EEPROM byte is not hexadecimal: '" + text + "'");
        unsigned byte = 0;
        for (const char c : text) {
            const int d = hex_value(c);
            if (d < 0) throw ProtocolError("EEPROM byte is not hexadecimal: '" + text + "'");
            byte = byte * 16 + static_cast<unsigned>(d);
        }
        // Each text becomes one byte, the first text the most significant. A single digit is
        // accepted and reads as 0..15.
        bits = (bits << 8) | byte;
    }
    return static_cast<double>(std::bit_cast<float>(bits));
}

}  // namespace q58::device
