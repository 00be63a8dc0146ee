/*
 * Tests how the string value of ["lastExport"] is taken from a saved-variables file, using
 * extract_export on the whole text, ExportExtractor fed in chunks, and find_export_key. A table of
 * cases fixes the string rules, and each case is also replayed cut at every offset and one byte at
 * a time. A padded test crosses the scanner's 64-byte blocks. A random test compares both paths
 * with reference_extract, which applies the rules in the simplest way. When input arrives in
 * chunks, the settled prefix of the output may only grow and must never change.
 */
#include "sync/export_extract.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/utf.h"

namespace tolvane {
namespace {

// A nullopt expected value means the file gives no export.
struct ExtractCase {
    const char* name;
    std::string file;
    std::optional<std::string> expected;
};

// The extraction fed the file in chunks of the given sizes (the last size
// repeats to the end), as it streams from the disk. What it calls settled must
// never change afterwards: it is hashed as soon as it settles.
std::optional<std::string> extract_in_chunks(const std::string& file,
                                             const std::vector<std::size_t>& sizes) {
    // The extractor writes into out through the reference it holds, so out can be inspected after
    // each feed.
    std::string out;
    ExportExtractor extractor(out);
    std::string settled;
    std::size_t at = 0;
    for (std::size_t k = 0; at < file.size(); ++k) {
        // The index is clamped, so the last size repeats: for example, sizes {3, 10} on a 25-byte
        // file feed 3, 10 and 10 bytes, and then the 2 that remain, because substr clips.
        const std::size_t size = sizes[std::min(k, sizes.size() - 1)];
        // A false return means the extractor needs no more input, so the loop stops early and
        // finish decides the result.
        const bool more = extractor.feed(std::string_view(file).substr(at, size));
        at += size;
        // The settled length never shrinks, and out still begins with the text settled before,
        // because settled bytes are hashed as soon as they settle.
        EXPECT_GE(extractor.settled_size(), settled.size());
        EXPECT_TRUE(out.starts_with(settled));
        settled = out.substr(0, extractor.settled_size());
        if (!more)
            break;
    }
    // finish reports failure when there is no complete, valid export, for example when there is no
    // closing quote.
    if (!extractor.finish())
        return std::nullopt;
    // Finishing may append to out but must not rewrite the settled prefix.
    EXPECT_TRUE(out.starts_with(settled));
    return out;
}

// The file cut once at every offset, and fed one byte at a time.
void expect_any_boundary_gives(const std::string& file, const std::optional<std::string>& expected,
                               const std::string& name) {
    EXPECT_EQ(extract_in_chunks(file, {1}), expected) << name << ", one byte at a time";
    // A cut at 0 feeds an empty chunk first, and a cut at file.size() feeds everything at once;
    // the second size always covers the rest.
    for (std::size_t cut = 0; cut <= file.size(); ++cut)
        EXPECT_EQ(extract_in_chunks(file, {cut, file.size()}), expected)
            << name << ", cut at " << cut;
}

std::string entry(const std::string& value) {
    return "{\n[\"lastExport\"] = " + value + ",\n}";
}

TEST(ExtractExport, FollowsTheLuaStringRules) {
    const std::string e_acute = "\xC3\xA9";
    const std::string replacement = "\xEF\xBF\xBD";
    // Only blanks and tabs may surround '='. A backslash followed by CR keeps the CR and the LF
    // follows raw. "\9x" reads one digit, which gives byte 9, a tab. "\0655" reads 065, which is
    // 'A', then '5'. For "\195" before a raw 0xA9, the stray byte becomes U+FFFD first, which
    // leaves an invalid sequence. Before a raw 0xFF, the backslash escapes the first byte of the
    // U+FFFD that replaces it.
    const ExtractCase cases[] = {
        {"plain", entry("\"abc\""), "abc"},
        {"blanks and tabs around =", "[\"lastExport\"] \t = \t\"x\"", "x"},
        {"line break before =", "[\"lastExport\"]\n= \"x\"", std::nullopt},
        {"line break after =", "[\"lastExport\"] =\n\"x\"", std::nullopt},
        {"carriage return before =", "[\"lastExport\"]\r= \"x\"", std::nullopt},
        {"letter escapes", entry(R"("a\nb\rc\td")"), "a\nb\rc\td"},
        {"backslash before line feed", entry("\"a\\\nb\""), "a\nb"},
        {"backslash before CR LF", entry("\"a\\\r\nb\""), "a\r\nb"},
        {"escaped backslash", entry(R"("a\\b")"), "a\\b"},
        {"escaped quote does not end", entry(R"("say \"hi\"")"), "say \"hi\""},
        {"other letters stand for themselves", entry(R"("\a\b\f\v\x\z\'")"), "abfvxz'"},
        {"decimal escape", entry(R"("\65")"), "A"},
        {"at most three digits", entry(R"("\0655")"), "A5"},
        {"one digit then a letter", entry(R"("\9x")"), "\tx"},
        {"value above 255 gives 255, not UTF-8", entry(R"("\999")"), std::nullopt},
        {"byte 255 alone is not UTF-8", entry(R"("\300")"), std::nullopt},
        {"escaped UTF-8 sequence", entry(R"("caf\195\169")"), "caf" + e_acute},
        {"raw four-byte character",
         entry("\"a\xF0\x9F\x98\x80"
               "b\""),
         "a\xF0\x9F\x98\x80"
         "b"},
        {"raw sequence cut short by ASCII", entry("\"\xE2\x82x\xE2\x82\""),
         replacement + "x" + replacement},
        {"raw invalid byte becomes U+FFFD",
         entry("\"a\xFF"
               "b\""),
         "a" + replacement + "b"},
        {"backslash before raw invalid byte", entry("\"\\\xFF\""), replacement},
        {"backslash before raw multibyte", entry("\"\\" + e_acute + "\""), e_acute},
        {"escaped lead byte then raw stray continuation", entry("\"\\195\xA9\""), std::nullopt},
        {"empty string", entry("\"\""), std::nullopt},
        {"no closing quote", "[\"lastExport\"] = \"abc", std::nullopt},
        {"backslash at the very end", "[\"lastExport\"] = \"abc\\", std::nullopt},
        {"key at the very end", "[\"lastExport\"]", std::nullopt},
        {"single quotes", entry("'abc'"), std::nullopt},
        {"long brackets", entry("[[abc]]"), std::nullopt},
        {"bare identifier key", "lastExport = \"abc\"", std::nullopt},
        {"key in other letter case", "[\"LastExport\"] = \"abc\"", std::nullopt},
        {"earlier occurrence inside a string is the one tried",
         "[\"note\"] = '[\"lastExport\"] here',\n[\"lastExport\"] = \"x\"", std::nullopt},
        {"only the first entry is tried", "[\"lastExport\"] = 5,\n[\"lastExport\"] = \"x\"",
         std::nullopt},
        {"multi-line value", entry("\"line1\nline2\""), "line1\nline2"},
    };
    // Each case is checked on the whole file and then at every chunk boundary.
    for (const ExtractCase& c : cases) {
        EXPECT_EQ(extract_export(c.file), c.expected) << c.name;
        expect_any_boundary_gives(c.file, c.expected, c.name);
    }
}

TEST(ExtractExport, FindsTheKeyAndDecodesAcrossBlockBoundaries) {
    // Long plain runs with escapes and non-ASCII text at every offset, so both
    // the wide scans and their byte-by-byte tails are crossed: past two blocks of
    // 64 bytes, so that a run also ends exactly at a block's end.
    for (std::size_t pad = 0; pad < 140; ++pad) {
        // Decoys share the key's first bytes and its "Ex".
        const std::string lead = std::string(pad, 'E') + "[\"lastExpo\"] [\"lastExports\"]";
        // The x padding moves the escape and the two-byte character to each offset in turn.
        const std::string body = std::string(pad, 'x') + "\\n" + "\xC3\xA9" + std::string(33, 'y');
        // The trailing backslash-quote is an escaped quote, so it appears as a literal '"' at the
        // end of expected.
        const std::string file = lead + " [\"lastExport\"] = \"" + body + "\\\"" + "\"";
        const std::string expected =
            std::string(pad, 'x') + "\n" + "\xC3\xA9" + std::string(33, 'y') + "\"";
        EXPECT_EQ(extract_export(file), expected) << "pad " << pad;
        // The chunk size changes with pad, from 1 byte up to 140.
        EXPECT_EQ(extract_in_chunks(file, {pad + 1}), expected) << "pad " << pad;
        // The key finder must give the same offset as a plain find, so the decoys are skipped.
        EXPECT_EQ(find_export_key(file), file.find("[\"lastExport\"]")) << "pad " << pad;
    }
}

// The rules read literally: decode the whole file first, then walk it byte by byte.
std::optional<std::string> reference_extract(std::string_view raw) {
    // Repairing the whole file first means invalid raw bytes become U+FFFD before escapes are
    // read; that is why a backslash before 0xFF escapes the replacement's first byte.
    const std::string text = utf8_lossy(raw);
    // Only the first occurrence is tried: if '=' and a quote do not follow it, the result is
    // nullopt without searching further.
    std::size_t i = text.find(EXPORT_KEY);
    if (i == std::string::npos)
        return std::nullopt;
    i += EXPORT_KEY.size();
    // Only blanks and tabs are skipped, so a line break on either side of '=' fails the next
    // check.
    auto skip = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skip();
    if (i >= text.size() || text[i] != '=')
        return std::nullopt;
    ++i;
    skip();
    if (i >= text.size() || text[i] != '"')
        return std::nullopt;
    ++i;
    std::string out;
    for (;;) {
        if (i >= text.size())
            return std::nullopt;
        const char c = text[i++];
        if (c == '"')
            break;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= text.size())
            return std::nullopt;
        const char e = text[i++];
        // A backslash-LF becomes a line feed, while a backslash-CR falls through to the last
        // branch and keeps the CR.
        if (e == 'n' || e == '\n') {
            out.push_back('\n');
        } else if (e == 'r') {
            out.push_back('\r');
        } else if (e == 't') {
            out.push_back('\t');
        } else if (e >= '0' && e <= '9') {
            int v = e - '0';
            // At most two more digits are read, three in all: "\0655" gives 65 and leaves the '5'
            // as text.
            for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++k) {
                v = v * 10 + (text[i++] - '0');
            }
            // For example, \999 is clamped to byte 255, which alone is not valid UTF-8, so the
            // final check rejects the value.
            out.push_back(static_cast<char>(v > 255 ? 255 : v));
        } else {
            out.push_back(e);
        }
    }
    // Invalid UTF-8 here can come only from decimal escapes, because raw bytes were repaired
    // beforehand; an empty value is rejected too.
    if (out.empty() || !is_valid_utf8(out))
        return std::nullopt;
    return out;
}

TEST(ExtractExport, AgreesWithTheRulesReadLiterallyOnRandomFiles) {
    // The pieces include lone lead and continuation bytes, 0xFF, a three-byte character, the key
    // alone and the key with its opening, so random files often contain keys and broken sequences.
    const std::string alphabet[] = {"a",
                                    "\"",
                                    "\\",
                                    "1",
                                    "9",
                                    "n",
                                    "\n",
                                    "\r",
                                    " ",
                                    "\t",
                                    "=",
                                    "\xC3",
                                    "\xA9",
                                    "\xFF",
                                    "\xE2\x82\xAC",
                                    "[\"lastExport\"]",
                                    "[\"lastExport\"] = \""};
    // A fixed seed makes any failing file reproducible; the file is also printed in the failure
    // message.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_int_distribution<std::size_t> chunk(1, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string file;
        for (int k = length(random); k > 0; --k)
            file += alphabet[pick(random)];
        const std::optional<std::string> expected = reference_extract(file);
        ASSERT_EQ(extract_export(file), expected) << testing::PrintToString(file);
        // Three random sizes from 1 to 24, the last repeating until the file ends.
        const std::vector<std::size_t> sizes = {chunk(random), chunk(random), chunk(random)};
        ASSERT_EQ(extract_in_chunks(file, sizes), expected)
            << testing::PrintToString(file) << " in chunks of " << testing::PrintToString(sizes);
    }
}

}  // namespace
}  // namespace tolvane
