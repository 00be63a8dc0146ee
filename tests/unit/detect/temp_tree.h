#pragma once
// A folder tree made for one test in the system's temporary folder and removed
// afterwards. Every file gets the same last-write time, so that records built
// from it can be compared whole.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "common/path_join.h"
#include "common/unique_handle.h"
#include "test_folder.h"

namespace tolvane {
inline namespace test {

// 2024-07-01 12:00:00.9 UTC, in 100 ns ticks since 1601.
inline constexpr std::uint64_t FIXED_FILE_TIME = 133'643'088'009'000'000ull;

class TempTree {
  public:
    const std::wstring& root() const { return folder_.path(); }
    std::wstring path(std::wstring_view relative) const { return join_path(root(), relative); }

    std::wstring dir(std::wstring_view relative) const {
        std::wstring p = path(relative);
        std::filesystem::create_directories(p);
        return p;
    }

    std::wstring file(std::wstring_view relative, std::string_view content) const {
        std::wstring p = path(relative);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        (void)write_whole_file(p, content);
        set_last_write_time(p, FIXED_FILE_TIME);
        return p;
    }

    static void set_last_write_time(const std::wstring& p, std::uint64_t ticks) {
        UniqueFile f(::CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        ::SetFileTime(f.get(), nullptr, nullptr, &ft);
    }

  private:
    TestFolder folder_;
};

}  // namespace test
}  // namespace tolvane
