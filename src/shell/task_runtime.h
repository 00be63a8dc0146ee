#pragma once
// Worker threads for tasks and a pool for blocking jobs. A task waits for a
// blocking job by handing over what to do with its result (the continuation),
// so no worker is held while the job runs; the continuation runs on a worker.
// Workers start with the work and end after a while without any, so a program
// at rest keeps none (each thread holds its stack's touched pages).

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/result.h"

namespace shell {

class TaskRuntime {
  public:
    // How long an idle worker waits for a task before it ends.
    static constexpr std::chrono::milliseconds IDLE_END{5000};

    // Up to `workers` task threads, each started when a task finds every
    // running worker busy and ended once it has waited `idle_end` for a task;
    // blocking jobs get threads of their own, up to max_blocking at a time (the
    // rest wait in line).
    explicit TaskRuntime(unsigned workers = 2, unsigned max_blocking = 32,
                         std::chrono::milliseconds idle_end = IDLE_END);
    ~TaskRuntime();  // shutdown() with its default budget
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Runs the task on a worker thread. Any thread. false after shutdown.
    bool spawn(std::function<void()> task);

    // Runs the job on the blocking pool, then `then` on a worker thread with the
    // job's value, or with an error describing why the job failed (it threw, or
    // the runtime shut down before it ran). Any thread. false after shutdown
    // (then is not called).
    template <class T>
    bool spawn_blocking(std::function<T()> job, std::function<void(tolvane::Result<T>)> then);

    // Stops taking work, lets running tasks end, waits at most `budget` for the
    // worker threads and logs what it left behind. Called once, by the shell's
    // loop thread at exit; later calls do nothing.
    void shutdown(std::chrono::milliseconds budget = std::chrono::milliseconds(2000));

    // How many task threads are running now. Any thread.
    unsigned live_workers() const;

    // The text a failed job's exception gives: "task failed: {what}".
    static std::string failure_text(std::exception_ptr error);

  private:
    struct Impl;
    bool spawn_blocking_erased(std::function<void()> job);
    // spawn() on a runtime that may already be gone: false when it is.
    static bool spawn_on(const std::weak_ptr<Impl>& runtime, std::function<void()> task);

    std::shared_ptr<Impl> impl_;
};

template <class T>
bool TaskRuntime::spawn_blocking(std::function<T()> job,
                                 std::function<void(tolvane::Result<T>)> then) {
    auto shared_then = std::make_shared<std::function<void(tolvane::Result<T>)>>(std::move(then));
    std::weak_ptr<Impl> weak = impl_;
    return spawn_blocking_erased([job = std::move(job), shared_then, weak]() mutable {
        std::optional<tolvane::Result<T>> outcome;
        try {
            outcome.emplace(job());
        } catch (...) {
            outcome.emplace(tolvane::Error{failure_text(std::current_exception())});
        }
        auto result = std::make_shared<tolvane::Result<T>>(std::move(*outcome));
        if (!spawn_on(weak, [shared_then, result] { (*shared_then)(std::move(*result)); })) {
            // The runtime is going away: still settle the waiting side, here.
            (*shared_then)(tolvane::Error{"task failed: the task runtime shut down"});
        }
    });
}

}  // namespace shell
