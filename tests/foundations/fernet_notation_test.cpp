/*
 * Tests two helpers. The first is Fernet token encryption with URL-safe base64, key generation,
 * encryption with a fresh or a fixed IV and time, decryption, and refusal of damaged or foreign
 * tokens. The second is the list notation that to_notation writes and parse_notation reads back,
 * made of nested lists of strings, integers, reals, booleans and None. encrypt_data_with takes the
 * IV and time from the caller so its output can be compared with a fixed token, while encrypt_data
 * picks them itself. The notation tests check each written form, that it parses back to an equal
 * value, and that anything other than these literal forms is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "foundations/storage/fernet.hpp"
#include "foundations/formats/list_notation.hpp"

namespace q58::foundations {
namespace {

// The token is the expected result of encrypting "hello" under this key with the IV from iota_iv
// and the time value passed in the test.
constexpr const char* kVectorKey = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";
constexpr const char* kVectorToken =
    "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";

// IV bytes 0 to 15, fixed so that the token is reproducible.
std::array<std::uint8_t, 16> iota_iv() {
    std::array<std::uint8_t, 16> iv{};
    for (std::uint8_t i = 0; i < 16; ++i) iv[i] = i;
    return iv;
}

TEST(Fernet, PublishedVector) {
    EXPECT_EQ(encrypt_data_with("hello", kVectorKey, iota_iv(), 499162800), kVectorToken);
    EXPECT_EQ(decrypt_data(kVectorToken, kVectorKey), "hello");
}

// Every length of the last group: none, one or two bytes left over.
TEST(Fernet, Base64OfEachPaddingLength) {
    // Input lengths 0 to 5 cover remainders 0, 1 and 2 modulo 3 (no padding, "==", "="); the two
    // high bytes check that '-' and '_' stand where standard base64 has '+' and '/'.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"\xfb\xff", "-_8="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(urlsafe_b64encode(bytes), text) << text;
        EXPECT_EQ(urlsafe_b64decode(text), bytes) << text;
    }
}

TEST(Fernet, RoundTripWithFreshKeyAndRandomIv) {
    std::string key = generate_fernet_key();
    // Forty-four characters are the base64 form of a 32-byte key: 11 groups of 4, the last one
    // padded.
    ASSERT_EQ(key.size(), 44u);
    std::string a = encrypt_data("spectrum", key);
    std::string b = encrypt_data("spectrum", key);
    EXPECT_NE(a, b);  // new IV and time stamp each time
    EXPECT_EQ(decrypt_data(a, key), "spectrum");
    // An empty plaintext still gives a valid token that decrypts to an empty string.
    EXPECT_EQ(decrypt_data(encrypt_data("", key), key), "");
}

TEST(Fernet, RejectsDamagedForeignAndMalformedTokens) {
    std::string tampered = kVectorToken;
    // Changes one character in the middle of the token, so one byte of the decoded token differs
    // and the token must be refused.
    tampered[60] = tampered[60] == 'A' ? 'B' : 'A';
    std::string wrong_version = urlsafe_b64decode(kVectorToken);
    // The token stays well formed base64 but carries a different first (version) byte.
    wrong_version[0] = '\x81';
    const std::string cases[] = {
        tampered, std::string(kVectorToken).substr(0, 40), urlsafe_b64encode(wrong_version), "not a token!", "",
    };
    for (const auto& t : cases) EXPECT_THROW(decrypt_data(t, kVectorKey), FernetError) << t;
    // A freshly generated key is not the one the token was made with, so decryption must fail.
    EXPECT_THROW(decrypt_data(kVectorToken, generate_fernet_key()), FernetError);
    EXPECT_THROW(encrypt_data("x", "short"), FernetError);
}

TEST(ListNotation, WritesValuesAsTheFilesHoldThem) {
    const std::pair<NotationValue, std::string> cases[] = {
        {NotationList{NotationList{"Date:", "2026-08-04"}, NotationList{"Time [us]:", 200},
                      NotationList{"Delete dark:", true}},
         "[['Date:', '2026-08-04'], ['Time [us]:', 200], ['Delete dark:', True]]"},
        {NotationList{0.0, 0.0123, 1.5e-05}, "[0.0, 0.0123, 1.5e-05]"},
        {NotationList{}, "[]"},
        {350.0, "350.0"},
        {350, "350"},
        {-7, "-7"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {2.5e-07, "2.5e-07"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {false, "False"},
        {NotationValue(), "None"},
        {"it's", "\"it's\""},
        {"it's \"x\"", "'it\\'s \"x\"'"},
        {"say \"hi\"", "'say \"hi\"'"},
        {"a\\b\tc\nd\re", "'a\\\\b\\tc\\nd\\re'"},
        {"\x07\x7f", "'\\x07\\x7f'"},
        {"\xc2\xa0|\xe2\x80\x8b|\xf3\xa0\x80\x81", "'\\xa0|\\u200b|\\U000e0001'"},
        {"\xc2\xb5W/nm \xc5\x82", "'\xc2\xb5W/nm \xc5\x82'"},
    };
    // Each value is written and parsed back; NaN never compares equal, so it is checked with
    // isnan, and signbit separates -0.0 from 0.0, which compare equal.
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(to_notation(value), text);
        NotationValue back = parse_notation(text);
        if (value.is_real() && std::isnan(value.as_real())) {
            EXPECT_TRUE(back.is_real() && std::isnan(back.as_real()));
        } else {
            EXPECT_EQ(back, value) << text;
            if (value.is_real()) {
                EXPECT_EQ(std::signbit(back.as_real()), std::signbit(value.as_real())) << text;
            }
        }
    }
    // A byte that is not valid UTF-8 cannot be written.
    EXPECT_THROW(to_notation("bad \xff byte"), NotationError);
}

TEST(ListNotation, ParsesEveryLiteralFormItAccepts) {
    const std::pair<std::string, NotationValue> cases[] = {
        {" [ 1 ,\t2.5,\n-3 ] ", NotationList{1, 2.5, -3}},
        {"[1, 2,]", NotationList{1, 2}},
        {".5", 0.5},
        {"5.", 5.0},
        {"+3", 3},
        {"1E3", 1000.0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e-999", -0.0},
        {"0." + std::string(400, '0') + "1", 0.0},
        {"1" + std::string(400, '0') + ".0", std::numeric_limits<double>::infinity()},
        {"2e-324", 0.0},
        {"2.5e-324", 5e-324},
        {"3e-324", 5e-324},
        {"-inf", -std::numeric_limits<double>::infinity()},
        {"\"double\"", "double"},
        {"'\\'\\\"\\x41\\u0142\\U0001F600'", "'\"A\xc5\x82\xf0\x9f\x98\x80"},
        {"[None, True, [[]]]", NotationList{NotationValue(), true, NotationList{NotationList{}}}},
        {"0.1", 0.1},
        {"9223372036854775807", NotationValue(static_cast<long long>(9223372036854775807LL))},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_notation(text), value) << text;
    // A trailing dot is enough to make the value a real rather than an integer.
    EXPECT_TRUE(parse_notation("5.").is_real());
    EXPECT_TRUE(parse_notation("5").is_int());
}

TEST(ListNotation, RefusesEverythingElse) {
    const std::string nested(200, '[');
    const std::string cases[] = {
        "",          "[1, 2",         "[1 2]",       "[1]]",     "[,1]",  "__import__('os').system('true')",
        "open('x')", "(1, 2)",        "{'a': 1}",    "'a' 'b'",  "1_000", "0x10",
        "1j",        "true",          "True1",       "NaN",      "-nan",  "'\\a'",
        "'\\0'",     "'unterminated", "'line\nend'", "b'bytes'", "1.2.3", "9223372036854775808",
        "'\\ud800'", "[\xff]",        nested,
    };
    for (const auto& text : cases) EXPECT_THROW(parse_notation(text), NotationError) << text;
}

}  // namespace
}  // namespace q58::foundations
