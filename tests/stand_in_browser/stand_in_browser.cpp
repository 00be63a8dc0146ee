// usage: stand_in_browser.exe ADDRESS   the browser: shows ADDRESS (a page
//                                       host's http://127.0.0.1:PORT/...#KEY)
//        stand_in_browser.exe --close   closes every stand-in window, as its
//                                       close button would
//
// The browser opens the page's event stream, as the page would, and then shows
// a window titled with the address. Closing the window ends the stream, but
// the process runs on, windowless, until the program that started it ends (a
// real browser keeps such a process for later). Each step is appended to the
// file named by STAND_IN_BROWSER_RECORD, one line each: "start PID ADDRESS",
// "closed PID", "end PID".

#include <windows.h>
#include <winsock2.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <string>

#include "common/env.h"
#include "common/unique_handle.h"
#include "common/utf.h"
#include "shell/win_handles.h"

namespace {

const wchar_t* const WINDOW_CLASS = L"StandInBrowserWindow";
constexpr DWORD LONGEST_LIFE_MS = 10 * 60 * 1000;

shell::UniqueSocket EVENT_STREAM;

void record(const std::string& line) {
    const auto file = tolvane::get_env(L"STAND_IN_BROWSER_RECORD");
    if (!file || file->empty())
        return;
    tolvane::UniqueHandle out(::CreateFileW(file->c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string pid_text() {
    return std::to_string(::GetCurrentProcessId());
}

// Connects to the page host of the address and asks for the page's event
// stream; true once the host has answered 200.
bool open_event_stream(const std::string& address) {
    const std::string scheme = "http://127.0.0.1:";
    const auto hash = address.find('#');
    if (!address.starts_with(scheme) || hash == std::string::npos)
        return false;
    const int port = std::atoi(address.c_str() + scheme.size());
    const std::string key = address.substr(hash + 1);
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    shell::UniqueSocket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ::htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (!s || ::connect(s.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return false;
    const std::string request =
        "GET /__bridge/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nX-Bridge-Key: " + key + "\r\nX-Bridge-Page: stand-in-" + pid_text() + "\r\n\r\n";
    if (::send(s.get(), request.data(), static_cast<int>(request.size()), 0) !=
        static_cast<int>(request.size())) {
        return false;
    }
    std::string head;
    char buffer[512];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = ::recv(s.get(), buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    if (!head.starts_with("HTTP/1.1 200 "))
        return false;
    EVENT_STREAM = std::move(s);
    return true;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept {
    if (msg == WM_DESTROY) {
        EVENT_STREAM.reset();  // the page is gone: its stream ends
        record("closed " + pid_text());
        return 0;  // and the process runs on
    }
    return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

tolvane::UniqueHandle open_parent() {
    tolvane::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return {};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == ::GetCurrentProcessId())
            return tolvane::UniqueHandle(
                ::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ParentProcessID));
    }
    return {};
}

int run_browser(const std::wstring& address) {
    const tolvane::UniqueHandle parent = open_parent();
    const std::string address8 = tolvane::utf16_to_utf8(address);
    if (!open_event_stream(address8))
        return 2;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = WINDOW_CLASS;
    ::RegisterClassExW(&wc);
    HWND window = ::CreateWindowExW(0, WINDOW_CLASS, address.c_str(), WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, 480, 200, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return 3;
    ::ShowWindow(window, SW_SHOWNORMAL);
    record("start " + pid_text() + " " + address8);

    const ULONGLONG started = ::GetTickCount64();
    HANDLE waits[1] = {parent.get()};
    const DWORD wait_count = parent ? 1 : 0;
    while (::GetTickCount64() - started < LONGEST_LIFE_MS) {
        const DWORD woke = ::MsgWaitForMultipleObjects(wait_count, waits, FALSE, 1000, QS_ALLINPUT);
        if (wait_count == 1 && woke == WAIT_OBJECT_0)
            break;  // the program that started us has ended
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    record("end " + pid_text());
    return 0;
}

int close_windows() {
    int closed = 0;
    HWND w = nullptr;
    while ((w = ::FindWindowExW(nullptr, w, WINDOW_CLASS, nullptr)) != nullptr) {
        ::PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        ++closed;
    }
    return closed > 0 ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2)
        return 120;
    const std::wstring arg = argv[1];
    ::LocalFree(argv);
    if (arg == L"--close")
        return close_windows();
    return run_browser(arg);
}
