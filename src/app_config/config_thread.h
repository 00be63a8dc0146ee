#pragma once
// Building the application context on a short-lived thread of its own, with a
// stack large enough for the shell's configuration, while the caller waits.

#include <cstddef>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/app_context.h"

namespace tolvane {

inline constexpr std::size_t CONFIG_THREAD_STACK_BYTES = 8 * 1024 * 1024;

using AppContextBuilder = shell::AppContext (*)(shell::PageFiles);

// What the configuration thread is given and what it hands back: either the
// context or the reason building it failed.
struct ConfigThreadExchange {
    shell::PageFiles pages;
    AppContextBuilder build = nullptr;
    std::optional<shell::AppContext> context;
    std::string failure;
};

// The configuration thread's body: builds the context from the pages it was
// given and leaves it, or the failure, in the exchange. Catches everything.
void context_thread_main(ConfigThreadExchange& exchange) noexcept;

// Starts the configuration thread, waits for it to end and returns its context.
// The error is the whole line of the fatal stop: that the thread could not start
// (with the system's reason) or that building the configuration failed.
Result<shell::AppContext> build_app_context_on_config_thread(shell::PageFiles pages,
                                                             AppContextBuilder build);

}  // namespace tolvane
