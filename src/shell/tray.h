#pragma once
// Tray icons and their popup menus. Menus and icons are made on the event-loop
// thread (the setup hook runs there); an item's text and an icon's tooltip can
// be changed from any thread afterwards.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/app_context.h"

namespace shell {

class AppHandle;
struct MenuItemState;
struct MenuState;
struct TrayIconState;

struct MenuEvent {
    std::string id;  // the chosen item's id
};

using MenuEventHandler = std::function<void(const AppHandle& app, const MenuEvent& event)>;

// A plain menu item. Copies refer to the same item: a text change shows in
// every menu that holds it.
class MenuItem {
  public:
    // Loop thread only (error otherwise).
    static tolvane::Result<MenuItem> create(const AppHandle& app, std::string id, std::string text,
                                            bool enabled);

    const std::string& id() const;
    std::string text() const;  // any thread
    bool enabled() const;      // any thread

    // Any thread; takes effect the next time the menu opens.
    void set_text(std::string_view text) const;
    void set_enabled(bool enabled) const;

    const std::shared_ptr<MenuItemState>& state() const { return state_; }

  private:
    explicit MenuItem(std::shared_ptr<MenuItemState> state) : state_(std::move(state)) {}
    std::shared_ptr<MenuItemState> state_;
};

// A flat menu of items, in order.
class Menu {
  public:
    // Loop thread only (error otherwise).
    static tolvane::Result<Menu> with_items(const AppHandle& app, std::vector<MenuItem> items);

    const std::vector<MenuItem>& items() const;

    const std::shared_ptr<MenuState>& state() const { return state_; }

  private:
    explicit Menu(std::shared_ptr<MenuState> state) : state_(std::move(state)) {}
    std::shared_ptr<MenuState> state_;
};

// A tray icon registered with the application under its id until the
// application ends. Copies refer to the same icon.
class TrayIcon {
  public:
    const std::string& id() const;

    // Any thread. The text is shortened to the system's limit at a character
    // boundary. false once the application has ended.
    bool set_tooltip(std::string_view text) const;

    explicit TrayIcon(std::shared_ptr<TrayIconState> state) : state_(std::move(state)) {}

  private:
    std::shared_ptr<TrayIconState> state_;
};

class TrayIconBuilder {
  public:
    explicit TrayIconBuilder(std::string id) : id_(std::move(id)) {}

    TrayIconBuilder& icon(RgbaImage image);  // none: the icon is made without an image
    TrayIconBuilder& tooltip(std::string text);
    TrayIconBuilder& menu(Menu menu);
    TrayIconBuilder& on_menu_event(MenuEventHandler handler);
    // Default true: a left click opens the menu as a right click does.
    TrayIconBuilder& show_menu_on_left_click(bool show);

    // Adds the icon to the notification area and registers it under its id
    // (an icon already registered under that id is replaced). Loop thread only.
    tolvane::Result<TrayIcon> build(const AppHandle& app);

  private:
    std::string id_;
    std::optional<RgbaImage> icon_;
    std::string tooltip_;
    std::optional<Menu> menu_;
    MenuEventHandler on_menu_event_;
    bool show_menu_on_left_click_ = true;
};

}  // namespace shell
