/*
 * Scans toc text line by line, lines ending in LF or CRLF, for the first trimmed line starting
 * with "## Version:". For example, "  ## Version: 1.4.2 \r\n" gives "1.4.2".
 */
#include "detect/toc_version.h"

#include "common/unicode.h"

namespace tolvane {

std::optional<std::string> version_from_toc_text(std::string_view text) {
    constexpr std::string_view PREFIX = "## Version:";
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        // Only a line ended by a line feed loses its carriage return here.
        if (lf != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        line = trim_white_space(line);
        if (line.starts_with(PREFIX))
            return std::string(trim_white_space(line.substr(PREFIX.size())));
    }
    return std::nullopt;
}

}  // namespace tolvane
