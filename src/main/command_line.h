#pragma once
// The command line: options matched exactly (case included), first occurrence
// wins, the value is the next argument whatever it looks like.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

using ArgumentList = std::vector<std::wstring>;

// The process's arguments split by the Windows rules, the program's path first.
ArgumentList process_arguments();

// The argument after the first one equal to option; none when there is none or
// the first match is the last argument.
std::optional<std::wstring> arg_value(const ArgumentList& args, std::wstring_view option);

// An optional "+" and one or more ASCII digits whose value fits in 64 bits.
std::optional<std::uint64_t> parse_watch_seconds(std::wstring_view text);

struct RunChoice {
    std::optional<std::wstring> detect_json;
    std::optional<std::uint64_t> watch_seconds;
    std::optional<std::wstring> pair_code;
    bool sync_once = false;

    bool headless() const { return detect_json || watch_seconds || pair_code || sync_once; }
};

RunChoice choose_run(const ArgumentList& args);

}  // namespace tolvane
