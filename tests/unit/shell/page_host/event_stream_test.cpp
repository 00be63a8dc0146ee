#include <gtest/gtest.h>

#include <string>

#include "shell/page_host/event_stream.h"

namespace {

// At the host's stop a page is told "exit" right after the message under way:
// never in the middle of one (the frame would be garbled), never behind the
// whole backlog (a page far behind would miss it).
TEST(EventStreamFarewell, CutsTheOutboxAtTheEndOfTheMessageUnderWay) {
    const std::string outbox = "data: one\n\n:\n\ndata: three\n\n";
    struct Case {
        std::size_t sent;
        std::size_t cut;
    };
    const std::size_t after_one = 11, after_keepalive = 14;
    for (const Case& c : {
             Case{0, 0},                                // nothing out yet: nothing kept
             Case{1, after_one},                        // one under way
             Case{after_one - 1, after_one},            // its last line feed still to go
             Case{after_one, after_one},                // between messages
             Case{after_one + 1, after_keepalive},      // the keep-alive under way
             Case{after_keepalive + 3, outbox.size()},  // the last one under way
             Case{outbox.size(), outbox.size()},        // all out
         }) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(shell::end_of_message_under_way(outbox, c.sent), c.cut);
    }
}

}  // namespace
