/*
 * Reads the run options from an argument list. Each option is found by exact comparison, and its
 * value is the next argument.
 */
#include "main/command_line.h"

#include <algorithm>

namespace tolvane {

std::optional<std::wstring> arg_value(const ArgumentList& args, std::wstring_view option) {
    const auto it = std::find(args.begin(), args.end(), option);
    // An option given as the last argument, with no value after it, counts as absent.
    if (it == args.end() || std::next(it) == args.end())
        return std::nullopt;
    return *std::next(it);
}

std::optional<std::uint64_t> parse_watch_seconds(std::wstring_view text) {
    if (!text.empty() && text.front() == L'+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - L'0');
        // Rejects any value above UINT64_MAX, so 18446744073709551616 gives none. A lone "+" also
        // gives none.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

RunChoice choose_run(const ArgumentList& args) {
    RunChoice choice;
    choice.detect_json = arg_value(args, L"--detect-json");
    // An unparsable --watch-seconds value leaves watch_seconds empty, so on its own it does not
    // make the run headless.
    if (const auto seconds = arg_value(args, L"--watch-seconds")) {
        choice.watch_seconds = parse_watch_seconds(*seconds);
    }
    choice.pair_code = arg_value(args, L"--pair");
    // This flag takes no value; it only needs to be present.
    choice.sync_once = std::find(args.begin(), args.end(), L"--sync-once") != args.end();
    return choice;
}

}  // namespace tolvane
