#pragma once
// A fresh folder under the system's temporary folder for one test, removed with
// everything in it when the test ends.

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

class TestFolder {
  public:
    TestFolder() {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            (L"tolvane-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(counter++));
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

// Sets a variable for the test's lifetime and restores the old value after.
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
