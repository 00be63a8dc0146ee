/*
 * Builds JSON text step by step. Each value method first calls before_value, which writes the
 * separating comma and, in pretty style, a line break and indent. begin_* pushes a member count
 * onto counts_, and end_* pops it through close. key sets after_key_ so that the next value goes
 * straight after the colon. close expects an open container, so begin and end calls must be
 * balanced.
 */
#include "json/json_writer.h"

namespace tolvane::json {

// Unescaped stretches are copied as whole runs. Bytes at or above 0x80 pass through, because each
// byte is compared as unsigned.
void append_quoted(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    size_t run_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only controls, the quotation mark and the reverse solidus end a run.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(run_start, i - run_start));
        run_start = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out.push_back(HEX[c >> 4]);
                out.push_back(HEX[c & 0xF]);
                break;
        }
    }
    out.append(text.substr(run_start));
    out.push_back('"');
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

void Writer::before_value() {
    // The key already wrote the comma and indent, so its value goes right after the colon.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A top-level value has nothing before it.
    if (counts_.empty())
        return;
    // The innermost container's count decides the comma and is then increased, so its first item
    // gets no comma.
    if (counts_.back()++ > 0)
        out_.push_back(',');
    if (style_ == Style::Pretty) {
        out_.push_back('\n');
        // Indents two blanks for each open container.
        out_.append(2 * counts_.size(), ' ');
    }
}

void Writer::close(char closing) {
    const size_t count = counts_.back();
    counts_.pop_back();
    // An empty container closes on the same line as `{}` or `[]`. Otherwise the closing character
    // goes on its own line, indented to the enclosing level.
    if (style_ == Style::Pretty && count > 0) {
        out_.push_back('\n');
        out_.append(2 * counts_.size(), ' ');
    }
    out_.push_back(closing);
}

void Writer::begin_object() {
    before_value();
    out_.push_back('{');
    counts_.push_back(0);
}

void Writer::end_object() {
    close('}');
}

void Writer::begin_array() {
    before_value();
    out_.push_back('[');
    counts_.push_back(0);
}

void Writer::end_array() {
    close(']');
}

void Writer::key(std::string_view name) {
    before_value();
    append_quoted(out_, name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    after_key_ = true;
}

void Writer::string(std::string_view text) {
    before_value();
    append_quoted(out_, text);
}

void Writer::optional_string(const std::optional<std::string>& text) {
    if (text) {
        string(*text);
    } else {
        null();
    }
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::u64(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
}

}  // namespace tolvane::json
