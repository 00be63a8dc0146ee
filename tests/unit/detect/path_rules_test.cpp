// The pure path rules: cleaning typed folders, comparison keys, Windows path
// components, toc names, skip-drive entries and the plain-folder predicate.
#include <gtest/gtest.h>

#include "common/utf.h"
#include "detect/path_ops.h"
#include "detect/win_path.h"

namespace tolvane {
namespace {

TEST(NormalizeUserPath, CleansTypedFolders) {
    struct Case {
        const char* typed;
        const wchar_t* path;
    } cases[] = {
        {"  \"C:/Games/World of Warcraft/\"  ", L"C:\\Games\\World of Warcraft"},
        {"\" C:\\Games \"", L" C:\\Games "},  // blanks inside the quotes stay
        {"\"\"\"C:\\a\"\"", L"C:\\a"},
        {"C:\\a\"b\\", L"C:\\a\"b"},  // inner quotation marks stay
        {"\\\\server\\share\\", L"\\\\server\\share"},
        {"D:\\", L"D:"},
        {"D:\\\\//", L"D:"},
        {"\"/\\\"", L""},
        {"\xC2\xA0\xE3\x80\x80"
         "C:\\x\xE2\x80\xA9\t",
         L"C:\\x"},  // U+00A0, U+3000, U+2029
        {"\xEF\xBB\xBF"
         "C:\\x",
         L"\xFEFF"
         L"C:\\x"},                         // U+FEFF is not white space
        {"C:\\.\\..\\x", L"C:\\.\\..\\x"},  // nothing is resolved
        {"C:\\Spiele\\W\xC3\xB6rld", L"C:\\Spiele\\W\x00F6rld"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_user_path(c.typed), c.path) << c.typed;
}

TEST(PathKey, EqualExactlyForTheSameRoot) {
    EXPECT_EQ(path_key(L"C:\\Games\\WoW"), "c:\\games\\wow");
    EXPECT_EQ(path_key(L"c:/games/wow/"), "c:\\games\\wow");
    EXPECT_EQ(path_key(L"C:\\GAMES\\WoW\\\\"), "c:\\games\\wow");
    // Full Unicode lower case, not ASCII only; a final capital sigma becomes final.
    EXPECT_EQ(path_key(L"D:\\\x00C9T\x00C9"), "d:\\\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(path_key(L"D:\\\x039F\x0394\x039F\x03A3"), "d:\\\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");
    EXPECT_EQ(path_key(L"D:\\\x0130"), "d:\\i\xCC\x87");  // length-changing mapping
    EXPECT_NE(path_key(L"C:\\Games\\WoW"), path_key(L"C:\\Games\\WoW2"));
    // Unpaired surrogates count as U+FFFD, as in the root's display text.
    EXPECT_EQ(path_key(std::wstring(L"C:\\a") + wchar_t(0xD800)), "c:\\a\xEF\xBF\xBD");
}

TEST(WinPath, FinalNameAndParent) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;    // nullptr: none
        const wchar_t* parent;  // nullptr: none
    } cases[] = {
        {L"C:\\Games\\WoW", L"WoW", L"C:\\Games"},
        {L"C:\\Games\\WoW\\\\", L"WoW", L"C:\\Games"},
        {L"C:/Games//WoW", L"WoW", L"C:/Games"},
        {L"C:\\WoW", L"WoW", L"C:\\"},
        {L"C:\\", nullptr, nullptr},
        {L"C:", nullptr, nullptr},
        {L"D:_retail_", L"_retail_", L"D:"},
        {L"_retail_", L"_retail_", L""},
        {L"", nullptr, nullptr},
        {L"\\WoW", L"WoW", L"\\"},
        {L"\\\\server\\share", nullptr, nullptr},
        {L"\\\\server\\share\\WoW", L"WoW", L"\\\\server\\share\\"},
        {L"\\\\?\\C:\\WoW\\_retail_", L"_retail_", L"\\\\?\\C:\\WoW"},
        {L"C:\\WoW\\.", L"WoW", L"C:\\"},
        {L"C:\\WoW\\..", nullptr, L"C:\\WoW"},
    };
    auto owned = [](std::optional<std::wstring_view> v) -> std::optional<std::wstring> {
        if (!v)
            return std::nullopt;
        return std::wstring(*v);
    };
    auto expected = [](const wchar_t* v) -> std::optional<std::wstring> {
        if (!v)
            return std::nullopt;
        return std::wstring(v);
    };
    for (const Case& c : cases) {
        std::string shown = utf16_to_utf8(c.path);
        EXPECT_EQ(owned(path_final_name(c.path)), expected(c.name)) << shown;
        EXPECT_EQ(owned(path_parent(c.path)), expected(c.parent)) << shown;
    }
}

TEST(IsTocPath, ExtensionTocInAnyAsciiCase) {
    struct Case {
        const wchar_t* path;
        bool toc;
    } cases[] = {
        {L"C:\\A\\Tolvane.toc", true},
        {L"C:\\A\\Tolvane.TOC", true},
        {L"C:\\A\\Extra.toc", true},
        {L"C:\\A\\a..toc", true},
        {L"C:\\A\\Tolvane.toc.bak", false},
        {L"C:\\A\\.toc", false},
        {L"C:\\A\\Tolvane.tocx", false},
        {L"C:\\A\\Tolvane", false},
        {L"C:\\A\\toc", false},
        {L"C:\\A\\..", false},
        {L"C:\\A.toc\\b", false},
        {L"C:\\A\\b.t\x00D3"
         L"c",
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_toc_path(c.path), c.toc) << utf16_to_utf8(c.path);
}

TEST(NamesDrive, TrailingColonsAndReverseSolidiOnly) {
    struct Case {
        const char* entry;
        char letter;
        bool names;
    } cases[] = {
        {"d:", 'D', true},  {"E:\\", 'E', true}, {"f", 'F', true},   {"G:\\:\\::", 'G', true},
        {" G", 'G', false}, {"G:/", 'G', false}, {"G:", 'H', false}, {"", 'C', false},
        {"GH", 'G', false}, {"::", 'C', false},  {"c", 'C', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names_drive(c.entry, c.letter), c.names) << c.entry;
}

TEST(IsPlainDirEntry, JunctionsAndLinksAreNotFolders) {
    struct Case {
        std::uint32_t attributes;
        std::uint32_t tag;
        bool plain;
    } cases[] = {
        {0x10, 0, true},
        {0x20, 0, false},                   // a file
        {0x10 | 0x400, 0xA0000003, false},  // junction (mount point)
        {0x10 | 0x400, 0xA000000C, false},  // directory symbolic link
        {0x10 | 0x400, 0x9000701A, true},   // cloud placeholder: not a name surrogate
        {0x10 | 0x400, 0, true},            // a tag without the name-surrogate bit
        {0x10, 0xA000000C, true},           // a tag without the reparse attribute means nothing
        {0x400, 0xA000000C, false},         // link to a file
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_plain_dir_entry(c.attributes, c.tag), c.plain)
            << std::hex << c.attributes << " " << c.tag;
    }
}

}  // namespace
}  // namespace tolvane
