#pragma once
// Starting the browser window that shows a page, and finding its windows again.
// Every failure is dropped: a window the browser could not show simply stays
// away, as the application expects of a fire-and-forget request.

#include <memory>
#include <string>
#include <vector>

#include "common/argument_quote.h"

namespace shell {

struct BrowserLaunch {
    std::wstring address;
    std::wstring override_program;  // empty: the usual browser
    // The variable in which the override program is told the window's inner
    // size, as WIDTHxHEIGHT; empty: it is not told.
    std::wstring size_variable;
    std::wstring profile_dir;  // empty: none
    int width = 960;
    int height = 680;
};

// The command line that starts a Chromium-family browser in application mode.
// Pure; any thread.
std::wstring app_mode_command_line(const std::wstring& browser, const BrowserLaunch& launch);

// Quotes one argument by the rules the C runtime uses to split command lines.
using tolvane::quote_argument;

// A started browser process (none when the default browser took the address).
class BrowserProcess {
  public:
    // Starts the override program, else the Chromium-family browser found
    // through the registry, else hands the address to the default browser.
    static std::unique_ptr<BrowserProcess> launch(const BrowserLaunch& launch);

    virtual ~BrowserProcess() = default;
    virtual bool running() const = 0;
    // Its visible (or formerly hidden by us) top-level windows; false when it
    // has none that the system lists.
    virtual bool show_windows(bool focus) = 0;
    virtual void hide_windows() = 0;
    virtual void close_windows() = 0;
};

// Starts the program with the address as its one argument and lets it run on
// its own: a program that brings the page's open window forward where the
// shell finds none of the browser's windows (a browser that runs outside the
// system's processes, as a Unix program does under Wine). A failure is
// dropped, as a launch's is.
void start_window_raiser(const std::wstring& program, const std::wstring& address);

}  // namespace shell
