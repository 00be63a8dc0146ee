// Reading the subkeys of a key below HKEY_LOCAL_MACHINE, on a key made for the
// test and deleted afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "detect/registry.h"

namespace tolvane {
namespace {

class RegistryFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the key name keeps concurrent test runs from sharing one key.
        path_ = L"SOFTWARE\\TolvaneDetectTest-" + std::to_wstring(::GetCurrentProcessId());
        set(L"World of Warcraft", L"InstallPath", REG_SZ, L"C:\\Games\\WoW");
        set(L"World of Warcraft Classic", L"InstallPath", REG_EXPAND_SZ, L"%ProgramFiles%\\WoW");
        set(L"Classic World of Warcraft", L"InstallPath", REG_SZ, L"C:\\Other");
        set(L"Multi", L"InstallPath", REG_MULTI_SZ, std::wstring(L"a\0b\0\0", 5));
        // A DWORD gives InstallPath a type that is not a string.
        DWORD one = 1;
        set_raw(L"Number", L"InstallPath", REG_DWORD, &one, sizeof one);
        set(L"Empty", L"Unrelated", REG_SZ, L"x");
    }
    // RegDeleteTreeW removes the test key together with every subkey and value written in SetUp.
    void TearDown() override { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str()); }

    void set_raw(const std::wstring& subkey, const wchar_t* value, DWORD type, const void* data,
                 DWORD size) {
        HKEY key = nullptr;
        std::wstring full = path_ + L"\\" + subkey;
        // An ASSERT inside this helper returns only from the helper, so SetUp goes on with its
        // other values.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr, 0, KEY_WRITE,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data), size);
        ::RegCloseKey(key);
    }
    void set(const std::wstring& subkey, const wchar_t* value, DWORD type,
             const std::wstring& text) {
        // The size is in bytes and counts the terminating NUL. For Multi, the five characters
        // "a\0b\0\0" plus that NUL give three NULs at the end, 12 bytes in all.
        set_raw(subkey, value, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
    }

    // Subkey name -> InstallPath as read, for the subkeys that pass the filter.
    std::map<std::wstring, std::optional<std::string>> read_all(
        const std::function<bool(std::wstring_view)>& want) {
        std::map<std::wstring, std::optional<std::string>> seen;
        visit_local_machine_subkeys(
            path_.c_str(), want, [&](std::wstring_view name, const RegistryValues& values) {
                // read_string gives nullopt both for a missing value and for one that is not a
                // string.
                seen[std::wstring(name)] = values.read_string(L"InstallPath");
            });
        return seen;
    }

    std::wstring path_;
};

TEST_F(RegistryFixture, ReadsStringValuesOfEverySubkey) {
    auto seen = read_all([](std::wstring_view) { return true; });
    // REG_EXPAND_SZ text comes back as stored, and a REG_MULTI_SZ comes back with its strings
    // joined by a newline.
    std::map<std::wstring, std::optional<std::string>> expected = {
        {L"World of Warcraft", "C:\\Games\\WoW"},
        {L"World of Warcraft Classic", "%ProgramFiles%\\WoW"},  // never expanded
        {L"Classic World of Warcraft", "C:\\Other"},
        {L"Multi", "a\nb"},
        {L"Number", std::nullopt},  // not a string
        {L"Empty", std::nullopt},   // no such value
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(RegistryFixture, FilterByName) {
    auto seen =
        read_all([](std::wstring_view name) { return name.starts_with(L"World of Warcraft"); });
    // "Classic World of Warcraft" fails the prefix test, which leaves the two World of Warcraft
    // keys.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.count(L"World of Warcraft Classic"));
}

TEST(Registry, MissingKeyGivesNothing) {
    bool called = false;
    visit_local_machine_subkeys(
        L"SOFTWARE\\TolvaneDetectTest-missing", [](std::wstring_view) { return true; },
        [&](std::wstring_view, const RegistryValues&) { called = true; });
    // A key that does not exist is not an error; the visitor is simply never called.
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tolvane
