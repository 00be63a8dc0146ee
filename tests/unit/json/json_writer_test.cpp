/*
 * Tests the JSON writer's quoting and its two output styles. A `json::Writer` is fed a nested
 * sequence of begin, key, value and end calls, and `text()` returns the finished document.
 */
#include <gtest/gtest.h>

#include "json/json_writer.h"

using namespace tolvane;

TEST(JsonQuote, EscapesExactlyWhatJsonRequires) {
    EXPECT_EQ(json::quote("C:\\Games\\\"x\""), R"("C:\\Games\\\"x\"")");
    EXPECT_EQ(json::quote("\b\t\n\f\r"), R"("\b\t\n\f\r")");
    EXPECT_EQ(json::quote(std::string("\x00\x01\x1f", 3)), R"("\u0000\u0001\u001f")");
    // A slash, byte 0x7f and multi-byte UTF-8 are written through unescaped.
    EXPECT_EQ(json::quote("/\x7f\xC3\xA9"), "\"/\x7f\xC3\xA9\"");
}

// The pretty style indents by two spaces and puts a space after each colon. Empty containers stay
// on one line, and there is no trailing newline.
TEST(JsonWriter, PrettyFormWithEmptyContainersInline) {
    json::Writer w(json::Writer::Style::Pretty);
    w.begin_object();
    w.key("installs");
    w.begin_array();
    w.end_array();
    w.key("overridePath");
    w.null();
    w.key("nested");
    w.begin_array();
    w.begin_object();
    w.key("size");
    w.u64(18446744073709551615ull);
    w.key("ok");
    w.boolean(true);
    w.end_object();
    w.end_array();
    w.key("empty");
    w.begin_object();
    w.end_object();
    w.end_object();
    EXPECT_EQ(w.text(),
              "{\n"
              "  \"installs\": [],\n"
              "  \"overridePath\": null,\n"
              "  \"nested\": [\n"
              "    {\n"
              "      \"size\": 18446744073709551615,\n"
              "      \"ok\": true\n"
              "    }\n"
              "  ],\n"
              "  \"empty\": {}\n"
              "}");
}

TEST(JsonWriter, CompactFormHasNoWhiteSpace) {
    json::Writer w(json::Writer::Style::Compact);
    w.begin_object();
    w.key("a b");
    w.begin_array();
    w.string("x y");
    w.u64(0);
    w.end_array();
    w.key("c");
    // An absent optional string is written as null.
    w.optional_string(std::nullopt);
    w.end_object();
    EXPECT_EQ(w.text(), R"({"a b":["x y",0],"c":null})");
}
