/*
 * Keeps the process's one upload state, made of sent hashes and the last result, in a store built
 * from a data-directory file, along with a status sink and status item that are each set at most
 * once. All reads and writes of the state go through with_upload_state. record_result updates the
 * state and then publishes a snapshot once the store's access has ended.
 */
#include "sync/upload_state.h"

#include "common/local_time.h"
#include "core/data_dir.h"
#include "sync/set_once_cell.h"
#include "sync/status_publish.h"
#include "sync/upload_state_store.h"

namespace tolvane {
namespace {

UploadStateStore& upload_state_cell() {
    static UploadStateStore store(upload_state_path);
    return store;
}

SetOnceCell<UploadStatusSink>& status_sink_cell() {
    static SetOnceCell<UploadStatusSink> cell;
    return cell;
}

SetOnceCell<StatusItem>& status_item_cell() {
    static SetOnceCell<StatusItem> cell;
    return cell;
}

}  // namespace

std::wstring upload_state_path() {
    return data_file_path(UPLOAD_STATE_FILE_NAME);
}

void with_upload_state(const std::function<void(State&)>& operation) {
    upload_state_cell().access(operation);
}

State current_upload_state() {
    State copy;
    // The copy is taken inside the store's access, so it never mixes two updates.
    with_upload_state([&](State& state) { copy = state; });
    return copy;
}

void mark_sent(const std::string& path, std::uint64_t hash) {
    // A repeated path overwrites its earlier hash.
    with_upload_state([&](State& state) { state.sent.insert_or_assign(path, hash); });
}

void record_result(bool ok, const std::string& message) {
    // Taken before the lock: the lock is held for the state and its file only.
    const std::string at = format_status_time(local_now());
    State snapshot;
    with_upload_state([&](State& state) {
        state.last_at = at;
        state.last_result = message;
        state.last_ok = ok;
        snapshot = state;
    });
    // Until set_app_handle runs, the sink is null and publishing does nothing.
    publish_upload_status(status_sink_cell().get(), status_item_cell().get(), snapshot);
}

std::string status_text(const State& state) {
    // With last_at "T" and last_result "_retail_ ok", the text is "Last upload T: _retail_ ok".
    if (!state.last_at || !state.last_result)
        return "Last upload: none yet";
    return "Last upload " + *state.last_at + ": " + *state.last_result;
}

void set_app_handle(std::shared_ptr<UploadStatusSink> sink) {
    // A later call is dropped because the cell keeps the first value.
    status_sink_cell().set(std::move(sink));
}

void set_status_item(std::shared_ptr<StatusItem> item) {
    status_item_cell().set(std::move(item));
}

}  // namespace tolvane
