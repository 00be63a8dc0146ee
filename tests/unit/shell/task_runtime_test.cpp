/*
 * Tests shell::TaskRuntime. spawn runs a task on a worker. spawn_blocking runs a job on a thread
 * other than the worker and hands its Result to a continuation that runs on a worker. Workers
 * start when there is work and end when idle, and shutdown makes both spawn forms return false.
 * Promises carry values and thread ids back to the test thread so they can be compared.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "shell/task_runtime.h"

namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, BlockingJobHandsItsResultToAWorker) {
    // With one worker, the id reported by this first task is the only worker's id, so the
    // continuation must report the same id.
    shell::TaskRuntime runtime(1);
    std::promise<std::thread::id> worker;
    ASSERT_TRUE(runtime.spawn([&] { worker.set_value(std::this_thread::get_id()); }));
    const auto worker_id = worker.get_future().get();

    std::promise<std::thread::id> job_thread;
    std::promise<std::pair<int, std::thread::id>> settled;
    ASSERT_TRUE(runtime.spawn_blocking<int>(
        [&] {
            job_thread.set_value(std::this_thread::get_id());
            return 42;
        },
        [&](tolvane::Result<int> r) {
            settled.set_value({r ? r.value() : -1, std::this_thread::get_id()});
        }));
    const auto [value, continuation_thread] = settled.get_future().get();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(continuation_thread, worker_id);
    // The job itself ran on a different thread from the worker.
    EXPECT_NE(job_thread.get_future().get(), worker_id);
}

TEST(TaskRuntime, WorkerIsFreeWhileAJobBlocks) {
    shell::TaskRuntime runtime(1);
    std::promise<void> release;
    // A shared_future is copied into the job, so the job never refers to a local of the task that
    // spawned it.
    auto released = release.get_future().share();
    std::promise<std::string> settled;
    ASSERT_TRUE(runtime.spawn([&] {
        // If the blocking job held the only worker, the second spawn below could not run and the 5
        // s wait would time out.
        runtime.spawn_blocking<std::string>(
            [released] {
                released.wait();
                return std::string("done");
            },
            [&](tolvane::Result<std::string> r) { settled.set_value(r.value()); });
    }));
    std::promise<void> other;
    ASSERT_TRUE(runtime.spawn([&] { other.set_value(); }));
    EXPECT_EQ(other.get_future().wait_for(5s), std::future_status::ready);
    release.set_value();
    EXPECT_EQ(settled.get_future().get(), "done");
}

TEST(TaskRuntime, AFailingJobGivesItsDescription) {
    shell::TaskRuntime runtime;
    std::promise<std::string> settled;
    runtime.spawn_blocking<int>(
        []() -> int { throw std::runtime_error("no network"); },
        [&](tolvane::Result<int> r) { settled.set_value(r ? "value" : r.error()); });
    EXPECT_EQ(settled.get_future().get(), "task failed: no network");
}

// Waits until the runtime has the given number of workers, at most 10 s.
bool workers_become(const shell::TaskRuntime& runtime, unsigned count) {
    // The loop yields instead of sleeping, and it returns false after 10 s so the test fails
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (runtime.live_workers() != count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(TaskRuntime, WorkersStartWithWorkAndEndWhenIdle) {
    // Allows up to two workers; the 50 ms last argument is kept short so that idle workers end
    // quickly in workers_become below.
    shell::TaskRuntime runtime(2, 32, 50ms);
    EXPECT_EQ(runtime.live_workers(), 0u);  // nothing to do: no thread

    // Two tasks that wait for each other need both workers at once.
    std::promise<void> first_running;
    std::promise<void> second_done;
    const std::shared_future<void> second = second_done.get_future().share();
    // The first task keeps its worker busy until the second task completes (up to 10 s), so the
    // second task can run only on another worker.
    ASSERT_TRUE(runtime.spawn([&first_running, second] {
        first_running.set_value();
        second.wait_for(10s);
    }));
    // Waiting until the first task is running guarantees that the second spawn really needs a
    // second worker.
    first_running.get_future().wait();
    ASSERT_TRUE(runtime.spawn([&] { second_done.set_value(); }));
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready)
        << "the second task found no worker while the first ran";
    ASSERT_TRUE(workers_become(runtime, 0)) << "idle workers did not end";

    // A task after that starts a worker again.
    std::promise<void> again;
    ASSERT_TRUE(runtime.spawn([&] { again.set_value(); }));
    EXPECT_EQ(again.get_future().wait_for(5s), std::future_status::ready);
}

TEST(TaskRuntime, RefusesWorkAfterShutdown) {
    shell::TaskRuntime runtime;
    // After shutdown, spawn and spawn_blocking both refuse new work and return false.
    runtime.shutdown(100ms);
    EXPECT_FALSE(runtime.spawn([] {}));
    EXPECT_FALSE(runtime.spawn_blocking<int>([] { return 1; }, [](tolvane::Result<int>) {}));
}

}  // namespace
