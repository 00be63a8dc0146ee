// Design: up to a fixed number of worker threads take tasks from one queue. A
// task that finds more tasks queued than workers waiting starts one more
// worker; a worker that waits the idle time for a task ends. Blocking
// jobs get a detached thread each, up to a limit (the rest wait in a second
// queue), so a slow job never holds a worker; its continuation comes back to
// the worker queue. Shutdown stops both queues, drops work that has not begun,
// and waits a bounded time for the workers; blocking threads are never waited
// for (they may sit in a network call) and settle their continuation with an
// error once they end.

#include "shell/task_runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/shell_log.h"

namespace shell {

struct TaskRuntime::Impl : std::enable_shared_from_this<TaskRuntime::Impl> {
    std::mutex lock;  // guards everything below
    std::condition_variable work_ready;
    std::condition_variable worker_gone;
    std::deque<std::function<void()>> tasks;
    std::deque<std::function<void()>> waiting_jobs;
    unsigned running_jobs = 0;
    unsigned max_blocking = 32;
    unsigned max_workers = 2;
    unsigned live_workers = 0;
    unsigned waiting_workers = 0;
    std::chrono::milliseconds idle_end = IDLE_END;
    bool stopping = false;

    static void run_guarded(std::function<void()>& work) noexcept {
        try {
            work();
        } catch (const std::exception& e) {
            shell_log(LogLevel::Warn, std::string("shell: task failed: ") + e.what());
        } catch (...) {
            shell_log(LogLevel::Warn, "shell: task failed");
        }
    }

    void worker_main() noexcept {
        std::unique_lock guard(lock);
        for (;;) {
            ++waiting_workers;
            const bool woken =
                work_ready.wait_for(guard, idle_end, [&] { return stopping || !tasks.empty(); });
            --waiting_workers;
            if (!woken || tasks.empty())
                break;  // idle for long enough, or stopping
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            guard.unlock();
            run_guarded(task);
            task = nullptr;  // its captures go before the lock is taken again
            guard.lock();
        }
        --live_workers;
        worker_gone.notify_all();
    }

    // Called with the lock held, after a task was queued: one more worker when
    // the waiting ones cannot take every queued task.
    void add_worker_if_needed() {
        if (tasks.size() <= waiting_workers || live_workers >= max_workers)
            return;
        try {
            std::thread([self = shared_from_this()]() noexcept { self->worker_main(); }).detach();
            ++live_workers;
        } catch (...) {
            shell_log(LogLevel::Warn, "shell: could not start a task worker");
        }
    }

    // Called with the lock held.
    bool start_job_thread(std::function<void()> job) {
        auto self = shared_from_this();
        try {
            std::thread([self, job = std::move(job)]() mutable noexcept {
                self->job_thread_main(std::move(job));
            }).detach();
        } catch (...) {
            return false;
        }
        ++running_jobs;
        return true;
    }

    void job_thread_main(std::function<void()> job) noexcept {
        for (;;) {
            run_guarded(job);
            std::lock_guard guard(lock);
            if (stopping || waiting_jobs.empty()) {
                --running_jobs;
                return;
            }
            job = std::move(waiting_jobs.front());
            waiting_jobs.pop_front();
        }
    }
};

TaskRuntime::TaskRuntime(unsigned workers, unsigned max_blocking,
                         std::chrono::milliseconds idle_end)
    : impl_(std::make_shared<Impl>()) {
    impl_->max_blocking = max_blocking == 0 ? 1 : max_blocking;
    impl_->max_workers = workers == 0 ? 1 : workers;
    impl_->idle_end = idle_end;
}

TaskRuntime::~TaskRuntime() {
    shutdown();
}

bool TaskRuntime::spawn(std::function<void()> task) {
    return spawn_on(impl_, std::move(task));
}

bool TaskRuntime::spawn_on(const std::weak_ptr<Impl>& runtime, std::function<void()> task) {
    auto impl = runtime.lock();
    if (!impl)
        return false;
    std::lock_guard guard(impl->lock);
    if (impl->stopping)
        return false;
    impl->tasks.push_back(std::move(task));
    impl->add_worker_if_needed();
    if (impl->live_workers == 0) {
        impl->tasks.pop_back();  // no worker could start to run it
        return false;
    }
    impl->work_ready.notify_one();
    return true;
}

unsigned TaskRuntime::live_workers() const {
    std::lock_guard guard(impl_->lock);
    return impl_->live_workers;
}

bool TaskRuntime::spawn_blocking_erased(std::function<void()> job) {
    std::lock_guard guard(impl_->lock);
    if (impl_->stopping)
        return false;
    if (impl_->running_jobs < impl_->max_blocking && impl_->start_job_thread(job))
        return true;
    if (impl_->running_jobs == 0)
        return false;  // no thread could start and none will free up
    impl_->waiting_jobs.push_back(std::move(job));
    return true;
}

void TaskRuntime::shutdown(std::chrono::milliseconds budget) {
    std::unique_lock guard(impl_->lock);
    if (impl_->stopping)
        return;
    impl_->stopping = true;
    const size_t dropped = impl_->tasks.size() + impl_->waiting_jobs.size();
    impl_->tasks.clear();
    impl_->waiting_jobs.clear();
    impl_->work_ready.notify_all();
    const bool ended =
        impl_->worker_gone.wait_for(guard, budget, [&] { return impl_->live_workers == 0; });
    const unsigned left_workers = impl_->live_workers;
    const unsigned left_jobs = impl_->running_jobs;
    guard.unlock();
    if (dropped > 0 || !ended || left_jobs > 0) {
        shell_log(LogLevel::Info, "shell: task runtime stopped; " + std::to_string(dropped) +
                                      " queued, " + std::to_string(left_workers) +
                                      " busy workers and " + std::to_string(left_jobs) +
                                      " blocking jobs left behind");
    }
}

std::string TaskRuntime::failure_text(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("task failed: ") + e.what();
    } catch (...) {
    }
    return "task failed: unknown error";
}

}  // namespace shell
