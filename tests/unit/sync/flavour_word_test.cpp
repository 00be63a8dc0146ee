#include "sync/flavour_word.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(FlavourWord, IsTheFirstComponentBetweenUnderscores) {
    const struct {
        std::wstring path;
        std::string word;
    } cases[] = {
        {L"C:\\Games\\World of Warcraft\\_retail_\\WTF\\Account\\X\\SavedVariables\\Tolvane.lua",
         "_retail_"},
        {L"D:\\_games_\\WoW\\_classic_era_\\WTF\\Account\\X\\SavedVariables\\Tolvane.lua",
         "_games_"},
        {L"C:\\Games\\WoW\\WTF\\Account\\X\\SavedVariables\\Tolvane.lua", "WoW"},
        {L"C:\\__\\_\\_x_\\Tolvane.lua", "_x_"},
        {L"C:/Games/_ptr_/WTF/Tolvane.lua", "_ptr_"},
        {L"\\\\_server_\\_share_\\_beta_\\Tolvane.lua", "_beta_"},
        {L"\\\\?\\C:\\_retail_\\Tolvane.lua", "_retail_"},
        {L"_xptr_\\WTF", "_xptr_"},
        {L"C:\\_\xD800_\\_retail_\\x", "_retail_"},  // not valid Unicode: passed over
        {L"C:\\_\xE9_\\x", "_\xC3\xA9_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flavour_word(c.path), c.word);
    }
}

}  // namespace
}  // namespace tolvane
