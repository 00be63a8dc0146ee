// usage: copied over a test prefix's system32\rundll32.exe.
// Opens nothing: appends one line to "<its own path>.calls.txt" per start,
// its arguments after the program name joined by tabs, in UTF-8, so a test
// can see exactly what the program under test asked the system to open.
#include <windows.h>

#include <string>

#include "common/unique_handle.h"
#include "common/utf.h"

int wmain(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += L'\t';
        line += argv[i];
    }
    line += L'\n';
    wchar_t self[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 1;
    const std::wstring record = std::wstring(self, n) + L".calls.txt";

    const std::string bytes = tolvane::utf16_to_utf8(line);
    const tolvane::UniqueFile file(::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                 nullptr));
    if (!file)
        return 1;
    DWORD written = 0;
    return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr)
               ? 0
               : 1;
}
