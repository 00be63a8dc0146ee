/*
 * Tests PageSessions: pages subscribe to event names per window, streams opened for a page receive
 * the framed messages emitted to those names, and stop ends the waiting streams.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/page_sessions.h"

namespace {

using namespace std::chrono_literals;

// Without a window label, emit reaches subscribers in every window; with one, it reaches only that
// window. Pages subscribed to other names receive nothing, and after unsubscribe nothing more
// arrives.
TEST(PageSessions, EventsReachOnlySubscribedPages) {
    shell::PageSessions sessions(nullptr);
    sessions.subscribe("page-aaaa", "main", "status");
    sessions.subscribe("page-bbbb", "main", "other");
    sessions.subscribe("page-cccc", "second", "status");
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

// The message emitted before the stream opens is queued and delivered once it opens. The
// constructor's callback gets the window label on each open and each close, hence "main" twice.
TEST(PageSessions, EventsWaitForTheStreamAndStreamsAreCounted) {
    std::vector<std::string> changes;
    shell::PageSessions sessions([&](const std::string& label) { changes.push_back(label); });
    sessions.subscribe("page-aaaa", "main", "e");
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

// A line break in the event name is escaped inside the JSON string. One in the payload is followed
// by "data: ", so it continues the same event instead of starting a new one.
TEST(PageSessions, LineBreaksCannotForgeAnEvent) {
    EXPECT_EQ(shell::PageSessions::frame("e\ndata: x", "1"),
              "data: {\"event\":\"e\\ndata: x\",\"payload\":1}\n\n");
    EXPECT_EQ(shell::PageSessions::frame("e", "[\n1]"),
              "data: {\"event\":\"e\",\"payload\":[\ndata: 1]}\n\n");
}

}  // namespace
