#pragma once
// One command call from a page, the resolver that carries the answer back, and
// the argument readers that produce the shell's refusal texts.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/json_value.h"

namespace shell {

// Carries exactly one answer back to the page. Copies share one answer: the
// first call wins and later ones are ignored. When the last copy goes away
// unanswered, the page receives the error "command {name} gave no answer".
// Every member may be called from any thread.
class Resolver {
  public:
    // ok: json is the compact JSON of the value; !ok: json is the error text as
    // a JSON string.
    using Sink = std::function<void(bool ok, std::string json)>;

    Resolver() = default;
    Resolver(std::string command, Sink sink);

    // The value's compact JSON text; the page's promise resolves with it parsed.
    void resolve_json(std::string compact_json) const;
    void resolve_null() const;
    void resolve_string(std::string_view text) const;
    // The page's promise rejects with exactly this text.
    void reject(std::string_view error_text) const;

    bool answered() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

struct Invocation {
    std::string command;
    tolvane::json::Value args;  // always an object; an absent argument object is empty
    std::string window_label;   // the window whose page made the call
    Resolver resolver;
};

// "invalid args `{key}` for command `{command}`: {description}"
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view description);

// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);

// "invalid type: {what the value is}, expected a string"
std::string expected_string_text(const tolvane::json::Value& value);

// "Command {name} not found"
std::string command_not_found_text(std::string_view command);

// A required text argument: missing gives the missing-key refusal, any non-text
// (null included) the type refusal. Pure; any thread.
tolvane::Result<std::string> required_string(const Invocation& inv, std::string_view key);

// An optional text argument: missing or null gives none, a non-text the type
// refusal. Pure; any thread.
tolvane::Result<std::optional<std::string>> optional_string(const Invocation& inv,
                                                            std::string_view key);

}  // namespace shell
