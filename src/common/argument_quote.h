#pragma once
// Building a Windows command line. Pure code.

#include <string>

namespace tolvane {

// Quotes one argument by the rules the C runtime (and CommandLineToArgvW) use to
// split a command line, so that the started program sees exactly this text.
std::wstring quote_argument(const std::wstring& argument);

}  // namespace tolvane
