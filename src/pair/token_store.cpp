#include "pair/token_store.h"

#include "common/file_io.h"
#include "common/fixed_values.h"
#include "common/utf.h"
#include "core/data_dir.h"
#include "core/log.h"
#include "pair/dpapi.h"

namespace tolvane {

std::wstring token_path() {
    return data_file_path(TOKEN_FILE_NAME);
}

Result<void> save_token(std::string_view token) {
    auto blob = dpapi_transform(token, DpapiDirection::Protect);
    if (!blob)
        return Error{blob.error()};
    if (auto made = create_dir_all(app_data_dir()); !made)
        return made;
    // Replaced through a temporary file: a crash mid-write must not cost the
    // user a token that only a new pairing can bring back.
    return write_file_atomic(token_path(), blob.value());
}

std::optional<std::string> load_token() {
    auto blob = read_whole_file(token_path());
    if (!blob)
        return std::nullopt;
    auto token = dpapi_transform(blob.value(), DpapiDirection::Unprotect);
    if (!token) {
        log_warn("token: cannot decrypt device.bin: " + token.error());
        return std::nullopt;
    }
    if (!is_valid_utf8(token.value()) || !token.value().starts_with(DEVICE_TOKEN_PREFIX)) {
        return std::nullopt;
    }
    return std::move(token).value();
}

void delete_token() {
    (void)delete_file(token_path());
}

}  // namespace tolvane
