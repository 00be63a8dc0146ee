// The loop itself, under Wine: marshalling from other threads, exit codes, the
// setup hook and managed state.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "display_test.h"
#include "shell/app.h"

namespace {

struct Counter {
    int value = 0;
};

shell::AppContext empty_context() {
    return shell::AppContext{};
}

// The loop's windows need a display (see display_test.h).
class EventLoop : public tolvane::DisplayTest {};

TEST_F(EventLoop, ExitFromAnotherThreadEndsRunWithItsCode) {
    shell::Builder builder;
    std::atomic<bool> closure_on_loop{false};
    std::thread worker;
    builder.setup([&](const shell::AppHandle& app) -> tolvane::Result<void> {
        const DWORD loop_thread = ::GetCurrentThreadId();
        worker = std::thread([app, loop_thread, &closure_on_loop] {
            app.run_on_loop([&closure_on_loop, loop_thread] {
                closure_on_loop = ::GetCurrentThreadId() == loop_thread;
            });
            app.exit(7);
        });
        return {};
    });
    auto app = builder.build(empty_context());
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app.value().run(), 7);
    worker.join();
    EXPECT_TRUE(closure_on_loop);
    // After the loop has ended, requests are dropped and say so.
    EXPECT_FALSE(app.value().handle().run_on_loop([] { ADD_FAILURE() << "ran after shutdown"; }));
}

TEST_F(EventLoop, SetupFailureGivesExitCode101) {
    shell::Builder builder;
    builder.setup(
        [](const shell::AppHandle&) -> tolvane::Result<void> { return tolvane::Error{"no tray"}; });
    auto app = builder.build(empty_context());
    ASSERT_TRUE(app);
    EXPECT_EQ(app.value().run(), 101);
}

TEST_F(EventLoop, ManagedStateIsFoundByType) {
    shell::Builder builder;
    auto counter = std::make_shared<Counter>();
    builder.manage(counter);
    auto app = builder.build(empty_context());
    ASSERT_TRUE(app);
    const shell::AppHandle handle = app.value().handle();
    EXPECT_EQ(handle.state<Counter>(), counter);
    EXPECT_EQ(handle.state<int>(), nullptr);
    EXPECT_FALSE(handle.get_window("main").has_value());
    EXPECT_FALSE(handle.tray_by_id("main").has_value());
}

TEST_F(EventLoop, MenusAndTraysAreMadeOnTheLoopThreadOnly) {
    auto app = shell::Builder().build(empty_context());
    ASSERT_TRUE(app);
    const shell::AppHandle handle = app.value().handle();
    std::thread([&] { EXPECT_FALSE(shell::MenuItem::create(handle, "x", "X", true)); }).join();
}

}  // namespace
