/*
 * Starts a browser process for a page and later finds, shows, hides or closes its top-level
 * windows. A launch tries three ways in turn: an override program, a browser found through the
 * registry's App Paths entry, and the system's default handler for the address. The first two give
 * a StartedProcess, which finds its windows by enumerating all top-level windows and keeping those
 * of its process id. The last gives a DefaultBrowser that tracks nothing. Windows hidden through a
 * StartedProcess are remembered, so that a later show can bring them back.
 */
#include "shell/browser.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

#include "common/file_io.h"
#include "common/unique_handle.h"
#include "shell/child_environment.h"
#include "shell/shell_log.h"

namespace shell {
namespace {

// Tries the current user's entry first, then the machine's, and returns the first path that names
// an existing file rather than a directory; returns empty when neither entry does.
std::wstring registered_browser() {
    static const wchar_t* const key =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        tolvane::UniqueRegKey opened;
        if (::RegOpenKeyExW(root, key, 0, KEY_READ, opened.put()) != ERROR_SUCCESS)
            continue;
        wchar_t path[MAX_PATH * 2] = {};
        // One wchar_t is kept out of the size, so the zeroed buffer still ends in a NUL even when
        // the stored value has none.
        DWORD size = sizeof path - sizeof(wchar_t);
        DWORD type = 0;
        if (::RegQueryValueExW(opened.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path),
                               &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            continue;
        }
        std::wstring found(path);
        // The entry may hold the path in quotes; a string made of a single quote mark is left as
        // it is.
        if (found.size() >= 2 && found.front() == L'"' && found.back() == L'"') {
            found = found.substr(1, found.size() - 2);
        }
        const DWORD attributes = ::GetFileAttributesW(found.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return found;
        }
    }
    return {};
}

class StartedProcess final : public BrowserProcess {
  public:
    StartedProcess(tolvane::UniqueHandle process, DWORD pid)
        : process_(std::move(process)), pid_(pid) {}

    bool running() const override {
        return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
    }

    bool show_windows(bool focus) override {
        // Windows hidden earlier are no longer visible, so the visible-only search would miss
        // them; they are taken first, then whatever is visible now.
        std::vector<HWND> windows = hidden_;
        hidden_.clear();
        for (HWND w : top_level_windows(true))
            windows.push_back(w);
        bool shown = false;
        for (HWND w : windows) {
            // A remembered window may have been destroyed since it was hidden.
            if (!::IsWindow(w))
                continue;
            ::ShowWindow(w, ::IsIconic(w) ? SW_RESTORE : SW_SHOW);
            if (focus)
                ::SetForegroundWindow(w);
            shown = true;
        }
        return shown;
    }

    void hide_windows() override {
        // Each window is recorded so that show_windows can restore it.
        for (HWND w : top_level_windows(true)) {
            ::ShowWindow(w, SW_HIDE);
            hidden_.push_back(w);
        }
    }

    void close_windows() override {
        // Hidden windows are included. WM_CLOSE is only posted, so the windows may still exist
        // when this returns.
        for (HWND w : top_level_windows(false))
            ::PostMessageW(w, WM_CLOSE, 0, 0);
    }

  private:
    std::vector<HWND> top_level_windows(bool visible_only) const {
        // A program the system started outside its own processes (a Unix
        // program under Wine) has no id, and no window the system lists.
        if (pid_ == 0)
            return {};
        struct Search {
            DWORD pid;
            bool visible_only;
            std::vector<HWND> found;
        } search{pid_, visible_only, {}};
        ::EnumWindows(
            [](HWND w, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(w, &owner);
                // Only windows with no owner count, so the process's owned dialogs and popups are
                // left out.
                if (owner == s->pid && ::GetWindow(w, GW_OWNER) == nullptr &&
                    (!s->visible_only || ::IsWindowVisible(w))) {
                    s->found.push_back(w);
                }
                // Returning TRUE keeps the enumeration going over every top-level window.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    tolvane::UniqueHandle process_;
    DWORD pid_;
    std::vector<HWND> hidden_;
};

class DefaultBrowser final : public BrowserProcess {
  public:
    // The address went to whatever program the system chose, so there is no process to ask and no
    // window to find.
    bool running() const override { return false; }
    bool show_windows(bool) override { return false; }
    void hide_windows() override {}
    void close_windows() override {}
};

// Our own environment with the variable set; empty when the system cannot
// give ours.
std::wstring environment_with(const std::wstring& name, const std::wstring& value) {
    const tolvane::UniqueEnvironmentStrings ours(::GetEnvironmentStringsW());
    if (!ours)
        return {};
    // The block ends at its first empty entry.
    const wchar_t* end = ours.get();
    // Each string is skipped along with its NUL until an empty one is reached; the view stops
    // before that final NUL, which environment_block_with allows.
    while (*end != L'\0')
        end += std::wcslen(end) + 1;
    return environment_block_with(std::wstring_view(ours.get(), end - ours.get()), name, value);
}

// `environment`: a block for the program, empty: ours.
std::unique_ptr<BrowserProcess> start_process(std::wstring command_line,
                                              std::wstring environment = {}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // No application name: the system finds a bare program name the usual way.
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                          environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                          environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                          &info)) {
        // The caller decides what a failure means: the override path returns null, while the
        // registry path falls back to the default browser.
        return nullptr;
    }
    // Under Wine a Unix program starts with neither handles nor an id.
    const tolvane::UniqueHandle thread(info.hThread);
    // The thread handle is held only until return; only the process handle and the id go into the
    // record. An id of 0 makes every window search come back empty.
    return std::make_unique<StartedProcess>(tolvane::UniqueHandle(info.hProcess), info.dwProcessId);
}

}  // namespace

// The browser comes first, then --app with the address, then an optional profile directory. A
// width of 960 and a height of 680 give --window-size=960,680, followed by fixed flags that skip
// first-run and sync prompts.
std::wstring app_mode_command_line(const std::wstring& browser, const BrowserLaunch& launch) {
    std::wstring line = quote_argument(browser);
    line += L" " + quote_argument(L"--app=" + launch.address);
    if (!launch.profile_dir.empty()) {
        line += L" " + quote_argument(L"--user-data-dir=" + launch.profile_dir);
    }
    line +=
        L" --window-size=" + std::to_wstring(launch.width) + L"," + std::to_wstring(launch.height);
    line += L" --no-first-run --no-default-browser-check --disable-sync";
    return line;
}

// Only a failed registry-browser start falls through to the default browser; a failed override
// start returns null.
std::unique_ptr<BrowserProcess> BrowserProcess::launch(const BrowserLaunch& launch) {
    if (!launch.override_program.empty()) {
        // The override program receives the address as its one argument, and
        // the size in its environment.
        std::wstring line =
            quote_argument(launch.override_program) + L" " + quote_argument(launch.address);
        std::wstring environment;
        if (!launch.size_variable.empty()) {
            // With a width of 960 and a height of 680 the value is 960x680. If our environment
            // cannot be read, the block is empty and the program gets ours, without the variable.
            environment =
                environment_with(launch.size_variable, std::to_wstring(launch.width) + L"x" +
                                                           std::to_wstring(launch.height));
        }
        return start_process(std::move(line), std::move(environment));
    }
    const std::wstring browser = registered_browser();
    if (!browser.empty()) {
        if (!launch.profile_dir.empty())
            (void)tolvane::create_dir_all(launch.profile_dir);
        if (auto started = start_process(app_mode_command_line(browser, launch))) {
            return started;
        }
    }
    ::ShellExecuteW(nullptr, L"open", launch.address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return std::make_unique<DefaultBrowser>();
}

// The returned process is dropped at once, so nothing tracks the program afterwards.
void start_window_raiser(const std::wstring& program, const std::wstring& address) {
    (void)start_process(quote_argument(program) + L" " + quote_argument(address));
}

}  // namespace shell
