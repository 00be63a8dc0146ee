#pragma once
// The shell's page-side bridge: a script that defines the global object
// window.__BRIDGE__ with
//   invoke(command, args)      -> Promise of the command's JSON result, or
//                                 rejected with the command's error text;
//   listen(event, handler)     -> Promise of a function that stops listening;
//                                 the handler receives {event, payload};
//   call(group, operation, args) -> Promise of a shell facility's result.
// The application puts it into AppContext::bridge_scripts; the page host puts
// those scripts into every HTML page before the page's own scripts.
//
// The page's window ends with the program: when the page host stops, the
// script closes its window (or, where the browser does not allow that, says
// the program is not running). When the program is gone without stopping
// (killed, crashed), the script notices within a few seconds, stops trying to
// reach it and shows one line over the page, "<product> is not running. Close
// this window; starting <product> opens a new one."; from then on every call
// is refused with that text.

#include <string>
#include <string_view>

namespace shell {

// The script, naming the product in its line. Any thread.
std::string bridge_script(std::string_view product_name);

}  // namespace shell
