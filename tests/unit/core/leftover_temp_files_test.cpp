/*
 * Tests remove_leftover_temp_files on the data folder. Temporary-file names are built from a known
 * base name, a writer's process id and a counter, for a process that has ended, for a suspended
 * child that is still alive, and for this process. The test checks that exactly the listed names
 * are removed, each with a log line under its owner's tag, while the near-miss names and a folder
 * with a matching name stay.
 */
#include "core/leftover_temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/unique_handle.h"
#include "core/data_dir.h"
#include "test_folder.h"

using namespace tolvane;

namespace {

// A copy of this test program, started suspended: a process that runs for as
// long as the test wants.
UniqueHandle start_suspended_child() {
    // The child runs this same test binary but never executes, because it starts suspended; only
    // its process id and handle are used. On failure an empty handle is returned, which callers
    // assert against.
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // CreateProcessW may write into its command-line argument, so the argument is a mutable
    // wstring buffer and not a literal.
    std::wstring command_line = L"child --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                          nullptr, nullptr, &startup, &info))
        return UniqueHandle();
    ::CloseHandle(info.hThread);
    return UniqueHandle(info.hProcess);
}

std::vector<std::wstring> sorted_files(const std::wstring& folder) {
    std::vector<std::wstring> names = list_file_names(folder).value();
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(LeftoverTempFiles, OnlyOurOwnWhoseWriterIsGoneAreRemoved) {
    TestFolder appdata;
    ScopedEnv local(L"LOCALAPPDATA", appdata.path().c_str());
    const std::wstring folder = app_data_dir();
    ASSERT_TRUE(create_dir_all(folder).ok());

    const UniqueHandle live = start_suspended_child();
    ASSERT_TRUE(live);
    // Ended, but its id stays taken while we hold the handle, so no other
    // process can be given it during the test.
    const UniqueHandle dead = start_suspended_child();
    ASSERT_TRUE(dead);
    ASSERT_TRUE(::TerminateProcess(dead.get(), 1));
    // Waiting for the end makes sure the process is really gone before its id is used as the dead
    // writer's.
    ASSERT_EQ(::WaitForSingleObject(dead.get(), 30000), WAIT_OBJECT_0);
    const std::wstring live_pid = std::to_wstring(::GetProcessId(live.get()));
    const std::wstring dead_pid = std::to_wstring(::GetProcessId(dead.get()));
    const std::wstring self_pid = std::to_wstring(::GetCurrentProcessId());

    const std::vector<std::wstring> removed = {
        L"config.json." + dead_pid + L"-12.tmp",
        L"device.bin." + self_pid + L"-0.tmp",  // an earlier process with our id
        L"upload-state.json." + dead_pid + L"-0.tmp",
    };
    // Each kept name breaks the pattern in one way: a base name not of ours, no suffix, an
    // extension after .tmp, no counter, a writer that is still running, or a zero glued in front
    // of the id, which makes the id a different one.
    std::vector<std::wstring> kept = {
        L"notes.txt." + dead_pid + L"-0.tmp",  // not a file of ours
        L"upload-state.json",
        L"upload-state.json." + dead_pid + L"-0.tmp.bak",
        L"upload-state.json." + dead_pid + L".tmp",
        L"upload-state.json." + live_pid + L"-1.tmp",  // its writer may still rename it
        L"upload-state.json.0" + dead_pid + L"-0.tmp",
    };
    for (const auto& names : {removed, kept}) {
        for (const std::wstring& name : names)
            ASSERT_TRUE(write_whole_file(folder + L"\\" + name, "cut sh").ok());
    }
    // A folder whose name matches the removable pattern must survive, which the check on
    // folder_alike below confirms.
    const std::wstring folder_alike = folder + L"\\config.json." + dead_pid + L"-5.tmp";
    ASSERT_TRUE(create_dir_all(folder_alike).ok());

    // Sorted so it can be compared with sorted_files' listing.
    std::sort(kept.begin(), kept.end());
    remove_leftover_temp_files(folder);
    ::TerminateProcess(live.get(), 1);

    EXPECT_EQ(sorted_files(folder), kept);
    EXPECT_TRUE(list_file_names(folder_alike).ok());
    const std::string log = read_whole_file(log_file_path()).value();
    // Full names carry process ids, so each expected line is matched by its fixed start, one per
    // owner tag.
    for (const char* line : {"config: removed a leftover temporary file config.json.",
                             "token: removed a leftover temporary file device.bin.",
                             "upload: removed a leftover temporary file upload-state.json."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST(LeftoverTempFiles, AMissingFolderIsNoError) {
    TestFolder appdata;
    // Passes if the call returns normally when the folder does not exist.
    remove_leftover_temp_files(appdata / L"never made");
}
