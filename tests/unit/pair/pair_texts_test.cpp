// The texts of pairing: the typed code, the request body, the answer's token,
// the server's error message and the link status.
#include <gtest/gtest.h>

#include "common/fixed_values.h"
#include "pair/pair_request.h"
#include "pair/pairing.h"
#include "pair/server_error.h"

namespace tolvane {
namespace {

TEST(PairCode, NormalisesWhatTheUserTyped) {
    struct Case {
        const char* typed;
        const char* code;  // nullptr: refused
    };
    const Case cases[] = {
        {"abcd-efgh", "ABCDEFGH"},
        {"ABCD EFGH", "ABCDEFGH"},
        {"AbCd EfGh", "ABCDEFGH"},
        {"--sync-once", "SYNCONCE"},
        {" 1a2b\t3c4d\n", "1A2B3C4D"},
        {"ABCD-EFGH-1", nullptr},  // nine letters and digits
        {"\xC3\x84"
         "BCD-EFGH",
         nullptr},  // the non-ASCII letter drops, seven are left
        {"ABCD-EFG", nullptr},
        {"", nullptr},
        {"\xEF\xBC\xA1"
         "BCDEFGH",
         nullptr},  // a full-width A is not an ASCII letter
    };
    for (const Case& c : cases) {
        const auto code = normalize_pair_code(c.typed);
        if (c.code) {
            ASSERT_TRUE(code.has_value()) << c.typed;
            EXPECT_EQ(*code, c.code) << c.typed;
        } else {
            EXPECT_FALSE(code.has_value()) << c.typed;
        }
    }
    EXPECT_EQ(keep_ascii_alphanumeric("a-\xC3\xA9-Z 9!"), "aZ9");
    EXPECT_EQ(SERVICE_SITE_NAME, std::string_view("Tolvane"));
    EXPECT_EQ(code_format_error(), "Codes look like ABCD-EFGH. Get one on your Tolvane dashboard.");
}

TEST(PairRequestBody, IsCompactWithCodeThenDeviceName) {
    EXPECT_EQ(pair_request_json("ABCDEFGH", "DESKTOP-1"),
              R"({"code":"ABCDEFGH","deviceName":"DESKTOP-1"})");
    EXPECT_EQ(pair_request_json("ABCDEFGH", ""), R"({"code":"ABCDEFGH","deviceName":""})");
    // Quotation mark, reverse solidus and controls escaped; non-ASCII as itself.
    EXPECT_EQ(pair_request_json("ABCDEFGH", "Jö's \"PC\"\\\x01"),
              "{\"code\":\"ABCDEFGH\",\"deviceName\":\"Jö's \\\"PC\\\"\\\\\\u0001\"}");
}

TEST(PairResponse, AcceptsOnlyAStringTokenWithThePrefix) {
    // The prefix the service's tokens carry, written out: taken from the
    // constant, the accepted token would move with it.
    EXPECT_EQ(DEVICE_TOKEN_PREFIX, std::string_view("tvd1_"));
    const std::string token = "tvd1_abc ";
    const auto good = token_from_pair_response(R"({"user":1,"token":")" + token + R"("})");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), token);  // taken as sent, trailing blank included

    const std::string refused = "The server did not send a device token.";
    const char* no_token[] = {
        R"({"token":"xyz_1abc"})", R"({"token":42})", R"({"ok":true})", R"(["tvd1_abc"])",
        R"({"token":"TVD1_abc"})",  // the prefix is compared case-sensitively
    };
    for (const char* body : no_token) {
        const auto result = token_from_pair_response(body);
        ASSERT_FALSE(result.ok()) << body;
        EXPECT_EQ(result.error(), refused) << body;
    }

    // Not JSON at all: the reader's own description, which names the position.
    const auto empty = token_from_pair_response("");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "EOF while parsing a value at line 1 column 0");
    const auto html = token_from_pair_response("<html>");
    ASSERT_FALSE(html.ok());
    EXPECT_NE(html.error().find(" at line 1 column "), std::string::npos) << html.error();
}

TEST(ServerErrorMessage, UsesTheBodysStringErrorElseTheStatus) {
    struct Case {
        std::uint16_t status;
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {401, R"({"error":"This code has expired."})", "This code has expired."},
        {409, R"({"error":""})", ""},
        {502, "<html><body>Bad gateway</body></html>", "Server answered HTTP 502"},
        {400, R"({"error":42})", "Server answered HTTP 400"},
        {500, "", "Server answered HTTP 500"},
        {404, R"(["error"])", "Server answered HTTP 404"},
        {422, R"({"message":"x"})", "Server answered HTTP 422"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server_error_message(c.status, c.body), c.message) << c.body;
    }
}

TEST(PairStatusText, LinkedThenServerCompact) {
    EXPECT_EQ(pair_status_to_json({true, "https://example.test"}),
              R"({"linked":true,"server":"https://example.test"})");
    EXPECT_EQ(pair_status_to_json({false, "http://a/\"b"}),
              R"({"linked":false,"server":"http://a/\"b"})");
    EXPECT_EQ(format_linked_message("Jö PC"), "pair: linked as \"Jö PC\"");
}

}  // namespace
}  // namespace tolvane
