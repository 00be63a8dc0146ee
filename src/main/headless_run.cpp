#include "main/headless_run.h"

#include <chrono>
#include <optional>
#include <thread>

#include "common/file_io.h"
#include "common/utf.h"
#include "core/config.h"
#include "core/log.h"
#include "detect/detect_json.h"
#include "detect/scan_installs.h"
#include "pair/pairing.h"
#include "sync/export_upload.h"
#include "sync/watcher.h"

namespace tolvane {

namespace {

// Waits at least the given number of seconds. A value beyond what one system
// timer can express is waited in day-long steps, so it never turns shorter.
void sleep_seconds(std::uint64_t seconds) {
    constexpr std::uint64_t DAY_SECONDS = 24 * 60 * 60;
    while (seconds > 0) {
        const std::uint64_t step = seconds < DAY_SECONDS ? seconds : DAY_SECONDS;
        std::this_thread::sleep_for(std::chrono::seconds(step));
        seconds -= step;
    }
}

void write_report(const std::wstring& path, const DetectReport& report) {
    std::string text;
    detect_report_serialize_pretty(report, text);
    // The report is the user's own output file, written where they asked; a
    // failure is not reported.
    (void)write_whole_file(path, text);
}

void watch_for(const DetectReport& report, std::uint64_t seconds) {
    std::optional<Watcher> watcher = start_watcher(report);
    log_info("headless: watching for " + std::to_string(seconds) + "s");
    sleep_seconds(seconds);
    watcher.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
}

}  // namespace

void run_headless(const ArgumentList& args, const RunChoice& choice) {
    Config config = load_config();
    if (const std::optional<std::wstring> root = arg_value(args, L"--root")) {
        config.override_path = utf16_to_utf8(*root);
        config.override_only = true;
    }
    const DetectReport report = scan_installs(config);

    if (choice.detect_json)
        write_report(*choice.detect_json, report);

    if (choice.pair_code) {
        Result<PairStatus> paired = pair_with_code(utf16_to_utf8(*choice.pair_code));
        if (!paired)
            log_warn("headless: pair failed: " + paired.error());
    }

    if (choice.sync_once)
        upload_files(saved_variables_paths(report.installs));

    if (choice.watch_seconds)
        watch_for(report, *choice.watch_seconds);
}

}  // namespace tolvane
