/*
 * Runs one CryptProtectData or CryptUnprotectData call on the given bytes with the fixed
 * TOKEN_ENTROPY and no prompt, then copies the system-allocated output into a string. The same
 * entropy has to be supplied in both directions, so a blob protected here unprotects only with
 * that same entropy.
 */
#include <windows.h>
// wincrypt.h needs windows.h first.
#include <dpapi.h>
#include <wincrypt.h>

#include <limits>

#include "common/fixed_values.h"
#include "common/unique_handle.h"
#include "common/win_error.h"
#include "pair/dpapi.h"

namespace tolvane {

Result<std::string> dpapi_transform(std::string_view bytes, DpapiDirection direction) {
    // DATA_BLOB holds its length as a DWORD, so the cast below would truncate a larger input; such
    // input is refused before that.
    if (bytes.size() > std::numeric_limits<DWORD>::max()) {
        return Error{"DPAPI: " + system_error_text(ERROR_INVALID_PARAMETER)};
    }
    // The API takes non-const pointers but never writes through the input blobs.
    DATA_BLOB input{static_cast<DWORD>(bytes.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    DATA_BLOB entropy{static_cast<DWORD>(TOKEN_ENTROPY.size()),
                      reinterpret_cast<BYTE*>(const_cast<char*>(TOKEN_ENTROPY.data()))};
    DATA_BLOB output{0, nullptr};

    const BOOL done = direction == DpapiDirection::Protect
                          ? CryptProtectData(&input, nullptr, &entropy, nullptr, nullptr,
                                             CRYPTPROTECT_UI_FORBIDDEN, &output)
                          : CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr,
                                               CRYPTPROTECT_UI_FORBIDDEN, &output);
    // Read straight after the call, before constructing owned or anything else can replace the
    // thread's last error.
    const DWORD error = GetLastError();
    UniqueLocalMemory owned(output.pbData);
    if (!done || output.pbData == nullptr)
        return Error{"DPAPI: " + system_error_text(error)};
    return std::string(reinterpret_cast<const char*>(output.pbData), output.cbData);
}

}  // namespace tolvane
