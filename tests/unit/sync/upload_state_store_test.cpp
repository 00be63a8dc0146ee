/*
 * Tests UploadStateStore, which is built from a function that gives its file path and hands its
 * State to callbacks through access. These tests show how it behaves. The first access loads the
 * file, or uses the defaults if the file is missing or unreadable, creating any missing folders.
 * After every access, including the first, it writes the pretty JSON form back. It never reads the
 * file again, so outside edits are overwritten. An exception thrown by a callback reaches the
 * caller, but the lock is released and the changes are kept. A failed save writes a WARN log line
 * and keeps the state in memory.
 */
#include "sync/upload_state_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/file_io.h"
#include "common/utf.h"
#include "core/data_dir.h"
#include "scratch_folder.h"

namespace tolvane {
namespace {

// A read failure becomes the text "<missing>", so a file that should not exist can be checked with
// a plain string compare.
std::string file_text(const std::wstring& path) {
    Result<std::string> bytes = read_whole_file(path);
    return bytes ? bytes.value() : "<missing>";
}

// The pretty form of a default State, as the store writes it.
constexpr const char* DEFAULTS =
    "{\n  \"sent\": {},\n  \"lastAt\": null,\n  \"lastResult\": null,\n  \"lastOk\": false\n}";

TEST(UploadStateStore, FirstAccessCreatesFolderAndFileWithDefaults) {
    ScratchFolder folder;
    // Two folder levels are missing, so the store has to create the whole chain before it can
    // write.
    const std::wstring path = folder / L"data\\deeper\\upload-state.json";
    UploadStateStore store([&] { return path; });
    // seen starts out different from the defaults, so the check below fails if the callback never
    // ran.
    State seen;
    seen.last_ok = true;
    store.access([&](State& s) { seen = s; });
    EXPECT_EQ(seen, State{});
    EXPECT_EQ(file_text(path), DEFAULTS);
}

TEST(UploadStateStore, UnreadableFilesGiveTheDefaultsAndAreOverwritten) {
    // Three failure kinds: a wrong value type, text that is not JSON at all, and a byte that is
    // not valid UTF-8 inside a string.
    for (const std::string& broken : {std::string("{\"lastOk\":1}"), std::string("not json"),
                                      std::string("{\"lastResult\":\"\xFF\"}")}) {
        ScratchFolder folder;
        const std::wstring path = folder / L"upload-state.json";
        ASSERT_TRUE(write_whole_file(path, broken).ok());
        UploadStateStore store([&] { return path; });
        store.access([](State&) {});
        EXPECT_EQ(file_text(path), DEFAULTS) << broken;
    }
}

TEST(UploadStateStore, LoadsOnceAndRewritesAfterEveryAccess) {
    ScratchFolder folder;
    const std::wstring path = folder / L"upload-state.json";
    // Duplicate "p" keys read as the last value, 2, and the rewrite keeps only that one entry.
    ASSERT_TRUE(write_whole_file(path, R"({"sent":{"p":1,"p":2},"lastResult":"r"})").ok());
    UploadStateStore store([&] { return path; });
    State first;
    store.access([&](State& s) { first = s; });
    EXPECT_EQ(first.sent.at("p"), 2u);
    EXPECT_EQ(first.sent.size(), 1u);
    const std::string written = file_text(path);
    EXPECT_EQ(written,
              "{\n  \"sent\": {\n    \"p\": 2\n  },\n  \"lastAt\": null,\n"
              "  \"lastResult\": \"r\",\n  \"lastOk\": false\n}");

    // What another program writes after the first access is neither read nor kept.
    ASSERT_TRUE(write_whole_file(path, "{}").ok());
    // The state is not reloaded, so this access writes the first access's state again over the
    // outside "{}".
    store.access([](State&) {});
    EXPECT_EQ(file_text(path), written);
}

TEST(UploadStateStore, AFailedOperationLeavesLockAndStateUsable) {
    ScratchFolder folder;
    const std::wstring path = folder / L"upload-state.json";
    UploadStateStore store([&] { return path; });
    store.access([](State& s) { s.sent["kept"] = 1; });
    // The callback changes the state and then throws; the exception still reaches the caller.
    EXPECT_THROW(store.access([](State& s) {
        s.last_result = "half done";
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    State after;
    store.access([&](State& s) { after = s; });  // would hang if the lock were still held
    EXPECT_EQ(after.sent.at("kept"), 1u);
    // Nothing is rolled back: the change made before the throw is still there.
    EXPECT_EQ(after.last_result, "half done");
}

TEST(UploadStateStore, AFailedSaveIsLoggedWithTheFileAndTheSystemsWords) {
    ScratchFolder appdata;
    // LOCALAPPDATA points at a fresh folder, so the log file starts out absent and only this
    // test's lines end up in it.
    ScopedEnv local(L"LOCALAPPDATA", appdata.path().c_str());
    ScratchFolder folder;
    const std::wstring path = folder / L"upload-state.json";
    UploadStateStore store([&] { return path; });
    store.access([](State&) {});
    EXPECT_EQ(file_text(log_file_path()), "<missing>");  // a save that works says nothing

    // A folder in the file's place: nothing can replace it (as with a read-only
    // data folder or a lock held by another program).
    ASSERT_TRUE(delete_file(path).ok());
    ASSERT_TRUE(create_dir_all(path).ok());
    const Result<void> refused = write_file_atomic(path, "x");
    ASSERT_FALSE(refused.ok());
    State seen;
    store.access([&](State& s) {
        s.last_result = "kept in memory";
        seen = s;
    });
    EXPECT_EQ(seen.last_result, "kept in memory");
    const std::string log = file_text(log_file_path());
    // The expected line holds the path in UTF-8 and that same error text; find is used because
    // only the part from " [WARN]" onward is compared.
    const std::string line =
        " [WARN] upload: could not save " + utf16_to_utf8(path) + ": " + refused.error() + "\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

}  // namespace
}  // namespace tolvane
