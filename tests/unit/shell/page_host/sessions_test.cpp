#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "shell/page_host/sessions.h"
#include "shell/shell_log_capture.h"

namespace {

using namespace std::chrono_literals;

// A name and a number; appended, as GCC 12 warns falsely on some "a" + std::string chains.
std::string named(std::string_view name, std::size_t n) {
    std::string out(name);
    out.append(std::to_string(n));
    return out;
}

TEST(PageSessions, EventsReachOnlySubscribedPages) {
    shell::PageSessions sessions(nullptr);
    ASSERT_TRUE(sessions.subscribe("page-aaaa", "main", "status"));
    ASSERT_TRUE(sessions.subscribe("page-bbbb", "main", "other"));
    ASSERT_TRUE(sessions.subscribe("page-cccc", "second", "status"));
    auto a = sessions.open_stream("page-aaaa", "main");
    auto b = sessions.open_stream("page-bbbb", "main");
    auto c = sessions.open_stream("page-cccc", "second");

    sessions.emit("status", "{\"n\":1}");
    sessions.emit("status", "2", std::string("second"));
    EXPECT_EQ(a->next(0ms), "data: {\"event\":\"status\",\"payload\":{\"n\":1}}\n\n");
    EXPECT_EQ(a->next(0ms), std::nullopt);
    EXPECT_EQ(b->next(0ms), std::nullopt);
    EXPECT_EQ(c->next(0ms), "data: {\"event\":\"status\",\"payload\":{\"n\":1}}\n\n");
    EXPECT_EQ(c->next(0ms), "data: {\"event\":\"status\",\"payload\":2}\n\n");

    sessions.unsubscribe("page-aaaa", "status");
    sessions.emit("status", "3");
    EXPECT_EQ(a->next(0ms), std::nullopt);
}

TEST(PageSessions, EventsWaitForTheStreamAndStreamsAreCounted) {
    std::vector<std::string> changes;
    shell::PageSessions sessions([&](const std::string& label) { changes.push_back(label); });
    ASSERT_TRUE(sessions.subscribe("page-aaaa", "main", "e"));
    sessions.emit("e", "1");  // before the page's stream is open
    {
        auto stream = sessions.open_stream("page-aaaa", "main");
        EXPECT_EQ(sessions.live_streams("main"), 1u);
        EXPECT_EQ(stream->next(0ms), "data: {\"event\":\"e\",\"payload\":1}\n\n");
    }
    EXPECT_EQ(sessions.live_streams("main"), 0u);
    EXPECT_EQ(changes, (std::vector<std::string>{"main", "main"}));

    auto stream = sessions.open_stream("page-aaaa", "main");
    sessions.stop();
    EXPECT_EQ(stream->next(1000ms), std::nullopt);
    EXPECT_TRUE(stream->stopped());
}

// A stream's thread sleeps until its Ready call: a call missed leaves a message
// unsent, and one made for another page's message wakes it for nothing.
TEST(PageSessions, ReadyCallsComeForTheStreamsOwnMessagesAndAtStop) {
    shell::PageSessions sessions(nullptr);
    ASSERT_TRUE(sessions.subscribe("page-aaaa", "main", "e"));
    ASSERT_TRUE(sessions.subscribe("page-bbbb", "main", "other"));
    int a_ready = 0;
    int b_ready = 0;
    auto a = sessions.open_stream("page-aaaa", "main", [&] { ++a_ready; });
    auto a_again = sessions.open_stream("page-aaaa", "main", [&] { ++a_ready; });
    auto b = sessions.open_stream("page-bbbb", "main", [&] { ++b_ready; });

    sessions.emit("e", "1");
    EXPECT_EQ(a_ready, 2);  // both of the page's streams, either may take it
    EXPECT_EQ(b_ready, 0);
    sessions.emit("e", "2", std::string("second"));  // another window's
    sessions.emit("other", "3");                     // another page's, while a's still waits
    EXPECT_EQ(a_ready, 2);
    EXPECT_EQ(b_ready, 1);

    a_again.reset();  // a closed stream is never called again
    sessions.emit("e", "4");
    EXPECT_EQ(a_ready, 3);

    sessions.stop();
    EXPECT_EQ(a_ready, 4);
    EXPECT_EQ(b_ready, 2);
}

// However often a page reconnects, it holds at most two streams: the newest
// ends its oldest, and nobody else's.
TEST(PageSessions, APagesNewestStreamsSupersedeItsOldest) {
    shell::PageSessions sessions(nullptr);
    ASSERT_TRUE(sessions.subscribe("page-aaaa", "main", "e"));
    int ready[4] = {};
    auto first = sessions.open_stream("page-aaaa", "main", [&] { ++ready[0]; });
    auto other = sessions.open_stream("page-bbbb", "main", [&] { ++ready[1]; });
    auto second = sessions.open_stream("page-aaaa", "main", [&] { ++ready[2]; });
    EXPECT_FALSE(first->superseded());
    auto third = sessions.open_stream("page-aaaa", "main", [&] { ++ready[3]; });
    EXPECT_TRUE(first->superseded());
    EXPECT_EQ(ready[0], 1);  // woken to end
    for (auto* live : {other.get(), second.get(), third.get()})
        EXPECT_FALSE(live->superseded());
    EXPECT_EQ(ready[1] + ready[2] + ready[3], 0);

    sessions.emit("e", "1");
    EXPECT_EQ(first->next(0ms), std::nullopt);  // a superseded stream takes nothing
    EXPECT_EQ(second->next(0ms), "data: {\"event\":\"e\",\"payload\":1}\n\n");

    first.reset();
    auto fourth = sessions.open_stream("page-aaaa", "main");
    EXPECT_TRUE(second->superseded());
    EXPECT_FALSE(third->superseded());
    EXPECT_FALSE(fourth->superseded());
}

TEST(PageSessions, LineBreaksCannotForgeAnEvent) {
    EXPECT_EQ(shell::PageSessions::frame("e\ndata: x", "1"),
              "data: {\"event\":\"e\\ndata: x\",\"payload\":1}\n\n");
    EXPECT_EQ(shell::PageSessions::frame("e", "[\n1]"),
              "data: {\"event\":\"e\",\"payload\":[\ndata: 1]}\n\n");
}

// What a page can make the table hold is bounded; a refusal changes nothing.
// The bounds the program ships with are written out: taken from the constants,
// the cases would move with them.
TEST(PageSessions, RefusesEventNamesAndListenersBeyondTheBounds) {
    constexpr std::size_t NAME_LIMIT = 256;
    constexpr std::size_t EVENTS_LIMIT = 64;
    shell::PageSessions sessions(nullptr);
    const std::string longest(NAME_LIMIT, 'e');
    const struct {
        std::string name;
        std::string refusal;  // empty: accepted
    } cases[] = {
        {"upload-status", ""},
        {longest, ""},
        {named(longest, 1), "event name is longer than 256 bytes"},
        {std::string(1024 * 1024, 'x'), "event name is longer than 256 bytes"},
        {"", "event name is empty"},
    };
    for (const auto& c : cases) {
        const auto added = sessions.subscribe("page-aaaa", "main", c.name);
        EXPECT_EQ(added ? std::string() : added.error(), c.refusal) << c.name.size();
    }

    for (std::size_t i = 2; i < EVENTS_LIMIT; ++i)
        ASSERT_TRUE(sessions.subscribe("page-aaaa", "main", named("e", i)));
    const auto one_more = sessions.subscribe("page-aaaa", "main", "one-more");
    ASSERT_FALSE(one_more);
    EXPECT_EQ(one_more.error(), "a page listens to at most 64 events");
    EXPECT_TRUE(sessions.subscribe("page-aaaa", "main", "upload-status"));  // already held
    EXPECT_TRUE(sessions.subscribe("page-bbbb", "main", "one-more"));       // another page

    auto stream = sessions.open_stream("page-aaaa", "main");
    sessions.emit("one-more", "1");
    EXPECT_EQ(stream->next(0ms), std::nullopt);
}

// The payload of the n-th message of a test, padded to about `size` bytes.
std::string numbered(std::size_t n, std::size_t size) {
    std::string payload = named("\"", n);
    payload += ':';
    payload.append(size, '.');
    return payload + "\"";
}

std::vector<std::string> drain(shell::PageSessions::Stream& stream, std::size_t* bytes = nullptr) {
    std::vector<std::string> out;
    while (auto message = stream.next(0ms)) {
        if (bytes)
            *bytes += message->size();
        out.push_back(message->substr(message->find("payload\":") + 9, 5));
    }
    return out;
}

// A page that never reads its stream cannot make the program hold more than a
// bounded number of bytes: the oldest messages go, the newest stay, and the
// log says so once until the page catches up. The bounds the program ships with
// are written out, so that a changed constant shows here.
TEST(PageSessions, QueuedBytesAreBoundedPerPageAndOverall) {
    constexpr std::size_t PAGE_LIMIT = 1024 * 1024;
    constexpr std::size_t ALL_LIMIT = 8 * 1024 * 1024;
    tolvane::test::ShellLogCapture log;
    shell::PageSessions sessions(nullptr);
    ASSERT_TRUE(sessions.subscribe("page-aaaa", "main", "e"));
    for (std::size_t n = 0; n < 300; ++n)
        sessions.emit("e", numbered(n, 100 * 1000));
    auto stream = sessions.open_stream("page-aaaa", "main");
    std::size_t bytes = 0;
    const auto got = drain(*stream, &bytes);
    EXPECT_LE(bytes, PAGE_LIMIT);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "\"299:");
    EXPECT_EQ(got.size(), 10u);  // ten messages of 100 kB fit in a MiB
    EXPECT_EQ(got.front(), "\"290:");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"shell: a page of window `main` does not take its events; "
                                       "dropped the oldest waiting ones"});

    // A message larger than the bound still reaches a page that reads.
    sessions.emit("e", numbered(1, 2 * PAGE_LIMIT));
    EXPECT_EQ(drain(*stream), std::vector<std::string>{"\"1:.."});

    // Many pages together stay under the overall bound; each keeps its newest.
    std::vector<std::string> pages;
    for (std::size_t p = 0; p < 40; ++p) {
        pages.push_back(named("page-", 1000 + p));
        ASSERT_TRUE(sessions.subscribe(pages.back(), "main", named("e", p)));
    }
    for (std::size_t round = 0; round < 5; ++round) {
        for (std::size_t p = 0; p < 40; ++p)
            sessions.emit(named("e", p), numbered(round, 100 * 1000));
    }
    std::size_t all = 0;
    for (const std::string& page : pages) {
        auto s = sessions.open_stream(page, "main");
        const auto got_here = drain(*s, &all);
        ASSERT_FALSE(got_here.empty()) << page;
        EXPECT_LE(got_here.size(), 5u);
        EXPECT_EQ(got_here.back(), "\"4:..");
    }
    EXPECT_LE(all, ALL_LIMIT);
    EXPECT_GT(all, ALL_LIMIT / 2);
}

}  // namespace
