/*
 * Tests the JSON text writer and reader. json_string_literal quotes and escapes one string; by
 * default it escapes everything outside ASCII, and in raw mode it keeps valid UTF-8 as bytes.
 * json_text lays out an ordered_json with a given indent and writes NaN and ±Infinity as bare
 * words. parse_json_text reads that same extended syntax back, and on bad input throws
 * JsonTextError naming the line and column or saying "not UTF-8". Several tests feed the writer's
 * output back to the reader, so the two must stay in step.
 */
#include "foundations/formats/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using q58::foundations::json_string_literal;
using q58::foundations::json_text;
using q58::foundations::JsonTextError;
using q58::foundations::parse_json_text;
using Json = nlohmann::ordered_json;

TEST(JsonText, StringEscapesMatchTheFileFormat) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\"\\u0141\\u00f3d\\u017a\""},              // Łódź
        {"\xF0\x9F\x98\x80", "\"\\ud83d\\ude00\""},  // beyond U+FFFF
        {"/", "\"/\""},
        {std::string("\xFF"), "\"\\ufffd\""},  // a byte that is no UTF-8
    };
    // Streaming c.in names the failing input in the message.
    for (const auto& c : cases) EXPECT_EQ(json_string_literal(c.in), c.out) << c.in;
}

TEST(JsonText, RawModeWritesCharactersOutsideAsciiAsThemselves) {
    using q58::foundations::NonAscii;
    // Łódź and a character beyond U+FFFF stay as their UTF-8 bytes; control characters are
    // still escaped, and a byte that is no UTF-8 becomes U+FFFD.
    EXPECT_EQ(json_string_literal("\xC5\x81\xC3\xB3"
                                  "d\xC5\xBA \xF0\x9F\x98\x80",
                                  NonAscii::raw),
              "\"\xC5\x81\xC3\xB3"
              "d\xC5\xBA \xF0\x9F\x98\x80\"");
    EXPECT_EQ(json_string_literal(std::string("\x01\n\xFF", 3), NonAscii::raw), "\"\\u0001\\n\xEF\xBF\xBD\"");
    Json v = Json::object();
    v["k\xC3\xB3"] = "\xC3\xB3";
    // Raw mode covers object keys as well as values; indent 4 puts each member on its own line.
    EXPECT_EQ(json_text(v, 4, NonAscii::raw), "{\n    \"k\xC3\xB3\": \"\xC3\xB3\"\n}");
}

TEST(JsonText, NumbersAndLayout) {
    Json v = Json::object();
    v["f"] = 350.0;
    v["g"] = 1e-05;
    v["n"] = std::nan("");
    v["i"] = Json::array({Json(1), Json(-2), Json(std::numeric_limits<double>::infinity()),
                          Json(-std::numeric_limits<double>::infinity())});
    v["e"] = Json::object();
    v["a"] = Json::array();
    v["b"] = true;
    v["z"] = nullptr;
    // 350.0 keeps its ".0" so it reads back as a float, not an integer. Empty containers stay as
    // {} and [] on one line. Members come out in insertion order because Json is ordered_json.
    EXPECT_EQ(json_text(v, 4),
              "{\n    \"f\": 350.0,\n    \"g\": 1e-05,\n    \"n\": NaN,\n    \"i\": [\n        1,\n        -2,\n"
              "        Infinity,\n        -Infinity\n    ],\n    \"e\": {},\n    \"a\": [],\n    \"b\": true,\n"
              "    \"z\": null\n}");
    // A negative indent gives a single line with ", " between elements.
    EXPECT_EQ(json_text(Json::array({1, 2}), -1), "[1, 2]");
}

TEST(JsonText, ParsesWhatItWritesIncludingNaN) {
    // The key "a" appears twice: first with NaN, last with 7.
    const std::string text = "{\"a\": NaN, \"b\": -Infinity, \"c\": [1, 2.5e3, \"\\u0141\\ud83d\\ude00\"], \"a\": 7}";
    Json v = parse_json_text(text);
    ASSERT_TRUE(v.is_object());
    // A repeated key keeps its first place and takes the last value.
    EXPECT_EQ(v.begin().key(), "a");
    EXPECT_EQ(v["a"], 7);
    EXPECT_TRUE(std::isinf(v["b"].get<double>()));
    // 1 parses as an integer, while 2.5e3 (with an exponent) parses as a float.
    EXPECT_TRUE(v["c"][0].is_number_integer());
    EXPECT_TRUE(v["c"][1].is_number_float());
    EXPECT_EQ(v["c"][2], "\xC5\x81\xF0\x9F\x98\x80");
    EXPECT_TRUE(std::isnan(parse_json_text(" NaN ").get<double>()));
    // Write, read, write again: the text must not change.
    EXPECT_EQ(json_text(parse_json_text(json_text(v, 4)), 4), json_text(v, 4));
}

TEST(JsonText, FaultsNameTheirPlace) {
    // Each input breaks a different rule: empty text, unclosed object, missing colon, trailing
    // comma, leading zero, unterminated string, trailing text, lowercase nan, fraction without
    // digits, unknown escape.
    for (const char* bad : {"", "{", "{\"a\" 1}", "[1,]", "01", "\"abc", "{} x", "nan", "[1.]", "\"\\x\""}) {
        EXPECT_THROW(parse_json_text(bad), JsonTextError) << bad;
    }
    try {
        parse_json_text("{\n  \"a\": ?\n}");
        FAIL();
    } catch (const JsonTextError& e) {
        // Lines and columns count from 1: the '?' follows two spaces, "a" in quotes, ':' and a
        // space, so it sits at column 8.
        EXPECT_NE(std::string(e.what()).find("line 2, column 8"), std::string::npos) << e.what();
    }
}

TEST(JsonText, NumbersOutOfRangeReadAsTheUsualConversionReadsThem) {
    struct Case {
        std::string text;
        double value;
    };
    // Too-small values underflow to zero with their sign kept, and too-large ones become signed
    // infinity. The last case is a subnormal, 5e-323, which must survive rather than flush to
    // zero.
    const Case cases[] = {
        {"0." + std::string(400, '0') + "1", 0.0},
        {"-0." + std::string(400, '0') + "1", -0.0},
        {"1e-400", 0.0},
        {"1" + std::string(400, '0'), std::numeric_limits<double>::infinity()},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"0." + std::string(322, '0') + "5", 5e-323},
    };
    for (const auto& c : cases) {
        const double v = parse_json_text(c.text).get<double>();
        EXPECT_EQ(v, c.value) << c.text;
        // -0.0 compares equal to 0.0, so the sign is checked separately.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    }
}

TEST(JsonText, BytesThatAreNotUtf8AreRefused) {
    // Invalid UTF-8 is refused inside a plain string, inside an array element and inside an object
    // key.
    for (const char* bad :
         {"\"\xFF\"", "\"a\xC0\xAF\"", "\"\xED\xA0\x80\"", "[\"\xE2\x82\"]", "{\"k\xF5\x80\x80\x80\": 1}"}) {
        try {
            parse_json_text(bad);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const JsonTextError& e) {
            EXPECT_NE(std::string(e.what()).find("not UTF-8"), std::string::npos) << e.what();
        }
    }
    // Well-formed multi-byte sequences pass through unchanged.
    EXPECT_EQ(parse_json_text("\"\xEF\xBF\xBD\xC5\x81\"").get<std::string>(), "\xEF\xBF\xBD\xC5\x81");
}

// Objects past the first few members find repeated keys by hash: the rule stays the same.
TEST(JsonText, RepeatedKeysOfLargeObjectsKeepTheirFirstPlace) {
    // Builds 40 members k0..k39, enough to take the hashed lookup for repeated keys.
    std::string text = "{";
    for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    // k3 and k30 repeat; k40 is new, so 41 distinct keys remain.
    text += "\"k3\": \"three\", \"k30\": \"thirty\", \"k40\": 40}";
    const Json v = parse_json_text(text);
    ASSERT_EQ(v.size(), 41u);
    auto it = v.begin();
    // The order stays k0..k40: a repeated key does not move to its later place.
    for (int i = 0; i < 41; ++i, ++it) EXPECT_EQ(it.key(), "k" + std::to_string(i));
    EXPECT_EQ(v["k3"], "three");
    EXPECT_EQ(v["k30"], "thirty");
    EXPECT_EQ(v["k40"], 40);
}
