// The floor beside which the tray run's start and rest are measured: the least
// a tray program can do. It makes a hidden window and a tray icon, starts the
// browser named by TOLVANE_WEBVIEW_BROWSER with a page address the way the
// program does (CreateProcessW, the address as the one argument), and then
// waits in an idle message loop until it is ended. Nothing else: no page host,
// no threads, no files.

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

const wchar_t* const WINDOW_CLASS = L"TolvaneFloorWindow";
constexpr UINT TRAY_MESSAGE = WM_APP + 1;
// The same shape as the program's page address; nothing listens there.
const wchar_t* const PAGE_ADDRESS =
    L"http://127.0.0.1:1/index.html#"
    L"0000000000000000000000000000000000000000000000000000000000000000";

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

void start_browser() {
    wchar_t program[MAX_PATH * 2] = {};
    const DWORD length =
        ::GetEnvironmentVariableW(L"TOLVANE_WEBVIEW_BROWSER", program, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2)
        return;
    std::wstring line = L"\"" + std::wstring(program) + L"\" \"" + PAGE_ADDRESS + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &info)) {
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = WINDOW_CLASS;
    if (!::RegisterClassExW(&window_class))
        return 1;
    HWND window =
        ::CreateWindowExW(0, WINDOW_CLASS, L"Tolvane floor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                          CW_USEDEFAULT, 320, 200, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;

    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = TRAY_MESSAGE;
    icon.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    ::lstrcpynW(icon.szTip, L"Tolvane floor", ARRAYSIZE(icon.szTip));
    ::Shell_NotifyIconW(NIM_ADD, &icon);

    start_browser();

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::Shell_NotifyIconW(NIM_DELETE, &icon);
    return 0;
}
