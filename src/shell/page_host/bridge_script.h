#pragma once
// The shell's page-side bridge: a script (bridge.js, beside this file, embedded
// when the shell is built) that defines the global object window.__BRIDGE__ with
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
// the program is not running) and never asks the host anything again. When the
// program seems gone without stopping (killed, crashed: its host answers
// nothing for a few seconds), the script shows one line over the page,
// "<product> is not running. Close this window; starting <product> opens a new
// one.", and refuses every call with that text; it keeps looking for the
// program every few seconds, and once the host answers again the line goes and
// the event stream and calls work as before.

#include <string>
#include <string_view>

namespace shell {

// The script, naming the product in its line. Any thread.
std::string bridge_script(std::string_view product_name);

}  // namespace shell
