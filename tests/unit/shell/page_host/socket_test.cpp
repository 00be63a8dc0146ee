#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/page_host/socket.h"
#include "shell/win_handles.h"

namespace {

using namespace std::chrono_literals;

const std::atomic<bool> NEVER_STOPPING{false};

// A test's own sends, on a blocking socket: they need no deadline of note.
bool send_blocking(SOCKET s, std::string_view data) {
    return shell::send_all(s, data, shell::PageClock::now() + 10s, NEVER_STOPPING) ==
           shell::SendOutcome::Sent;
}

void make_non_blocking(SOCKET s) {
    u_long non_blocking = 1;
    ASSERT_EQ(::ioctlsocket(s, FIONBIO, &non_blocking), 0);
}

// Two ends of one loopback TCP connection.
struct SocketPair {
    shell::UniqueSocket ours;
    shell::UniqueSocket theirs;
};

class PageSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { ::WSACleanup(); }

    static SocketPair connected() {
        shell::UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener.get(), 1), 0);
        EXPECT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
        SocketPair pair;
        pair.theirs.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        EXPECT_EQ(
            ::connect(pair.theirs.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        pair.ours.reset(::accept(listener.get(), nullptr, nullptr));
        return pair;
    }
};

// What comes after a body (a pipelined request, or garbage) is not read with
// it: the buffer reserved for the body never grows, so a large call holds no
// more than the budget counted for it.
TEST_F(PageSocket, ABodyIsReadToItsEndAndNoFurther) {
    const std::size_t head = 100;
    const std::size_t body = 1024 * 1024;
    const std::string after = "0123456789";
    for (std::size_t already : {std::size_t{0}, head, head + 5000}) {
        SCOPED_TRACE(already);
        SocketPair pair = connected();
        ASSERT_TRUE(pair.ours);
        std::string bytes(already, 'h');
        bytes.reserve(head + body);
        std::thread sender([&] {
            std::string rest(head + body - already, 'b');
            EXPECT_TRUE(send_blocking(pair.theirs.get(), rest + after));
        });
        const std::atomic<bool> stopping{false};
        const bool read = shell::read_exactly(pair.ours.get(), bytes, head + body,
                                              shell::PageClock::now() + 10s, stopping, 250ms);
        sender.join();
        EXPECT_TRUE(read);
        EXPECT_EQ(bytes.size(), head + body);
        EXPECT_EQ(bytes.capacity(), head + body);
        char left[32] = {};
        EXPECT_EQ(::recv(pair.ours.get(), left, sizeof left, 0), static_cast<int>(after.size()));
        EXPECT_EQ(std::string(left), after);
    }
}

TEST_F(PageSocket, ABodyReadEndsWhenThePeerLeavesOrTheHostStops) {
    {
        SocketPair pair = connected();
        send_blocking(pair.theirs.get(), "abc");
        pair.theirs.reset();
        std::string bytes;
        const std::atomic<bool> stopping{false};
        EXPECT_FALSE(shell::read_exactly(pair.ours.get(), bytes, 10, shell::PageClock::now() + 10s,
                                         stopping, 250ms));
        EXPECT_EQ(bytes, "abc");
    }
    {
        SocketPair pair = connected();
        std::string bytes;
        const std::atomic<bool> stopping{true};
        EXPECT_FALSE(shell::read_exactly(pair.ours.get(), bytes, 10, shell::PageClock::now() + 10s,
                                         stopping, 250ms));
    }
}

// No send may wait on its peer past its deadline: neither on one that stays
// and reads nothing, nor on one that has gone (under Wine a blocking send of
// more than the socket takes, to a closed peer, never returns).
TEST_F(PageSocket, ASendEndsByItsDeadlineWhateverThePeerDoes) {
    const std::string answer(4 * 1024 * 1024, 'a');
    struct Case {
        const char* name;
        bool peer_leaves;
    };
    for (const Case& c : {Case{"a peer that stays and reads nothing", false},
                          Case{"a peer that has closed", true}}) {
        SCOPED_TRACE(c.name);
        SocketPair pair = connected();
        ASSERT_TRUE(pair.ours);
        make_non_blocking(pair.ours.get());
        const int small = 4096;
        ::setsockopt(pair.theirs.get(), SOL_SOCKET, SO_RCVBUF,
                     reinterpret_cast<const char*>(&small), sizeof small);
        if (c.peer_leaves)
            pair.theirs.reset();
        const auto started = shell::PageClock::now();
        const shell::SendOutcome outcome =
            shell::send_all(pair.ours.get(), answer, started + 1s, NEVER_STOPPING);
        const auto took = shell::PageClock::now() - started;
        EXPECT_NE(outcome, shell::SendOutcome::Sent);
        if (!c.peer_leaves) {
            EXPECT_EQ(outcome, shell::SendOutcome::TimedOut);
        }
        EXPECT_LT(took, 3s);
    }
}

// An answer goes out in pieces (head, body, the braces around a result):
// they arrive as one stream, in order, whatever sizes the socket takes.
TEST_F(PageSocket, PiecesGoOutAsOneStreamInOrder) {
    SocketPair pair = connected();
    ASSERT_TRUE(pair.ours);
    make_non_blocking(pair.ours.get());
    const std::string large(3 * 1024 * 1024 + 7, 'x');
    const std::string_view pieces[] = {"head;", "", large, "}", "", "end"};
    std::string expected;
    for (std::string_view piece : pieces)
        expected += piece;
    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        for (int n; (n = ::recv(pair.theirs.get(), buffer, sizeof buffer, 0)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(
        shell::send_all(pair.ours.get(), pieces, shell::PageClock::now() + 10s, NEVER_STOPPING),
        shell::SendOutcome::Sent);
    ::shutdown(pair.ours.get(), SD_SEND);
    reader.join();
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

}  // namespace
