#include "sync/upload_state_store.h"

#include "common/file_io.h"
#include "common/path_join.h"
#include "common/utf.h"
#include "core/log.h"

namespace tolvane {
namespace {

State load_state(const std::wstring& path) {
    Result<std::string> bytes = read_whole_file(path);
    if (!bytes || !is_valid_utf8(bytes.value()))
        return State{};
    Result<State> state = upload_state_from_json(bytes.value());
    if (!state)
        return State{};
    return std::move(state).value();
}

std::wstring parent_folder(const std::wstring& path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (is_path_separator(path[i - 1]))
            return path.substr(0, i - 1);
    }
    return {};
}

}  // namespace

UploadStateStore::UploadStateStore(std::function<std::wstring()> file_path)
    : file_path_(std::move(file_path)) {}

void UploadStateStore::access(const std::function<void(State&)>& operation) {
    std::lock_guard lock(mutex_);
    if (!state_)
        state_ = load_state(file_path_());
    operation(*state_);
    const std::wstring path = file_path_();
    if (const std::wstring folder = parent_folder(path); !folder.empty()) {
        (void)create_dir_all(folder);
    }
    // The program replaces its own files atomically, so a crash mid-write never
    // leaves a cut-short state file behind. A state that cannot be saved makes
    // the next run send the same exports again: say why.
    if (auto written = write_file_atomic(path, upload_state_to_pretty_json(*state_)); !written)
        log_warn("upload: could not save " + utf16_to_utf8(path) + ": " + written.error());
}

}  // namespace tolvane
