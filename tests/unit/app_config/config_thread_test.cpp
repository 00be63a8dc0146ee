/*
 * Checks that the application context is built on a separate thread whose reserved stack is at
 * least eight mebibytes. It also checks that an exception thrown by the builder comes back as an
 * error text rather than escaping the thread. A third test asks for an impossible stack size and
 * expects it to fail before the body ever runs. The recording builder writes its thread id and
 * stack span into file-level globals, which the first test reads once the call has returned.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "app_config/config_thread.h"
#include "app_config/sized_stack_thread_win.h"

namespace tolvane {
namespace {

// Written by recording_builder on the config thread and read only after
// build_app_context_on_config_thread returns; zero until a build has run.
DWORD builder_thread_id = 0;
ULONG_PTR builder_stack_bytes = 0;

shell::AppContext recording_builder(shell::PageFiles pages) {
    builder_thread_id = ::GetCurrentThreadId();
    ULONG_PTR low = 0, high = 0;
    ::GetCurrentThreadStackLimits(&low, &high);
    // GetCurrentThreadStackLimits reports the reserved range, so high minus low is the full stack
    // size, not just the committed part.
    builder_stack_bytes = high - low;
    shell::AppContext ctx;
    ctx.pages = std::move(pages);
    return ctx;
}

shell::AppContext throwing_builder(shell::PageFiles) {
    throw std::runtime_error("out of icons");
}

TEST(ConfigThread, BuildsOnItsOwnThreadWithAnEightMebibyteStack) {
    shell::PageFiles pages;
    pages.script_digests = {"'sha256-abc'"};
    auto ctx = build_app_context_on_config_thread(pages, recording_builder);
    ASSERT_TRUE(ctx) << ctx.error();
    EXPECT_EQ(ctx.value().pages.script_digests, pages.script_digests);
    EXPECT_NE(builder_thread_id, ::GetCurrentThreadId());
    constexpr std::size_t EIGHT_MEBIBYTES = 8 * 1024 * 1024;
    EXPECT_EQ(CONFIG_THREAD_STACK_BYTES, EIGHT_MEBIBYTES);
    // Greater-or-equal rather than equal, so a reservation rounded up beyond the asked size still
    // passes.
    EXPECT_GE(builder_stack_bytes, EIGHT_MEBIBYTES);
}

TEST(ConfigThread, FailureInsideTheThreadBecomesTheFatalLine) {
    auto ctx = build_app_context_on_config_thread({}, throwing_builder);
    ASSERT_FALSE(ctx);
    // The exception's message follows a fixed prefix and a colon.
    EXPECT_EQ(ctx.error(), "failed to create the built-in application configuration: out of icons");
}

TEST(SizedStackThread, ImpossibleStackReportsTheSystemReason) {
    bool ran = false;
    // Half of SIZE_MAX cannot be reserved, so start must fail with a reason and the lambda must
    // never run.
    auto thread = SizedStackThread::start(SIZE_MAX / 2, [&ran] { ran = true; });
    ASSERT_FALSE(thread);
    EXPECT_FALSE(thread.error().empty());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tolvane
