/*
 * Implements the single-answer resolver and the argument readers. All copies of a Resolver share
 * one State. The first answer to reach answer() claims the flag and forwards to the sink. When the
 * last copy is gone unanswered, the State's destructor sends the rejection. A default-constructed
 * Resolver has no state, so its calls do nothing and answered() reports false. The text builders
 * compose the refusals that required_string and optional_string wrap in tolvane::Error.
 */
#include "shell/invocation.h"

#include <atomic>

#include "json/json_writer.h"

namespace shell {

struct Resolver::State {
    std::string command;
    Sink sink;
    std::atomic<bool> answered{false};

    void answer(bool ok, std::string json) {
        // exchange sets the flag and returns its old value in one atomic step. Two threads
        // answering at once therefore can't both reach the sink.
        if (answered.exchange(true))
            return;
        if (sink)
            sink(ok, std::move(json));
    }
    // This runs only when the shared_ptr's last owner releases the State, and it never blocks an
    // earlier answer.
    ~State() {
        if (!answered.load()) {
            // A handler that dropped its resolver must not leave the page waiting.
            answered = true;
            if (sink)
                sink(false, tolvane::json::quote("command " + command + " gave no answer"));
        }
    }
};

Resolver::Resolver(std::string command, Sink sink) : state_(std::make_shared<State>()) {
    state_->command = std::move(command);
    state_->sink = std::move(sink);
}

void Resolver::resolve_json(std::string compact_json) const {
    if (state_)
        state_->answer(true, std::move(compact_json));
}

void Resolver::resolve_null() const {
    resolve_json("null");
}

void Resolver::resolve_string(std::string_view text) const {
    resolve_json(tolvane::json::quote(text));
}

void Resolver::reject(std::string_view error_text) const {
    if (state_)
        state_->answer(false, tolvane::json::quote(error_text));
}

bool Resolver::answered() const {
    return state_ && state_->answered.load();
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view description) {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command;
    out += "`: ";
    out += description;
    return out;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    std::string out = "command ";
    out += command;
    out += " missing required key ";
    out += key;
    return out;
}

std::string expected_string_text(const tolvane::json::Value& value) {
    return "invalid type: " + value.describe() + ", expected a string";
}

std::string command_not_found_text(std::string_view command) {
    std::string out = "Command ";
    out += command;
    out += " not found";
    return out;
}

tolvane::Result<std::string> required_string(const Invocation& inv, std::string_view key) {
    // Args that are not an object are read as if the key were absent, which gives the missing-key
    // refusal.
    const tolvane::json::Value* v = inv.args.is_object() ? inv.args.find(key) : nullptr;
    if (v == nullptr) {
        return tolvane::Error{
            invalid_args_text(inv.command, key, missing_key_text(inv.command, key))};
    }
    if (!v->is_string()) {
        return tolvane::Error{invalid_args_text(inv.command, key, expected_string_text(*v))};
    }
    return v->text;
}

tolvane::Result<std::optional<std::string>> optional_string(const Invocation& inv,
                                                            std::string_view key) {
    const tolvane::json::Value* v = inv.args.is_object() ? inv.args.find(key) : nullptr;
    // Null is treated like absence here, unlike required_string, where null gets the type refusal.
    if (v == nullptr || v->is_null())
        return std::optional<std::string>{};
    if (!v->is_string()) {
        return tolvane::Error{invalid_args_text(inv.command, key, expected_string_text(*v))};
    }
    return std::optional<std::string>{v->text};
}

}  // namespace shell
