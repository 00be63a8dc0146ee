/*
 * Checks pure helpers for what the page host serves and what the tray shows. They cover
 * decompressing brotli content under an optional size limit, choosing a content type from a path's
 * extension, placing the bridge's scripts before a page's own, and cutting tooltip text to 127
 * UTF-16 units. Each is checked by its returned value alone, with no shared state between tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/page_host/content.h"
#include "shell/tooltip_text.h"

namespace {

// "hello brotli page\n", compressed with the brotli command.
const std::vector<std::uint8_t> HELLO = {0x21, 0x44, 0x00, 0x04, 0x68, 0x65, 0x6c, 0x6c,
                                         0x6f, 0x20, 0x62, 0x72, 0x6f, 0x74, 0x6c, 0x69,
                                         0x20, 0x70, 0x61, 0x67, 0x65, 0x0a, 0x03};

TEST(PageContent, DecompressesBrotli) {
    auto out = shell::brotli_decompress(HELLO);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out.value(), "hello brotli page\n");
}

// Refusals cover a stream cut short, a whole stream followed by an extra byte, bytes that are not
// brotli at all, and output past a given limit.
TEST(PageContent, RefusesBrokenBrotli) {
    std::vector<std::uint8_t> truncated(HELLO.begin(), HELLO.end() - 3);
    EXPECT_FALSE(shell::brotli_decompress(truncated));
    std::vector<std::uint8_t> trailing = HELLO;
    trailing.push_back(0);
    EXPECT_FALSE(shell::brotli_decompress(trailing));
    EXPECT_FALSE(shell::brotli_decompress(std::vector<std::uint8_t>{0xff, 0xff, 0xff}));
    // The second argument caps the decompressed size; 5 is below the 18 bytes expected above, so
    // the whole call fails rather than giving back a prefix.
    EXPECT_FALSE(shell::brotli_decompress(HELLO, 5));  // longer than allowed
}

// The extension is matched without regard to case and only in the last path segment, so
// "/dir.js/file" has none and falls back to application/octet-stream, as "/noext" does.
TEST(PageContent, ContentTypeByExtension) {
    EXPECT_EQ(shell::content_type_for("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(shell::content_type_for("/INDEX.HTM"), "text/html; charset=utf-8");
    EXPECT_EQ(shell::content_type_for("/main.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(shell::content_type_for("/style.css"), "text/css; charset=utf-8");
    EXPECT_EQ(shell::content_type_for("/a/icon.png"), "image/png");
    EXPECT_EQ(shell::content_type_for("/dir.js/file"), "application/octet-stream");
    EXPECT_EQ(shell::content_type_for("/noext"), "application/octet-stream");
}

// The tag always lands before the page's first script. It goes after an opening head tag (any
// case, attributes allowed, but not header), else after a doctype or html tag, else just before
// the first script, else at the very start. Each script is followed by a newline inside the one
// tag.
TEST(PageContent, BridgeGoesBeforeThePagesScripts) {
    const std::vector<std::string> scripts = {"B()", "C()"};
    const std::string tag = "<script>B()\nC()\n</script>";
    struct Case {
        std::string html;
        std::string expected;
    };
    const Case cases[] = {
        {"<!doctype html><html><head><title>t</title><script src=main.js></script></head></html>",
         "<!doctype html><html><head>" + tag +
             "<title>t</title><script src=main.js></script></head></html>"},
        {"<HTML><HEAD lang=en>x</HEAD>", "<HTML><HEAD lang=en>" + tag + "x</HEAD>"},
        {"<header>h</header><script>p()</script>",
         "<header>h</header>" + tag + "<script>p()</script>"},
        {"<script>early()</script><head></head>", tag + "<script>early()</script><head></head>"},
        {"<!DOCTYPE html><body>b</body>", "<!DOCTYPE html>" + tag + "<body>b</body>"},
        {"<html lang=en><body>", "<html lang=en>" + tag + "<body>"},
        {"plain", tag + "plain"},
        {"", tag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.html));
        EXPECT_EQ(shell::inject_scripts(c.html, scripts), c.expected);
    }
}

// A closing script sequence inside a script, in any case, has its slash written as "<\/", so the
// browser cannot end the tag there; the JavaScript string's value is unchanged by that escape.
TEST(PageContent, InjectedScriptCannotBeEndedEarly) {
    const std::string out = shell::inject_scripts("<head>", {"x = '</SCRIPT><b>'"});
    EXPECT_EQ(out, "<head><script>x = '<\\/SCRIPT><b>'\n</script>");
}

// Text longer than 127 UTF-16 units is cut to 127, with nothing appended.
TEST(TrayTooltip, ShortensAtACharacterBoundary) {
    EXPECT_EQ(shell::shorten_tooltip(L"short"), L"short");
    const std::wstring exact(127, L'a');
    EXPECT_EQ(shell::shorten_tooltip(exact), exact);
    EXPECT_EQ(shell::shorten_tooltip(exact + L"b"), exact);
    // A pair that would straddle the limit is left out whole.
    const std::wstring pair = L"\xD83D\xDE00";
    // 126 units plus a two-unit pair would make 128, so the pair is dropped whole rather than
    // split. With 125 units the pair ends exactly at 127 and is kept, and only the "z" goes.
    EXPECT_EQ(shell::shorten_tooltip(std::wstring(126, L'a') + pair), std::wstring(126, L'a'));
    EXPECT_EQ(shell::shorten_tooltip(std::wstring(125, L'a') + pair + L"z"),
              std::wstring(125, L'a') + pair);
}

}  // namespace
