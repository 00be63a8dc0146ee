#include <windows.h>

#include <string>

#include "common/unique_handle.h"
#include "common/utf.h"
#include "main/open_url.h"
#include "shell/browser.h"

namespace tolvane {

namespace {

// rundll32 from the system folder by its full path: a bare name would also be
// looked up in the current folder, where anyone could have put one.
std::wstring system_rundll32() {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH)
        return {};
    return std::wstring(folder, n) + L"\\rundll32.exe";
}

}  // namespace

void open_url(std::string_view address) {
    const std::wstring program = system_rundll32();
    if (program.empty())
        return;
    std::wstring command_line = shell::quote_argument(program) + L" url.dll,FileProtocolHandler " +
                                shell::quote_argument(utf8_to_utf16(address));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info)) {
        return;
    }
    // Not waited for: the handles go at once.
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
}

}  // namespace tolvane
