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

#include <string_view>

namespace shell {

std::string_view bridge_script();

}  // namespace shell
