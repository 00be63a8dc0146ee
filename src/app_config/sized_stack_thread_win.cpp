#include "app_config/sized_stack_thread_win.h"

#include <memory>

#include "common/win_error.h"

namespace tolvane {

namespace {

DWORD WINAPI thread_entry(void* param) noexcept {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(param));
    try {
        (*body)();
    } catch (...) {
        // Nothing to report to: the body is where failures are caught and handed back.
    }
    return 0;
}

}  // namespace

Result<SizedStackThread> SizedStackThread::start(std::size_t stack_bytes,
                                                 std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // Without the reservation flag the size would only be the committed part and
    // the reservation would stay at the executable's default.
    HANDLE handle = ::CreateThread(nullptr, stack_bytes, thread_entry, owned.get(),
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == nullptr)
        return Error{last_error_text()};
    owned.release();  // the thread owns the body now
    return SizedStackThread(UniqueHandle(handle));
}

SizedStackThread::~SizedStackThread() {
    join();
}

void SizedStackThread::join() {
    if (!handle_)
        return;
    ::WaitForSingleObject(handle_.get(), INFINITE);
    handle_.reset();
}

}  // namespace tolvane
