/*
 * Checks the upload state's two JSON writers and its reader. Both the pretty and the compact form
 * write all four keys in one fixed order, and the pretty form reads back equal to what was
 * written. The reader accepts an object with its keys in any order or with unknown keys, and also
 * an array that gives the values by position. It refuses duplicate known keys (except repeats
 * inside "sent", where the last one wins), wrong value types, any hash that is not a plain
 * unsigned 64-bit integer, text after the value, a byte order mark and trailing commas.
 */
#include <gtest/gtest.h>

#include "sync/upload_state.h"

namespace tolvane {
namespace {

TEST(UploadStateJson, WrittenFormsListEveryKeyInOrder) {
    // A default State writes an empty "sent", null for both optional strings and false for
    // "lastOk".
    EXPECT_EQ(upload_state_to_pretty_json(State{}),
              "{\n  \"sent\": {},\n  \"lastAt\": null,\n  \"lastResult\": null,\n"
              "  \"lastOk\": false\n}");

    State state;
    // The largest 64-bit value must come out as exact digits, not rounded through a double, and
    // each backslash in the key is written doubled.
    state.sent["C:\\WoW\\_retail_\\Tolvane.lua"] = 18446744073709551615ULL;
    state.last_at = "Mar 05 09:07";
    state.last_result = "_retail_ ok";
    state.last_ok = true;
    EXPECT_EQ(upload_state_to_pretty_json(state),
              "{\n  \"sent\": {\n    \"C:\\\\WoW\\\\_retail_\\\\Tolvane.lua\": "
              "18446744073709551615\n  },\n  \"lastAt\": \"Mar 05 09:07\",\n"
              "  \"lastResult\": \"_retail_ ok\",\n  \"lastOk\": true\n}");
    EXPECT_EQ(upload_state_to_json(state),
              "{\"sent\":{\"C:\\\\WoW\\\\_retail_\\\\Tolvane.lua\":18446744073709551615},"
              "\"lastAt\":\"Mar 05 09:07\",\"lastResult\":\"_retail_ ok\",\"lastOk\":true}");
}

TEST(UploadStateJson, WrittenFormReadsBackUnchanged) {
    State state;
    state.sent["a"] = 0;
    // This key holds a quote, a backslash and a newline, so escaping is tested both ways; 0 and
    // the 64-bit maximum are the two ends of the accepted range.
    state.sent["b\"\\\n"] = 18446744073709551615ULL;
    // Only last_result is set, so last_at stays empty and has to survive the round trip as null.
    state.last_result.emplace("x");
    Result<State> back = upload_state_from_json(upload_state_to_pretty_json(state));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), state);
}

// Builds a State whose only content is one "p" entry; several cases below expect exactly this.
State with_sent(std::uint64_t hash) {
    return State{{{"p", hash}}, std::nullopt, std::nullopt, false};
}

TEST(UploadStateJson, ReadsOnlyTheAcceptedForms) {
    const State full{{{"p", 7}}, std::string("Jan 01 00:00"), std::string("r"), true};
    const State last_at_only{{}, std::string("t"), std::nullopt, false};

    // Each row is input text and the State it must read as; an empty expected value means the read
    // must fail.
    const struct {
        const char* text;
        std::optional<State> expected;  // none: unreadable
    } cases[] = {
        {"{}", State{}},
        {"[]", State{}},
        {" \r\n\t{} \n", State{}},
        {R"({"sent":{"p":7},"lastAt":"Jan 01 00:00","lastResult":"r","lastOk":true})", full},
        {R"([{"p":7},"Jan 01 00:00","r",true])", full},
        {R"([{}, "t"])", last_at_only},
        {R"({"lastOk":true,"sent":{"p":7},"lastResult":"r","lastAt":"Jan 01 00:00"})", full},
        {R"({"sent":{"p":1,"p":18446744073709551615}})", with_sent(18446744073709551615ULL)},
        {R"({"other":1,"other":[1,{"x":null}],"LastOk":"no"})", State{}},
        {R"({"lastAt":null,"lastResult":null})", State{}},
        {R"({"sent":{"p":0}})", with_sent(0)},
        // Unreadable:
        {R"({"lastOk":true,"lastOk":true})", std::nullopt},
        {R"({"sent":{},"sent":{}})", std::nullopt},
        {R"([{},null,null,false,1])", std::nullopt},
        {R"({"sent":null})", std::nullopt},
        {R"({"sent":[]})", std::nullopt},
        {R"({"sent":{"p":18446744073709551616}})", std::nullopt},
        {R"({"sent":{"p":-1}})", std::nullopt},
        {R"({"sent":{"p":-0}})", std::nullopt},
        {R"({"sent":{"p":1.5}})", std::nullopt},
        {R"({"sent":{"p":1.0}})", std::nullopt},
        {R"({"sent":{"p":1e3}})", std::nullopt},
        {R"({"sent":{"p":"1"}})", std::nullopt},
        {R"({"lastAt":5})", std::nullopt},
        {R"({"lastOk":0})", std::nullopt},
        {R"({"lastOk":null})", std::nullopt},
        {R"({} x)", std::nullopt},
        {R"({}{})", std::nullopt},
        {"null", std::nullopt},
        {"\"x\"", std::nullopt},
        {"3", std::nullopt},
        {"", std::nullopt},
        {"\xEF\xBB\xBF{}", std::nullopt},
        {R"({"sent":{},})", std::nullopt},
    };
    for (const auto& c : cases) {
        Result<State> read = upload_state_from_json(c.text);
        if (c.expected) {
            // ASSERT rather than EXPECT, so that value() is never called on a failed read; the
            // reader's error text is printed with the input.
            ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
            EXPECT_EQ(read.value(), *c.expected) << c.text;
        } else {
            EXPECT_FALSE(read.ok()) << c.text;
        }
    }
}

}  // namespace
}  // namespace tolvane
