#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "shell/page_host/server.h"
#include "shell/page_host/socket.h"
#include "shell/shell_log_capture.h"
#include "shell/win_handles.h"

namespace {

using namespace std::chrono_literals;

// A client socket connected to the server's port, or none when nothing listens.
shell::UniqueSocket connect_to(std::uint16_t port) {
    shell::UniqueSocket client(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        client.reset();
    return client;
}

// Quitting must end even when the accepting thread never hears of it: the
// tray icon is already gone by then, and a process that never ends shows the
// user nothing.
TEST(PageServer, AStopEndsEvenWhenItsWakeUpIsLost) {
    tolvane::test::ShellLogCapture log;
    shell::PageServerSetup setup;
    setup.sessions = std::make_shared<shell::PageSessions>(nullptr);
    setup.lose_stop_wake_up = true;
    auto server = shell::PageServer::start(std::move(setup));
    ASSERT_TRUE(server) << server.error();
    // Once it has refused a request, the accepting thread waits again.
    const std::uint16_t port = server.value()->port();
    {
        shell::UniqueSocket client = connect_to(port);
        ASSERT_TRUE(client);
        const std::atomic<bool> never_stopping{false};
        ASSERT_EQ(shell::send_all(client.get(), "garbage\r\n\r\n", shell::PageClock::now() + 10s,
                                  never_stopping),
                  shell::SendOutcome::Sent);
        char answer[16] = {};
        ASSERT_GT(::recv(client.get(), answer, sizeof answer - 1, 0), 0);
        EXPECT_STREQ(answer, "HTTP/1.1 400 Ba");
    }
    std::this_thread::sleep_for(100ms);

    // The stop runs on a thread of its own that holds the server, so that a
    // stop that hangs fails the test instead of hanging it.
    std::shared_ptr<shell::PageServer> running = std::move(server).value();
    auto done = std::make_shared<std::promise<void>>();
    auto stopped = done->get_future();
    std::thread([running, done] {
        running->stop();
        done->set_value();
    }).detach();
    ASSERT_EQ(stopped.wait_for(3s), std::future_status::ready) << "the stop did not end within 3 s";
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "shell: page host's accepting thread did not stop; left behind"});

    // The thread left behind ends at the next thing it hears, closing the
    // listener as it goes: once nothing can connect, it is gone, and leaves
    // nothing blocked in the test's process.
    bool ended = false;
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         !ended && std::chrono::steady_clock::now() < until;) {
        ended = !connect_to(port);
        if (!ended)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended) << "the accepting thread left behind never ended";
}

}  // namespace
