/*
 * Turns a shell message into one safe log line. without_secrets hides device tokens and long hex
 * runs and turns control bytes into spaces. The "shell:" topic goes in front, then cut_to_limit
 * trims the line. connect_shell_log installs this as the shell's sink: Warn goes to log_warn and
 * every other level to log_info.
 */
#include "main/shell_log_sink.h"

#include "common/fixed_values.h"
#include "core/log.h"
#include "shell/shell_log.h"

namespace tolvane {
namespace {

constexpr std::string_view TOPIC = "shell:";
constexpr std::string_view HIDDEN = "[hidden]";
constexpr std::size_t MIN_HIDDEN_HEX_RUN = 32;
constexpr std::string_view ELLIPSIS = "...";

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Where a token that begins at `from` ends: a token is one word, so it ends at
// white space or at the quote or bracket that encloses it.
std::size_t token_end(std::string_view text, std::size_t from) {
    constexpr std::string_view ENDS = " \"'<>()[]{},;";
    const std::size_t end = text.find_first_of(ENDS, from);
    return end == std::string_view::npos ? text.size() : end;
}

std::string without_secrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Checked before the hex rule, so a token is hidden whole, up to token_end, whatever
        // characters follow its prefix.
        if (text.substr(i).starts_with(DEVICE_TOKEN_PREFIX)) {
            out += HIDDEN;
            i = token_end(text, i);
            continue;
        }
        if (is_hex_digit(text[i])) {
            std::size_t end = i;
            while (end < text.size() && is_hex_digit(text[end]))
                ++end;
            // Each run is consumed whole and the scan resumes after it. A 40-digit run becomes a
            // single "[hidden]", while a 31-digit run is copied unchanged.
            if (end - i >= MIN_HIDDEN_HEX_RUN) {
                out += HIDDEN;
            } else {
                out.append(text.substr(i, end - i));
            }
            i = end;
            continue;
        }
        const char c = text[i++];
        // One message, one log line.
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    }
    return out;
}

void cut_to_limit(std::string& line) {
    if (line.size() <= MAX_SHELL_LOG_BYTES)
        return;
    // Leaves room for the ellipsis: with the limit of 300, at most 297 bytes of text stay.
    std::size_t cut = MAX_SHELL_LOG_BYTES - ELLIPSIS.size();
    // Never between the bytes of one character.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    line.resize(cut);
    line += ELLIPSIS;
}

}  // namespace

std::string shell_log_message(std::string_view message) {
    std::string line = without_secrets(message);
    // The prefix is added before the cut, so the byte limit counts it.
    if (!line.starts_with(TOPIC))
        line.insert(0, std::string(TOPIC) + " ");
    cut_to_limit(line);
    return line;
}

void connect_shell_log() {
    shell::set_log_sink([](shell::LogLevel level, std::string_view message) {
        const std::string line = shell_log_message(message);
        if (level == shell::LogLevel::Warn) {
            log_warn(line);
        } else {
            log_info(line);
        }
    });
}

}  // namespace tolvane
