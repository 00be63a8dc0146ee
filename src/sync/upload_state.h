#pragma once
// The upload state: one process-wide copy, loaded on first use, upload-state.json
// rewritten after every access.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/result.h"
#include "sync/upload_status_sink.h"

namespace tolvane {

struct State {
    std::unordered_map<std::string, std::uint64_t> sent;
    std::optional<std::string> last_at;      // "lastAt", "%b %d %H:%M"
    std::optional<std::string> last_result;  // "lastResult"
    bool last_ok = false;                    // "lastOk"

    bool operator==(const State&) const = default;
};

std::wstring upload_state_path();

// Runs the operation on the loaded State under the UPLOAD_STATE lock, then
// rewrites upload-state.json. Accesses never nest.
void with_upload_state(const std::function<void(State&)>& operation);

State current_upload_state();
void mark_sent(const std::string& path, std::uint64_t hash);
void record_result(bool ok, const std::string& message);
std::string status_text(const State& state);

// Set-once cells: the first call wins, later values are dropped.
void set_app_handle(std::shared_ptr<UploadStatusSink> sink);
void set_status_item(std::shared_ptr<StatusItem> item);

Result<State> upload_state_from_json(std::string_view text);
std::string upload_state_to_pretty_json(const State& state);
std::string upload_state_to_json(const State& state);

}  // namespace tolvane
