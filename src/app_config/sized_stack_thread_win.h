#pragma once
// A thread whose stack reservation the caller chooses (std::thread cannot).

#include <cstddef>
#include <functional>

#include "common/result.h"
#include "common/unique_handle.h"

namespace tolvane {

class SizedStackThread {
  public:
    // Starts body on a new thread with stack_bytes of reserved stack. body must
    // not throw; should it, the exception is swallowed at the thread's edge.
    // The error is the system's description of why the thread could not start.
    static Result<SizedStackThread> start(std::size_t stack_bytes, std::function<void()> body);

    SizedStackThread(SizedStackThread&&) noexcept = default;
    SizedStackThread& operator=(SizedStackThread&&) = delete;
    SizedStackThread(const SizedStackThread&) = delete;
    SizedStackThread& operator=(const SizedStackThread&) = delete;
    // Waits for the thread: a body never outlives what it was given.
    ~SizedStackThread();

    // Waits until the body has returned. Idempotent.
    void join();

  private:
    explicit SizedStackThread(UniqueHandle handle) : handle_(std::move(handle)) {}
    UniqueHandle handle_;
};

}  // namespace tolvane
