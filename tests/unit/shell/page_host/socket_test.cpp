#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/page_host/socket.h"
#include "shell/win_handles.h"

namespace {

using namespace std::chrono_literals;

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
            EXPECT_TRUE(shell::send_all(pair.theirs.get(), rest + after));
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
        shell::send_all(pair.theirs.get(), "abc");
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

}  // namespace
