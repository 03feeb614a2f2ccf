/*
 * Checks the device protocol helpers against fixed strings: integration-time codes, framed command
 * lines, spectrum-reply decoding, field extraction from short replies and single-precision float
 * bytes. Spectrum replies are built here from a letter, a byte-swapped payload length, a "0100"
 * field and hexadecimal samples, then decoded. Malformed replies must come back as an empty frame.
 * The round-trip test runs the encoder and the decoder together, so a layout change in either one
 * shows up there.
 */
#include "device/protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace q58::device {
namespace {

// Each row traces one time: 500 µs gives (500 - 9.6) / 0.2 = 2452 = 0x0994, which is sent low byte
// first as "940900". The 25.85 row falls between steps: it takes code 81 and reads back as 26.
TEST(IntegrationTimeCode, WorkedValues) {
    struct Row {
        double t;
        std::uint32_t code;
        const char* wire;
        int back;
    };
    // Every whole-µs time has its exact step: it is sent as itself and reads back unchanged.
    const Row rows[] = {{11, 7, "070000", 11},
                        {26, 82, "520000", 26},
                        {500, 2452, "940900", 500},
                        {40000, 199952, "100d03", 40000},
                        {3000000, 14999952, "90e1e4", 3000000},
                        {25.85, 81, "510000", 26}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_EQ(time_to_code(r.t), r.code);
        EXPECT_EQ(hex_u24_le(r.code), r.wire);
        EXPECT_EQ(code_to_time(r.code), r.back);
        EXPECT_EQ(cmd::set_time(r.t), std::string("T0300") + r.wire + "\n");
    }
    // What the device integrates: code × 0.2 + 9.6 µs.
    EXPECT_DOUBLE_EQ(code_exposure_us(81), 25.8);
    EXPECT_NEAR(exposure_us(26), 26.0, 1e-9);
    // 25.85 is not a whole step, so the exposure actually integrated is the 25.8 µs of code 81,
    // not the time that was asked for.
    EXPECT_NEAR(exposure_us(25.85), 25.8, 1e-9);
}

// A line is a letter, a 16-bit little-endian payload length in bytes and then the payload. Address
// 2089 = 0x0829 goes out as "2908", and the offset puts a flag byte before its 16-bit value. Only
// the G and H lines end in CR LF.
TEST(CommandLines, FramedCommandsByteForByte) {
    EXPECT_EQ(cmd::eeprom_read(2089), "G02002908\r\n");
    EXPECT_EQ(cmd::eeprom_read(45), "G02002d00\r\n");
    EXPECT_EQ(cmd::eeprom_write(45, 0x3f), "H03002d003f\r\n");
    EXPECT_EQ(cmd::offset(false, 0), "O0300000000\n");
    EXPECT_EQ(cmd::offset(true, 0), "O0300010000\n");
    EXPECT_EQ(cmd::offset(true, 0x1234), "O0300013412\n");
}

// "4202" is 0x0242 = 578 payload bytes: the two bytes of "0100" plus 288 two-byte samples.
std::string spectrum_line(const std::string& length, const std::string& samples) {
    return "q" + length + "0100" + samples + "\r\n";
}

std::string samples_of(const std::string& one, int count = 288) {
    std::string s;
    for (int i = 0; i < count; ++i) s += one;
    return s;
}

// Samples are signed 16-bit, low byte first, shifted by 32768. "0080" is 0x8000 = -32768 and reads
// 0; "ffff" is -1 and reads 32767. Hex letter case does not matter.
TEST(SpectrumReply, SamplesDecodeLowByteFirst) {
    const struct {
        const char* sample;
        double count;
    } rows[] = {{"0080", 0}, {"0000", 32768}, {"ff7f", 65535}, {"FF7F", 65535}, {"ffff", 32767}, {"0100", 32769}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sample);
        const auto frame = decode_spectrum_reply(spectrum_line("4202", samples_of(r.sample)));
        ASSERT_EQ(frame.size(), 288u);
        EXPECT_EQ(frame.front(), r.count);
        EXPECT_EQ(frame.back(), r.count);
    }
}

TEST(SpectrumReply, MalformedRepliesGiveEmptyFrames) {
    const std::string good = samples_of("0000");
    const std::string cases[] = {
        "",
        spectrum_line("4102", good),                             // wrong length
        spectrum_line("0242", good),                             // length digits not swapped
        spectrum_line("4202", good.substr(0, good.size() - 1)),  // one digit short
        spectrum_line("4202", good + "0"),                       // one digit too many
        spectrum_line("4202", samples_of("0000", 287)),          // a sample short
        spectrum_line("4202", "zz" + good.substr(2)),            // not hexadecimal
        "x" + spectrum_line("4202", good).substr(1),             // wrong letter
        spectrum_line("4202", good).substr(0, 600),              // partial line
        spectrum_line("4202", "\xff\xfe" + good.substr(2)),      // not UTF-8
    };
    // The trace prints the first 12 characters, which is enough to tell the cases apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.substr(0, 12));
        EXPECT_TRUE(decode_spectrum_reply(c).empty());
    }
}

TEST(SpectrumReply, RoundTripsThroughTheEncoder) {
    std::vector<std::int16_t> samples(288);
    for (int i = 0; i < 288; ++i) samples[i] = static_cast<std::int16_t>(i * 227 - 32768);
    const auto frame = decode_spectrum_reply(encode_spectrum_reply(samples));
    ASSERT_EQ(frame.size(), 288u);
    for (int i = 0; i < 288; ++i) EXPECT_EQ(frame[i], samples[i] + 32768.0);
}

// The text starts after the five-character header and loses its CR LF, and a reply that is too
// short gives an empty string. The ready reply needs both the 0x80 byte and the CR LF ending.
TEST(Replies, FieldsByPlace) {
    EXPECT_EQ(reply_text("i0500hello\r\n"), "hello");
    EXPECT_EQ(reply_text("i00"), "");
    EXPECT_EQ(eeprom_reply_byte("g02003f00\r\n"), "3f");
    EXPECT_EQ(eeprom_reply_byte("g0\r\n"), "");
    EXPECT_TRUE(ready_reply("r010080\r\n"));
    EXPECT_FALSE(ready_reply("r010000\r\n"));
    EXPECT_FALSE(ready_reply("r010080\n"));
}

// 1.04 becomes the nearest float, 0x3f851eb8, sent most significant byte first. Reading it back
// gives that float, not 1.04 exactly.
TEST(FloatBytes, BigEndianSinglePrecision) {
    EXPECT_EQ(float_to_hex_bytes(1.04), (std::array<std::string, 4>{"3f", "85", "1e", "b8"}));
    EXPECT_EQ(float_to_hex_bytes(0.0), (std::array<std::string, 4>{"00", "00", "00", "00"}));
    EXPECT_EQ(float_to_hex_bytes(-2.0), (std::array<std::string, 4>{"c0", "00", "00", "00"}));
    EXPECT_DOUBLE_EQ(hex_bytes_to_float({"3F", "85", "1E", "B8"}), static_cast<double>(1.04f));
    EXPECT_TRUE(std::isnan(hex_bytes_to_float({"ff", "ff", "ff", "ff"})));
    // Finite values beyond float range throw std::out_of_range, but infinity is encoded. Empty or
    // non-hex byte strings raise ProtocolError.
    EXPECT_THROW(float_to_hex_bytes(1e39), std::out_of_range);
    EXPECT_NO_THROW(float_to_hex_bytes(INFINITY));
    EXPECT_THROW(hex_bytes_to_float({"", "00", "00", "00"}), ProtocolError);
    EXPECT_THROW(hex_bytes_to_float({"zz", "00", "00", "00"}), ProtocolError);
}

}  // namespace
}  // namespace q58::device
