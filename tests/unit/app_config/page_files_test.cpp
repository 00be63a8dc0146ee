/*
 * Checks the embedded page table against the UI files on disk. Each entry must Brotli-decompress
 * to exactly the bytes of the file it names. The single script digest must equal a quoted
 * 'sha256-' token computed here from main.js with the system's SHA-256 and base64.
 */
#include <windows.h>
// after windows.h, whose types it uses
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_config/embedded_pages.h"
#include "common/file_io.h"
#include "common/utf.h"
#include "shell/page_host/content.h"

namespace tolvane {
namespace {

// Reads from the folder named by the TOLVANE_TEST_UI_DIR macro. A failed read records a failure
// and returns an empty string, so the comparison that uses it fails as well.
std::string ui_file(std::string_view name) {
    auto bytes =
        read_whole_file(utf8_to_utf16(std::string(TOLVANE_TEST_UI_DIR) + "/" + std::string(name)));
    EXPECT_TRUE(bytes) << name << ": " << bytes.error();
    return bytes ? bytes.value() : std::string();
}

// Hashes with the Windows CNG SHA-256 provider, then base64-encodes the 32-byte digest by hand,
// with padding.
std::string sha256_base64(const std::string& data) {
    unsigned char digest[32] = {};
    BCRYPT_ALG_HANDLE sha256 = nullptr;
    EXPECT_EQ(::BCryptOpenAlgorithmProvider(&sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0), 0);
    EXPECT_EQ(
        ::BCryptHash(sha256, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                     static_cast<ULONG>(data.size()), digest, sizeof digest),
        0);
    ::BCryptCloseAlgorithmProvider(sha256, 0);
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The 32 bytes form 11 groups of three. In the last group, i = 30, so i + 2 < 32 is false: one
    // '=' is appended, and the result is 44 characters.
    for (int i = 0; i < 33; i += 3) {
        const unsigned v = digest[i] << 16 | (i + 1 < 32 ? digest[i + 1] << 8 : 0) |
                           (i + 2 < 32 ? digest[i + 2] : 0);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < 32 ? alphabet[v >> 6 & 63] : '=';
        out += i + 2 < 32 ? alphabet[v & 63] : '=';
    }
    return out;
}

TEST(PageFiles, TableDecompressesToTheUiFiles) {
    const shell::PageFiles pages = embedded_page_files();
    std::vector<std::string> keys;
    for (const auto& file : pages.files)
        keys.emplace_back(file.path);
    // The table's order counts: index.html comes before main.js.
    EXPECT_EQ(keys, (std::vector<std::string>{"/index.html", "/main.js"}));

    for (const char* name : {"index.html", "main.js"}) {
        SCOPED_TRACE(name);
        const shell::PageFile* file = pages.find(std::string("/") + name);
        ASSERT_NE(file, nullptr);
        const auto plain = shell::brotli_decompress(file->brotli);
        ASSERT_TRUE(plain) << plain.error();
        EXPECT_EQ(plain.value(), ui_file(name));
    }
}

// Exactly one digest, and it must match the hash of the main.js file on disk.
TEST(PageFiles, DigestListHoldsTheScriptsSha256) {
    const shell::PageFiles pages = embedded_page_files();
    ASSERT_EQ(pages.script_digests.size(), 1u);
    EXPECT_EQ(pages.script_digests[0], "'sha256-" + sha256_base64(ui_file("main.js")) + "'");
}

}  // namespace
}  // namespace tolvane
