/*
 * Trait types that fit each Win32 handle kind to tolvane::UniqueResource: each gives its handle
 * type, its empty value, a test for it and the call that releases it, so every alias below frees
 * its handle through the matching call.
 */
#pragma once
// Owning types for the Win32 handle kinds the shell adds to the common ones.

#include <windows.h>
#include <winsock2.h>

#include "common/unique_handle.h"

namespace shell {

struct IconTraits {
    using Handle = HICON;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    // Used for the icons icon_from_rgba makes with CreateIconIndirect.
    static void close(Handle h) { ::DestroyIcon(h); }
};
using UniqueIcon = tolvane::UniqueResource<IconTraits>;

struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    static void close(Handle h) { ::DeleteObject(h); }
};
using UniqueGdiObject = tolvane::UniqueResource<GdiObjectTraits>;

struct MenuTraits {
    using Handle = HMENU;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    // DestroyMenu also destroys any submenus attached to the menu.
    static void close(Handle h) { ::DestroyMenu(h); }
};
using UniqueMenu = tolvane::UniqueResource<MenuTraits>;

struct WindowTraits {
    using Handle = HWND;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    static void close(Handle h) { ::DestroyWindow(h); }
};
using UniqueWindow = tolvane::UniqueResource<WindowTraits>;

struct SocketTraits {
    using Handle = SOCKET;
    // Sockets use INVALID_SOCKET rather than null as their empty value, unlike the other four
    // kinds here.
    static Handle invalid() { return INVALID_SOCKET; }
    static bool is_invalid(Handle h) { return h == INVALID_SOCKET; }
    static void close(Handle h) { ::closesocket(h); }
};
using UniqueSocket = tolvane::UniqueResource<SocketTraits>;

}  // namespace shell
