// The version line of a toc file and the decoding of registry string values.
#include <gtest/gtest.h>

#include "detect/registry_string.h"
#include "detect/toc_version.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

TEST(TocVersion, FirstVersionLine) {
    struct Case {
        std::string text;
        std::optional<std::string> version;
    } cases[] = {
        {"## Interface: 110000\n## Version: 1.2\n## Version: 9\n", "1.2"},
        {"## Title: T\r\n## Notes: n\r\n## Version: 1.4.0\r\n", "1.4.0"},
        {"   \t## Version:  2.0 beta \t", "2.0 beta"},
        {"## Version:", ""},
        {"## Version:   \r\n## Version: 3", ""},
        {"## version: 1\n##Version: 2\n# Version: 3\n", std::nullopt},
        {"\xEF\xBB\xBF## Version: 1\n", std::nullopt},  // a byte-order mark is not white space
        {"\xEF\xBB\xBF## Version: 1\n## Version: 2", "2"},
        {"\xE2\x80\x83## Version:\xC2\xA0"
         "5\xE3\x80\x80",
         "5"},  // Unicode white space trimmed
        {"", std::nullopt},
        {"\n\n\n", std::nullopt},
        {"x\r\r\n## Version: 6\r", "6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version_from_toc_text(c.text), c.version) << c.text;
}

TEST(RegistryString, DecodingRules) {
    struct Case {
        std::uint32_t type;
        std::string data;  // little-endian UTF-16 code units
        std::optional<std::string> text;
    } cases[] = {
        {REGISTRY_SZ, "C\0:\0\\\0W\0\0\0"s, "C:\\W"},
        {REGISTRY_SZ, "C\0:\0\0\0\0\0\0\0"s, "C:"},     // every trailing NUL goes
        {REGISTRY_SZ, "a\0\0\0b\0\0\0"s, "a\0b"s},      // inner NULs stay in a plain string
        {REGISTRY_SZ, "C\0:\0x"s, "C:"},                // an odd last byte is ignored
        {REGISTRY_EXPAND_SZ, "%\0X\0%\0\0\0"s, "%X%"},  // never expanded
        {REGISTRY_MULTI_SZ, "a\0\0\0b\0\0\0\0\0"s, "a\nb"},
        {REGISTRY_SZ,
         "\0\xD8"
         "a\0"s,
         "\xEF\xBF\xBD"
         "a"},                                              // unpaired surrogate
        {REGISTRY_SZ, "=\xD8\0\xDE"s, "\xF0\x9F\x98\x80"},  // a pair is one character
        {REGISTRY_SZ, "\xE9\0"s, "\xC3\xA9"},
        {REGISTRY_SZ, ""s, ""},
        {4 /* DWORD */, "\1\0\0\0"s, std::nullopt},
        {3 /* binary */, "C\0\0\0"s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_registry_string(c.type, c.data), c.text);
}

}  // namespace
}  // namespace tolvane
