#pragma once
// A fresh folder under the system's temporary folder, removed with its content
// when the test ends.

#include <atomic>
#include <filesystem>
#include <string>

#include <windows.h>

class ScratchFolder {
  public:
    ScratchFolder() {
        static std::atomic<unsigned> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                (L"tolvane-sync-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(counter++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::wstring path() const { return path_.wstring(); }
    std::wstring operator/(const std::wstring& name) const { return path() + L"\\" + name; }

  private:
    std::filesystem::path path_;
};
