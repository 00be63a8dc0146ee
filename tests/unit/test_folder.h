#pragma once
// What a test changes around it, undone when the test ends: a fresh folder under
// the system's temporary folder, removed with everything in it, and environment
// variables, restored to their old values (or removed again).

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace tolvane {
// Every test support type lives here. Inline, so that tests written inside
// tolvane, or with `using namespace tolvane`, name them without qualifying.
inline namespace test {

class TestFolder {
  public:
    TestFolder() {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            (L"tolvane-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(counter++));
        // Process ids come round again: a folder left by a crashed run under the
        // same id would make this one not fresh.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder);
        path_ = folder.wstring();
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  private:
    std::wstring path_;
};

// Sets a variable (or removes it, given nullptr) for the test's lifetime and
// restores the old value after: the next test must not inherit it.
class ScopedEnv {
  public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t buffer[32768];
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(name, buffer, 32768);
        had_ = n > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        if (had_)
            old_.assign(buffer, n);
        ::SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnv() { ::SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::wstring name_;
    std::wstring old_;
    bool had_ = false;
};

}  // namespace test
}  // namespace tolvane
