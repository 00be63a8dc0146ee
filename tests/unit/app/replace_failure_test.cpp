// When the program cannot replace one of its own files (another program holds
// it open, or the user made it read-only), the old file must stay whole and no
// temporary file may be left beside it: the next start reads the old settings,
// the old token and the old upload state as they were.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/unique_handle.h"
#include "common/utf.h"
#include "core/config.h"
#include "core/data_dir.h"
#include "pair/token_store.h"
#include "sync/upload_state.h"
#include "sync/upload_state_store.h"
#include "temp_data_dir.h"

namespace tolvane {
namespace {

std::vector<std::wstring> files_in(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find)
        return names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(entry.cFileName);
    } while (::FindNextFileW(find.get(), &entry));
    return names;
}

// One of the program's own files and the writer the program uses for it.
// write(n) writes the n-th version and says whether the writer reported
// success; the upload state's writer reports nothing (its failures are dropped).
struct OwnFile {
    const wchar_t* name;
    std::function<std::wstring()> path;
    std::function<bool(int)> write;
    bool reports_failure;
};

const OwnFile OWN_FILES[] = {
    {L"config.json", config_path,
     [](int version) {
         Config config;
         config.override_path = "X:\\game " + std::to_string(version);
         return save_config(config).ok();
     },
     true},
    {L"device.bin", token_path,
     [](int version) { return save_token("tvd1_token-" + std::to_string(version)).ok(); }, true},
    {L"upload-state.json", upload_state_path,
     [](int version) {
         // A store of its own on the program's file: the process-wide copy would
         // carry its state from one case into the next.
         UploadStateStore store(upload_state_path);
         store.access([version](State& state) {
             state.last_result = "_retail_ version " + std::to_string(version);
         });
         return true;
     },
     false},
};

// Something that keeps a replace from succeeding, and its removal.
struct Obstacle {
    const char* name;
    std::function<std::function<void()>(const std::wstring&)> put;
};

const Obstacle OBSTACLES[] = {
    {"held open without delete sharing",
     [](const std::wstring& path) -> std::function<void()> {
         HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(held, INVALID_HANDLE_VALUE);
         return [held] { ::CloseHandle(held); };
     }},
    {"read-only",
     [](const std::wstring& path) -> std::function<void()> {
         EXPECT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
         return [path] { ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); };
     }},
};

TEST(FailedReplace, KeepsTheOldFileWholeAndLeavesNoTemporaryFile) {
    for (const OwnFile& file : OWN_FILES) {
        for (const Obstacle& obstacle : OBSTACLES) {
            SCOPED_TRACE(utf16_to_utf8(file.name) + ", " + obstacle.name);
            TempDataDir data;
            ASSERT_TRUE(file.write(1));
            const std::wstring path = file.path();
            const Result<std::string> before = read_whole_file(path);
            ASSERT_TRUE(before.ok());

            const std::function<void()> remove = obstacle.put(path);
            const bool reported_ok = file.write(2);
            const Result<std::string> after = read_whole_file(path);
            const std::vector<std::wstring> left = files_in(app_data_dir());
            remove();

            if (file.reports_failure) {
                EXPECT_FALSE(reported_ok) << "the failure must reach the caller";
            }
            ASSERT_TRUE(after.ok());
            EXPECT_EQ(after.value(), before.value());
            EXPECT_EQ(left, std::vector<std::wstring>{file.name});
        }
    }
}

}  // namespace
}  // namespace tolvane
