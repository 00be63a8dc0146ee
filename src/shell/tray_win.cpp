/*
 * Windows side of tray icons and their menus. TrayIconBuilder::build fills a TrayIconState on the
 * loop thread, turns its RGBA image into an HICON and adds it to the notification area through the
 * core's tray window under a fresh uid, then files it in core.trays by id. Mouse messages for that
 * uid come back as WM_APP_TRAY and reach on_tray_message, which builds a popup from the menu's
 * items each time and hands the chosen item's id to the handler. Items and tooltips keep their
 * text behind their own locks, so they can change on any thread; the core's tray_lock guards the
 * trays map and the uid counter.
 */
#include "shell/app_core.h"

#include <shellapi.h>

#include <cstring>

#include "common/utf.h"
#include "common/win_error.h"
#include "shell/menu_text.h"
#include "shell/shell_log.h"
#include "shell/tooltip_text.h"

namespace shell {
namespace {

// The callback message the notification area sends to the tray window for the icons' mouse events;
// it is taken from the private WM_APP range.
constexpr UINT WM_APP_TRAY = WM_APP + 2;

// Fails when the handle has no core or the caller is off the loop thread; what names the refused
// thing in the message, as in "menus must be made on the event-loop thread".
tolvane::Result<void> require_loop(const AppHandle& app, std::string_view what) {
    if (!app.core() || !app.core()->on_loop()) {
        return tolvane::Error{std::string(what) + " must be made on the event-loop thread"};
    }
    return {};
}

// An icon from top-to-bottom RGBA rows: a 32-bit colour bitmap with its alpha
// and an all-zero mask (the alpha decides what shows).
tolvane::Result<UniqueIcon> icon_from_rgba(const RgbaImage& image) {
    // Counted in 64 bits so width times height cannot overflow. At the 1024 by 1024 limit that is
    // 1,048,576 pixels, so rgba must then hold exactly 4,194,304 bytes.
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024 ||
        image.rgba.size() != pixels * 4) {
        return tolvane::Error{"the tray icon's image has the wrong size"};
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // top-down rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // With these masks each little-endian 32-bit pixel lies in memory as blue, green, red, alpha
    // bytes, which is why the copy below swaps red and blue.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    // The screen DC is needed only to create the section and is released at once; on success bits
    // points at the section's pixel memory.
    UniqueGdiObject colour(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                              DIB_RGB_COLORS, &bits, nullptr, 0));
    ::ReleaseDC(nullptr, screen);
    if (!colour || bits == nullptr) {
        return tolvane::Error{"cannot make the tray icon's bitmap: " + tolvane::last_error_text()};
    }
    auto* out = static_cast<std::uint8_t*>(bits);
    // Example: RGBA bytes 10, 20, 30, 255 are written as 30, 20, 10, 255.
    for (std::uint64_t i = 0; i < pixels; ++i) {
        out[i * 4 + 0] = image.rgba[i * 4 + 2];
        out[i * 4 + 1] = image.rgba[i * 4 + 1];
        out[i * 4 + 2] = image.rgba[i * 4 + 0];
        out[i * 4 + 3] = image.rgba[i * 4 + 3];
    }
    UniqueGdiObject mask(::CreateBitmap(static_cast<int>(image.width),
                                        static_cast<int>(image.height), 1, 1, nullptr));
    if (!mask)
        return tolvane::Error{"cannot make the tray icon's mask: " + tolvane::last_error_text()};
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = static_cast<HBITMAP>(colour.get());
    info.hbmMask = static_cast<HBITMAP>(mask.get());
    // CreateIconIndirect copies both bitmaps, so colour and mask may be freed as they leave scope
    // while the icon lives on.
    UniqueIcon icon(::CreateIconIndirect(&info));
    if (!icon)
        return tolvane::Error{"cannot make the tray icon: " + tolvane::last_error_text()};
    return icon;
}

// The tray window and the uid together name the icon to the shell in every add, modify and delete
// call; callers set the flags and the other fields.
NOTIFYICONDATAW notify_data(const AppCore& core, const TrayIconState& tray) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = core.tray_window.get();
    data.uID = tray.uid;
    return data;
}

void copy_tooltip(NOTIFYICONDATAW& data, const TrayIconState& tray) {
    std::lock_guard guard(tray.lock);
    // One unit of szTip is held back for the terminator, and the memcpy copies tip.size() + 1
    // units so that c_str()'s terminating zero comes along.
    const std::wstring tip = shorten_tooltip(tray.tooltip, std::size(data.szTip) - 1);
    std::memcpy(data.szTip, tip.c_str(), (tip.size() + 1) * sizeof(wchar_t));
    data.uFlags |= NIF_TIP;
}

}  // namespace

// Command ids are each item's index plus one, because TrackPopupMenuEx returns 0 when nothing is
// chosen; on_tray_message maps an id back with items[chosen - 1]. Returns an empty handle when the
// menu cannot be created.
UniqueMenu make_popup_menu(const std::vector<MenuItem>& items) {
    UniqueMenu popup(::CreatePopupMenu());
    if (!popup)
        return popup;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Item texts are plain texts (a status may read "Terms & Co").
        const std::wstring label = menu_label(tolvane::utf8_to_utf16(items[i].text()));
        const UINT flags = MF_STRING | (items[i].enabled() ? MF_ENABLED : MF_GRAYED);
        ::AppendMenuW(popup.get(), flags, i + 1, label.c_str());
    }
    return popup;
}

// ---- AppCore: tray -----------------------------------------------------------

void AppCore::add_tray_icon(TrayIconState& tray) {
    NOTIFYICONDATAW data = notify_data(*this, tray);
    // Assigned, not or'ed, so the flag set starts from NIF_MESSAGE; NIF_ICON and copy_tooltip's
    // NIF_TIP are added to it.
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = WM_APP_TRAY;
    if (tray.icon) {
        data.uFlags |= NIF_ICON;
        data.hIcon = tray.icon.get();
    }
    copy_tooltip(data, tray);
    // Later modify and delete calls are skipped for an icon whose add was refused.
    tray.added = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void AppCore::update_tray_tooltip(TrayIconState& tray) {
    if (!tray.added)
        return;
    NOTIFYICONDATAW data = notify_data(*this, tray);
    copy_tooltip(data, tray);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void AppCore::remove_tray_icons() {
    // The map is swapped out under tray_lock, so the shell calls run without the lock and later
    // lookups find no icons.
    std::map<std::string, std::shared_ptr<TrayIconState>> trays_left;
    {
        std::lock_guard guard(tray_lock);
        trays_left.swap(trays);
    }
    for (auto& [id, tray] : trays_left) {
        if (!tray->added)
            continue;
        NOTIFYICONDATAW data = notify_data(*this, *tray);
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        tray->added = false;
    }
}

void AppCore::on_tray_message(UINT uid, UINT mouse_message) {
    std::shared_ptr<TrayIconState> tray;
    {
        std::lock_guard guard(tray_lock);
        // A linear scan, because the map is keyed by id rather than by uid; build gives every icon
        // a new uid, so at most one state matches.
        for (auto& [id, t] : trays) {
            if (t->uid == uid)
                tray = t;
        }
    }
    // The local shared_ptr keeps the state alive even if build replaces this icon while the menu
    // is open.
    if (!tray || !tray->menu)
        return;
    // Opens on a right-button release or WM_CONTEXTMENU, and on a left release only when the
    // builder allowed it; other mouse messages are ignored.
    const bool open = mouse_message == WM_RBUTTONUP || mouse_message == WM_CONTEXTMENU ||
                      (mouse_message == WM_LBUTTONUP && tray->show_menu_on_left_click);
    if (!open)
        return;

    // The menu is rebuilt from the items on every opening, so text and enabled changes made on any
    // thread show without further work.
    const std::vector<MenuItem>& items = tray->menu->items();
    UniqueMenu popup = make_popup_menu(items);
    if (!popup)
        return;
    POINT at{};
    ::GetCursorPos(&at);
    // Without this the menu stays open when the user clicks elsewhere.
    ::SetForegroundWindow(tray_window.get());
    // TPM_RETURNCMD makes the call return the chosen command id, or 0 on dismissal, instead of
    // posting WM_COMMAND; TPM_NONOTIFY keeps it from sending notification messages.
    const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
        popup.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y,
        tray_window.get(), nullptr));
    ::PostMessageW(tray_window.get(), WM_NULL, 0, 0);
    // Rejects a dismissal and any id outside 1 to items.size(); for example, chosen 2 picks
    // items[1].
    if (chosen == 0 || chosen > items.size() || !tray->on_menu_event)
        return;
    // The handler runs on the loop thread, inside the message handling, with a handle made from
    // this core.
    tray->on_menu_event(AppHandle(shared_from_this()), MenuEvent{items[chosen - 1].id()});
}

// ---- MenuItem, Menu ------------------------------------------------------------

tolvane::Result<MenuItem> MenuItem::create(const AppHandle& app, std::string id, std::string text,
                                           bool enabled) {
    if (auto r = require_loop(app, "menu items"); !r)
        return tolvane::Error{r.error()};
    auto state = std::make_shared<MenuItemState>();
    state->id = std::move(id);
    state->text = std::move(text);
    state->enabled = enabled;
    return MenuItem(std::move(state));
}

const std::string& MenuItem::id() const {
    return state_->id;
}

std::string MenuItem::text() const {
    // The lock pairs with set_text and set_enabled, which may run on any thread.
    std::lock_guard guard(state_->lock);
    return state_->text;
}

bool MenuItem::enabled() const {
    std::lock_guard guard(state_->lock);
    return state_->enabled;
}

// The popup menu is made afresh from the items each time it opens, so a change
// needs no trip to the loop thread.
void MenuItem::set_text(std::string_view text) const {
    std::lock_guard guard(state_->lock);
    state_->text = std::string(text);
}

void MenuItem::set_enabled(bool enabled) const {
    std::lock_guard guard(state_->lock);
    state_->enabled = enabled;
}

tolvane::Result<Menu> Menu::with_items(const AppHandle& app, std::vector<MenuItem> items) {
    if (auto r = require_loop(app, "menus"); !r)
        return tolvane::Error{r.error()};
    auto state = std::make_shared<MenuState>();
    state->items = std::move(items);
    return Menu(std::move(state));
}

const std::vector<MenuItem>& Menu::items() const {
    return state_->items;
}

// ---- TrayIcon ------------------------------------------------------------------

const std::string& TrayIcon::id() const {
    return state_->id;
}

bool TrayIcon::set_tooltip(std::string_view text) const {
    {
        std::lock_guard guard(state_->lock);
        // The text is stored first, under the icon's lock, so the state holds the new tooltip even
        // when the application has already ended and false is returned.
        state_->tooltip = shorten_tooltip(tolvane::utf8_to_utf16(text));
    }
    auto core = state_->core.lock();
    if (!core)
        return false;
    // Weak captures keep the posted call from holding the icon or the core alive; if either is
    // gone when it runs, nothing happens. The result is post's own.
    std::weak_ptr<TrayIconState> weak = state_;
    return core->post([weak, core_weak = state_->core] {
        auto tray = weak.lock();
        auto c = core_weak.lock();
        if (tray && c)
            c->update_tray_tooltip(*tray);
    });
}

TrayIconBuilder& TrayIconBuilder::icon(RgbaImage image) {
    icon_ = std::move(image);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
    tooltip_ = std::move(text);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
    menu_ = std::move(menu);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
    on_menu_event_ = std::move(handler);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::show_menu_on_left_click(bool show) {
    show_menu_on_left_click_ = show;
    return *this;
}

tolvane::Result<TrayIcon> TrayIconBuilder::build(const AppHandle& app) {
    if (auto r = require_loop(app, "tray icons"); !r)
        return tolvane::Error{r.error()};
    AppCore& core = *app.core();
    // The state is filled before the icon is added, because add_tray_icon reads its icon, tooltip
    // and uid.
    auto state = std::make_shared<TrayIconState>();
    state->core = app.core();
    state->id = id_;
    state->menu = menu_;
    state->on_menu_event = on_menu_event_;
    state->show_menu_on_left_click = show_menu_on_left_click_;
    state->tooltip = shorten_tooltip(tolvane::utf8_to_utf16(tooltip_));
    if (icon_) {
        auto icon = icon_from_rgba(*icon_);
        if (!icon)
            return tolvane::Error{icon.error()};
        state->icon = std::move(icon).value();
    }
    {
        std::lock_guard guard(core.tray_lock);
        // Uids come from the core's counter under tray_lock, so each built icon gets a new one
        // even when its id repeats.
        state->uid = core.next_tray_uid++;
    }
    core.add_tray_icon(*state);
    // On failure nothing is registered, so an icon already filed under this id stays in place.
    if (!state->added) {
        return tolvane::Error{"cannot add the tray icon: " + tolvane::last_error_text()};
    }
    std::shared_ptr<TrayIconState> replaced;
    {
        std::lock_guard guard(core.tray_lock);
        // operator[] makes an empty slot for a new id; the old state is moved out so it can be
        // deleted from the notification area after the lock is released.
        auto& slot = core.trays[id_];
        replaced = std::move(slot);
        slot = state;
    }
    // The replaced icon is removed only after its successor is shown.
    if (replaced && replaced->added) {
        NOTIFYICONDATAW data = notify_data(core, *replaced);
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        replaced->added = false;
    }
    return TrayIcon(std::move(state));
}

}  // namespace shell
