#include "sync/export_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/file_io.h"
#include "scratch_folder.h"
#include "sync/export_hash.h"

namespace tolvane {
namespace {

// The export read from the disk through a buffer of a few bytes: whatever the
// file's length beside the buffer's, the text and its hash are those of the
// export held whole.
TEST(ExportFile, ReadsTheExportAndItsHashThroughASmallBuffer) {
    ScratchFolder folder;
    const std::wstring path = folder / L"Tolvane.lua";
    const std::string head = "TolvaneDB = {\n[\"lastExport\"] = \"";
    const std::string tail = "\",\n}\n";
    constexpr std::size_t CHUNK = 64;
    for (const std::size_t file_size : {CHUNK - 1, CHUNK, CHUNK + 1, 5 * CHUNK + 3}) {
        const std::size_t body = file_size - head.size() - tail.size();
        std::string text;
        for (std::size_t i = 0; i < body; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        ASSERT_TRUE(write_whole_file(path, head + text + tail).ok());
        const std::optional<FileExport> exported = read_file_export(path, CHUNK);
        ASSERT_TRUE(exported.has_value()) << file_size;
        EXPECT_EQ(exported->text, text) << file_size;
        EXPECT_EQ(exported->hash, export_hash(text)) << file_size;
    }

    // Non-ASCII text with invalid bytes, repaired after the hash had begun.
    const std::string mixed = std::string(100, 'x') + "\xC3\xA9\xFF" + std::string(100, 'y');
    ASSERT_TRUE(write_whole_file(path, head + mixed + tail).ok());
    const std::string repaired =
        std::string(100, 'x') + "\xC3\xA9\xEF\xBF\xBD" + std::string(100, 'y');
    for (const std::size_t chunk : {1u, 7u, 101u, 102u, 103u}) {
        const std::optional<FileExport> exported = read_file_export(path, chunk);
        ASSERT_TRUE(exported.has_value()) << chunk;
        EXPECT_EQ(exported->text, repaired) << chunk;
        EXPECT_EQ(exported->hash, export_hash(repaired)) << chunk;
    }
}

TEST(ExportFile, GivesNoneForAnEmptyMissingOrExportlessFile) {
    ScratchFolder folder;
    const std::wstring path = folder / L"Tolvane.lua";
    EXPECT_FALSE(read_file_export(path).has_value());
    ASSERT_TRUE(write_whole_file(path, "").ok());
    EXPECT_FALSE(read_file_export(path).has_value());
    ASSERT_TRUE(write_whole_file(path, "[\"lastExport\"] = \"no end").ok());
    EXPECT_FALSE(read_file_export(path, 4).has_value());
}

}  // namespace
}  // namespace tolvane
