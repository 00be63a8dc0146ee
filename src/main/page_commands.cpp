#include "main/page_commands.h"

#include <memory>
#include <string_view>
#include <utility>

#include "common/unicode.h"
#include "common/utf.h"
#include "core/config.h"
#include "core/data_dir.h"
#include "core/log.h"
#include "detect/check_game_folder.h"
#include "detect/detect_json.h"
#include "detect/scan_installs.h"
#include "main/debug_quote.h"
#include "main/open_url.h"
#include "main/restart_watcher.h"
#include "pair/pairing.h"
#include "pair/token_store.h"
#include "shell/task_runtime.h"
#include "sync/export_upload.h"
#include "sync/upload_passes.h"
#include "sync/upload_state.h"

namespace tolvane {

namespace {

void respond_detect_report(const shell::Resolver& resolver, const DetectReport& report) {
    resolver.resolve_json(detect_report_to_json(report));
}

void respond_pair_status(const shell::Resolver& resolver, const PairStatus& status) {
    resolver.resolve_json(pair_status_to_json(status));
}

void respond_upload_state(const shell::Resolver& resolver, const State& state) {
    resolver.resolve_json(upload_state_to_json(state));
}

void upload_pass_over(const DetectReport& report) {
    upload_in_background(saved_variables_paths(report.installs));
}

void detect_installs_command(const shell::AppHandle&, shell::Invocation& inv) {
    respond_detect_report(inv.resolver, scan_installs(load_config()));
}

// The parameter `state` of set_override_path, which the page never sends: the
// AppState the shell manages.
Result<std::shared_ptr<AppState>> app_state_arg(const shell::AppHandle& app) {
    if (auto state = app.state<AppState>())
        return state;
    return Error{state_not_managed_text()};
}

void set_override_path_command(const shell::AppHandle& app, shell::Invocation& inv) {
    auto path = shell::optional_string(inv, "path");
    if (!path) {
        inv.resolver.reject(path.error());
        return;
    }
    auto state = app_state_arg(app);
    if (!state) {
        inv.resolver.reject(state.error());
        return;
    }
    auto report = set_override_path(path.value(), *state.value());
    if (!report) {
        inv.resolver.reject(report.error());
        return;
    }
    respond_detect_report(inv.resolver, report.value());
}

// The pairing request blocks for up to the request deadline, so it runs on the
// blocking pool; what follows a success runs on the task's worker, never on
// the event-loop thread.
Result<PairStatus> pair_blocking_task(const std::string& code) {
    return pair_with_code(code);
}

// What the blocking job hands back to the task: the status, or the error text
// for the page.
struct PairAttempt {
    explicit PairAttempt(Result<PairStatus> result) {
        if (result)
            status = std::move(result).value();
        else
            error = result.error();
    }
    std::optional<PairStatus> status;
    std::string error;
};

// The dispatcher only starts the task: the page's promise settles when it ends.
void pair_device_command(const shell::AppHandle& app, shell::Invocation& inv) {
    auto code = shell::required_string(inv, "code");
    if (!code) {
        inv.resolver.reject(code.error());
        return;
    }
    // The code goes on exactly as received: pairing normalises it.
    const bool started = app.tasks().spawn_blocking<PairAttempt>(
        [code = std::move(code).value()] { return PairAttempt(pair_blocking_task(code)); },
        [resolver = inv.resolver](Result<PairAttempt> outcome) {
            if (!outcome) {
                resolver.reject(outcome.error());
                return;
            }
            const PairAttempt& attempt = outcome.value();
            if (!attempt.status) {
                resolver.reject(attempt.error);
                return;
            }
            upload_pass_over(scan_installs(load_config()));
            respond_pair_status(resolver, *attempt.status);
        });
    if (!started)
        inv.resolver.reject("task failed: the task runtime shut down");
}

void pair_status_command(const shell::AppHandle&, shell::Invocation& inv) {
    respond_pair_status(inv.resolver, read_pair_status());
}

void unpair_command(const shell::AppHandle&, shell::Invocation& inv) {
    delete_token();
    log_info("pair: unlinked on this PC");
    respond_pair_status(inv.resolver, read_pair_status());
}

void upload_status_command(const shell::AppHandle&, shell::Invocation& inv) {
    respond_upload_state(inv.resolver, current_upload_state());
}

void sync_now_command(const shell::AppHandle&, shell::Invocation& inv) {
    upload_pass_over(scan_installs(load_config()));
    inv.resolver.resolve_null();
}

void open_dashboard_command(const shell::AppHandle&, shell::Invocation& inv) {
    open_url(dashboard_address());
    inv.resolver.resolve_null();
}

void log_path_command(const shell::AppHandle&, shell::Invocation& inv) {
    inv.resolver.resolve_string(utf16_to_utf8(log_file_path()));
}

}  // namespace

std::string state_not_managed_text() {
    return "state not managed: AppState was never registered with the shell";
}

Result<DetectReport> set_override_path(const std::optional<std::string>& path, AppState& state) {
    // Loaded before the text is looked at: an unreadable config.json is
    // reported even when the folder is then refused.
    Config config = load_config();
    const std::string_view trimmed = path ? trim_white_space(*path) : std::string_view();
    if (trimmed.empty()) {
        config.override_path.reset();
    } else {
        if (auto checked = check_game_folder(trimmed); !checked)
            return Error{checked.error()};
        // Stored as typed (less the blanks around it): the detection
        // normalises it at every use.
        config.override_path = std::string(trimmed);
    }
    if (auto saved = save_config(config); !saved)
        return Error{saved.error()};
    log_info("config: override path = " + debug_optional(config.override_path));
    DetectReport report = scan_installs(config);
    restart_watcher(state, report);
    return report;
}

bool invoke_handler(const shell::AppHandle& app, shell::Invocation& inv) {
    using Handler = void (*)(const shell::AppHandle&, shell::Invocation&);
    struct Command {
        std::string_view name;
        Handler run;
    };
    static constexpr Command commands[] = {
        {"detect_installs", detect_installs_command},
        {"set_override_path", set_override_path_command},
        {"pair_status", pair_status_command},
        {"pair_device", pair_device_command},
        {"unpair", unpair_command},
        {"upload_status", upload_status_command},
        {"sync_now", sync_now_command},
        {"open_dashboard", open_dashboard_command},
        {"log_path", log_path_command},
    };
    for (const Command& command : commands) {
        if (command.name == inv.command) {
            command.run(app, inv);
            return true;
        }
    }
    return false;
}

}  // namespace tolvane
