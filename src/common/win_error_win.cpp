/*
 * Looks up the system's message for an error code and returns it as UTF-8, without trailing line
 * breaks or spaces.
 */
#include <windows.h>

#include <string>

#include "common/unique_handle.h"
#include "common/utf.h"
#include "common/win_error.h"

namespace tolvane {

std::string system_error_text(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The buffer is owned before the length check, so any buffer returned is freed with LocalFree
    // on every path.
    UniqueLocalMemory owner(buffer);
    if (length == 0 || buffer == nullptr)
        return "system error " + std::to_string(code);
    std::wstring text(buffer, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return utf16_to_utf8(text);
}

std::string last_error_text() {
    return system_error_text(::GetLastError());
}

}  // namespace tolvane
