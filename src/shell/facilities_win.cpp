// The shell's own page facilities. Every call passes the permission table
// first; a refused call changes nothing. Granted operations the shell does not
// carry out answer "not supported".

#include "json/json_writer.h"
#include "shell/app_core.h"
#include "shell/json_compact.h"

namespace shell {
namespace {

// Reported by app.shell_version.
constexpr std::string_view SHELL_VERSION = "1.0.0";

// For example "windows.set_title"; used in every rejection text and as the name of the argument
// reader's invocation.
std::string facility_name(const BridgeCall& call) {
    return call.group + "." + call.operation;
}

// A text argument of a facility call, refused with the shell's argument texts.
// The arguments are lent to the reader, not copied: they may be large, and the
// page host's budget counts them once.
tolvane::Result<std::string> text_arg(BridgeCall& call, std::string_view key) {
    // The arguments are moved into the invocation and moved back before returning, so call.args is
    // whole again whether or not the key was found.
    Invocation view{facility_name(call), std::move(call.args), call.window_label, {}};
    auto text = required_string(view, key);
    call.args = std::move(view.args);
    return text;
}

// Rounds half up before the cast: 959.5 gives 960 and 959.4 gives 959.
std::string size_json(double width, double height) {
    tolvane::json::Writer w(tolvane::json::Writer::Style::Compact);
    w.begin_object();
    w.key("width");
    w.u64(static_cast<std::uint64_t>(width + 0.5));
    w.key("height");
    w.u64(static_cast<std::uint64_t>(height + 0.5));
    w.end_object();
    return w.take();
}

}  // namespace

// Checks run in this order: the facility must exist, then the permission table must allow it, then
// the operation runs. So an unknown name is reported as not found, never as not allowed.
void AppCore::dispatch_facility(BridgeCall& call) {
    const Resolver& answer = call.resolver;
    const std::string name = facility_name(call);
    if (find_facility(call.group, call.operation) == nullptr) {
        answer.reject("facility " + name + " not found");
        return;
    }
    if (!context.permissions.allows(call.group, call.operation, call.window_label,
                                    call.from_local_page)) {
        answer.reject("facility " + name + " not allowed for window `" + call.window_label + "`");
        return;
    }

    // The window an operation concerns: the one named by `label`, or the caller's.
    std::string target_label = call.window_label;
    // A label argument that is not a string is ignored, and the caller's own window is the target.
    if (const auto* label = call.args.find("label"); label != nullptr && label->is_string()) {
        target_label = label->text;
    }
    WindowRecord* target = window(target_label);
    // Rejects and returns null when the target is missing or destroyed; the caller must then
    // return without answering again.
    auto need_window = [&]() -> WindowRecord* {
        if (target == nullptr || target->state == WindowRecord::State::Destroyed) {
            answer.reject("no window " + target_label);
            return nullptr;
        }
        return target;
    };

    const std::string& g = call.group;
    const std::string& op = call.operation;
    // The event name is read and checked for every events operation before it is told apart.
    if (g == "events") {
        auto event = text_arg(call, "event");
        if (!event)
            return answer.reject(event.error());
        if (auto valid = PageSessions::check_event_name(event.value()); !valid)
            return answer.reject(valid.error());
        if (op == "listen") {
            if (auto added = sessions->subscribe(call.page_id, call.window_label, event.value());
                !added) {
                return answer.reject(added.error());
            }
        } else if (op == "unlisten") {
            sessions->unsubscribe(call.page_id, event.value());
        } else {
            // Any events operation other than listen, unlisten and emit that reaches here is
            // handled as an emit to a named target.
            const auto* payload = call.args.find("payload");
            // A missing payload is sent as null.
            const std::string json = payload ? compact_json(*payload) : "null";
            if (op == "emit") {
                sessions->emit(event.value(), json);
            } else {
                auto to = text_arg(call, "target");
                if (!to)
                    return answer.reject(to.error());
                sessions->emit(event.value(), json, to.value());
            }
        }
        return answer.resolve_null();
    }
    if (g == "windows") {
        // This one needs no target window, so a bad label does not matter here; only windows that
        // are not destroyed are listed.
        if (op == "get_all_windows") {
            tolvane::json::Writer w(tolvane::json::Writer::Style::Compact);
            w.begin_array();
            for (const auto& record : windows) {
                if (record->state != WindowRecord::State::Destroyed)
                    w.string(record->config.label);
            }
            w.end_array();
            return answer.resolve_json(w.take());
        }
        WindowRecord* win = need_window();
        if (win == nullptr)
            return;
        if (op == "inner_size" || op == "outer_size") {
            // Both sizes report the configured width and height.
            return answer.resolve_json(size_json(win->config.width, win->config.height));
        }
        if (op == "title")
            return answer.resolve_string(win->title);
        if (op == "is_visible") {
            return answer.resolve_json(win->state == WindowRecord::State::Shown ? "true" : "false");
        }
        // The scale factor is always reported as 1.
        if (op == "scale_factor")
            return answer.resolve_json("1");
        if (op == "set_title") {
            auto title = text_arg(call, "title");
            if (!title)
                return answer.reject(title.error());
            win->title = title.value();
            return answer.resolve_null();
        }
        if (op == "show") {
            show_window(*win, false);
            return answer.resolve_null();
        }
        if (op == "hide") {
            hide_window(*win);
            return answer.resolve_null();
        }
        if (op == "set_focus") {
            // Focusing a window is a show that also brings it to the foreground.
            show_window(*win, true);
            return answer.resolve_null();
        }
        if (op == "close") {
            // The answer is settled before the close is requested, so the reply does not depend on
            // the window outliving the close.
            answer.resolve_null();
            request_close(*win);
            return;
        }
    }
    if (g == "app") {
        const Identity& id = context.settings.identity;
        if (op == "name")
            return answer.resolve_string(id.product_name);
        if (op == "version")
            return answer.resolve_string(id.version);
        if (op == "identifier")
            return answer.resolve_string(id.identifier);
        if (op == "shell_version")
            return answer.resolve_string(SHELL_VERSION);
        if (op == "supports_multiple_windows")
            return answer.resolve_json("false");
        if (op == "exit") {
            const auto* code = call.args.find("code");
            // A missing code means 0. A code that is not an unsigned integer, or is above 255,
            // also becomes 0: 3 exits with 3 and 300 exits with 0.
            const auto value = code ? code->as_u64() : std::optional<std::uint64_t>(0);
            answer.resolve_null();
            request_exit(value && *value <= 255 ? static_cast<int>(*value) : 0);
            return;
        }
    }
    // Reached by any granted operation that no branch above handles, including unknown windows
    // operations whose target exists.
    answer.reject("facility " + name + " not supported");
}

}  // namespace shell
