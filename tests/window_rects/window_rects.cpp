// Prints the screen rectangle of every visible top-level window of one window
// class, one "x y width height" line each. The tests use it to find a popup
// menu (class "#32768") or a tooltip by what it is, not by guessing which of
// the X windows that appeared it might be: under Wine every window of a
// program carries the same X class.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring wanted_class;
    int found = 0;
};

BOOL CALLBACK print_if_wanted(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    wchar_t name[256] = {};
    if (::GetClassNameW(window, name, static_cast<int>(std::size(name))) == 0 ||
        search.wanted_class != name || !::IsWindowVisible(window)) {
        return TRUE;
    }
    RECT rect{};
    if (!::GetWindowRect(window, &rect))
        return TRUE;
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    ++search.found;
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: window_rects <window class>\n", stderr);
        return 2;
    }
    Search search{argv[1]};
    ::EnumWindows(print_if_wanted, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return 0;
}
