#include "core/leftover_temp_files.h"

#include <string_view>

#include "common/atomic_temp_name.h"
#include "common/file_io.h"
#include "common/path_join.h"
#include "common/process.h"
#include "common/utf.h"
#include "core/data_dir.h"
#include "core/log.h"

namespace tolvane {
namespace {

struct OwnFile {
    std::wstring_view name;
    std::string_view log_topic;
};

constexpr OwnFile OWN_FILES[] = {
    {CONFIG_FILE_NAME, "config"},
    {TOKEN_FILE_NAME, "token"},
    {UPLOAD_STATE_FILE_NAME, "upload"},
};

const OwnFile* own_file(std::wstring_view name) {
    for (const OwnFile& file : OWN_FILES) {
        if (file.name == name)
            return &file;
    }
    return nullptr;
}

}  // namespace

void remove_leftover_temp_files(const std::wstring& folder) {
    Result<std::vector<std::wstring>> names = list_file_names(folder);
    if (!names)
        return;  // no data folder yet: nothing was ever written
    const std::uint32_t self = current_process_id();
    for (const std::wstring& name : names.value()) {
        const std::optional<AtomicTempName> temp = parse_atomic_temp_name(name);
        if (!temp)
            continue;
        const OwnFile* file = own_file(temp->target);
        if (file == nullptr)
            continue;
        // An earlier process with our id, which the system hands out again,
        // is gone: this one has written nothing yet.
        if (temp->pid != self && process_is_running(temp->pid))
            continue;
        if (delete_file(join_path(folder, name)))
            log_info(std::string(file->log_topic) + ": removed a leftover temporary file " +
                     utf16_to_utf8(name));
    }
}

}  // namespace tolvane
