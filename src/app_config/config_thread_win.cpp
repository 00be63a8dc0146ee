/*
 * Runs a context builder on a thread with an 8 MiB reserved stack while the caller blocks. The
 * exchange struct carries the pages and the builder in, and the context or the failure text out.
 * It is read only after the join.
 */
#include "app_config/config_thread.h"

#include <exception>
#include <utility>

#include "app_config/sized_stack_thread_win.h"

namespace tolvane {

void context_thread_main(ConfigThreadExchange& exchange) noexcept {
    try {
        // If build throws, context stays empty and failure holds the text, so exactly one of them
        // reports the outcome.
        exchange.context = exchange.build(std::move(exchange.pages));
    } catch (const std::exception& e) {
        exchange.failure = e.what();
    } catch (...) {
        exchange.failure = "unknown error";
    }
}

Result<shell::AppContext> build_app_context_on_config_thread(shell::PageFiles pages,
                                                             AppContextBuilder build) {
    ConfigThreadExchange exchange;
    exchange.pages = std::move(pages);
    exchange.build = build;
    {
        auto thread = SizedStackThread::start(CONFIG_THREAD_STACK_BYTES,
                                              [&exchange] { context_thread_main(exchange); });
        if (!thread)
            return Error{"unable to create thread with 8MiB stack: " + thread.error()};
        // The join inside this block guarantees the thread has finished before exchange is read
        // below.
        thread.value().join();
    }
    if (!exchange.context) {
        return Error{"failed to create the built-in application configuration: " +
                     exchange.failure};
    }
    return std::move(*exchange.context);
}

}  // namespace tolvane
