// Menu item texts show as they are given, "&" included, both as labels and in
// the tray's real popup menu.
#include "shell/menu_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "common/utf.h"
#include "display_test.h"
#include "shell/app_core.h"

namespace {

// What a menu shows of a label: "&&" is one "&"; a lone "&" is not shown, it
// only marks the next character as the access key.
std::wstring shown_text(std::wstring_view label) {
    std::wstring shown;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == L'&') {
            if (i + 1 < label.size() && label[i + 1] == L'&')
                shown += label[++i];
            continue;
        }
        shown += label[i];
    }
    return shown;
}

const wchar_t* const TEXTS[] = {
    L"Terms & Co", L"&Start", L"A && B", L"ends &", L"&", L"no ampersand", L"", L"Übung & 日本",
};

TEST(MenuLabel, ShowsEveryTextAsItIs) {
    for (const wchar_t* text : TEXTS)
        EXPECT_EQ(shown_text(shell::menu_label(text)), text);
}

std::wstring item_label(HMENU menu, UINT command) {
    wchar_t buffer[256] = {};
    const int n = ::GetMenuStringW(menu, command, buffer, 256, MF_BYCOMMAND);
    return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The real popup menu needs a display (see display_test.h).
class TrayPopupMenu : public tolvane::DisplayTest {};

TEST_F(TrayPopupMenu, ItemTextsReadBackAsGivenAlsoAfterAChange) {
    shell::Builder builder;
    std::vector<std::pair<std::wstring, std::wstring>> seen;  // {given, shown}
    builder.setup([&](const shell::AppHandle& app) -> tolvane::Result<void> {
        auto status =
            shell::MenuItem::create(app, "last", "Last upload Dec 17 09:30: Terms & Co", false);
        auto show = shell::MenuItem::create(app, "show", "Show & tell", true);
        if (!status || !show)
            return tolvane::Error{"cannot make the items"};
        const std::vector<shell::MenuItem> items{status.value(), show.value()};
        auto read = [&] {
            shell::UniqueMenu popup = shell::make_popup_menu(items);
            for (UINT i = 0; i < items.size(); ++i) {
                seen.emplace_back(tolvane::utf8_to_utf16(items[i].text()),
                                  shown_text(item_label(popup.get(), i + 1)));
            }
        };
        read();
        status.value().set_text("Last upload Dec 17 09:31: R&D && more");
        read();
        app.exit(0);
        return {};
    });
    auto app = builder.build(shell::AppContext{});
    ASSERT_TRUE(app) << app.error();
    ASSERT_EQ(app.value().run(), 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].first, L"Last upload Dec 17 09:31: R&D && more");
    for (const auto& [given, shown] : seen)
        EXPECT_EQ(shown, given);
}

}  // namespace
