// The loop itself, under Wine: marshalling from other threads, exit codes, the
// setup hook, managed state, and the budget a page's call holds while it waits.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <future>
#include <thread>

#include "display_test.h"
#include "shell/app.h"
#include "shell/app_core.h"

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

shell::BridgeCall call_holding(shell::BodyBudget& budget, std::size_t bytes) {
    shell::BridgeCall call;
    call.command = "large";
    call.args.kind = tolvane::json::Kind::Object;
    call.budget_lease = budget.lease();
    EXPECT_TRUE(call.budget_lease.resize(bytes));
    return call;
}

// A page that leaves before its answer ends its connection, not its call: the
// budget stays taken while the call waits behind a busy loop, and comes back
// once the loop has run it.
TEST_F(EventLoop, AQueuedCallHoldsItsBudgetUntilTheLoopHasRunIt) {
    shell::BodyBudget budget(1000);
    std::size_t while_running = 0;
    shell::Builder builder;
    builder.invoke_handler([&](const shell::AppHandle&, shell::Invocation& inv) {
        while_running = budget.in_use();
        inv.resolver.resolve_null();
        return true;
    });
    std::size_t while_queued = 0;
    std::size_t after_run = 1;
    std::thread worker;
    builder.setup([&](const shell::AppHandle& app) -> tolvane::Result<void> {
        worker = std::thread([&, app] {
            std::promise<void> queued;
            app.run_on_loop([done = queued.get_future().share()] { done.wait(); });
            app.core()->queue_call(call_holding(budget, 600));
            while_queued = budget.in_use();
            queued.set_value();
            // The loop runs closures in order: this one comes after the call.
            std::promise<std::size_t> later;
            app.run_on_loop([&] { later.set_value(budget.in_use()); });
            after_run = later.get_future().get();
            app.exit(0);
        });
        return {};
    });
    auto app = builder.build(empty_context());
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app.value().run(), 0);
    worker.join();
    EXPECT_EQ(while_queued, 600u);
    EXPECT_EQ(while_running, 600u);
    EXPECT_EQ(after_run, 0u);
}

TEST_F(EventLoop, ADroppedCallGivesItsBudgetBack) {
    shell::BodyBudget budget(1000);
    {
        // Queued on a loop that never runs: dropped unrun when the application ends.
        auto app = shell::Builder().build(empty_context());
        ASSERT_TRUE(app) << app.error();
        const shell::AppHandle handle = app.value().handle();
        handle.core()->queue_call(call_holding(budget, 600));
        EXPECT_EQ(budget.in_use(), 600u);
    }
    EXPECT_EQ(budget.in_use(), 0u);

    // Handed over after the end: refused at once, with its budget.
    shell::Builder builder;
    builder.setup([](const shell::AppHandle& app) -> tolvane::Result<void> {
        app.exit(0);
        return {};
    });
    auto app = builder.build(empty_context());
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app.value().run(), 0);
    std::string refusal;
    shell::BridgeCall late = call_holding(budget, 600);
    late.resolver = shell::Resolver("large", [&](bool, std::string json) { refusal = json; });
    app.value().handle().core()->queue_call(std::move(late));
    EXPECT_EQ(budget.in_use(), 0u);
    EXPECT_EQ(refusal, "\"the application is shutting down\"");
}

}  // namespace
