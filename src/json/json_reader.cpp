/*
 * Parses a strict JSON text into a Value tree in one pass and records where each value starts and
 * ends. parse builds a Reader over the text and calls document, which reads one value and accepts
 * only white space after it. Every parse_* method consumes bytes through advance, the only place
 * that moves pos_, line_ and column_. On failure a method stores its message in error_ through
 * fail and returns false, and each caller passes that false straight up, so the first error ends
 * the parse. Containers add one to the depth, which is checked against MAX_DEPTH.
 */
#include "json/json_reader.h"

#include <algorithm>

#include "common/utf.h"

namespace tolvane::json {

namespace {

// A recursive-descent reader over bytes. The column counts the bytes consumed on
// the current line, so an error names the line and the column of the byte at
// which it was found.
class Reader {
  public:
    // Only a view is kept, so the text must stay alive until document returns.
    explicit Reader(std::string_view text) : text_(text) {}

    Result<Value> document() {
        skip_white_space();
        Value value;
        if (!parse_value(value, 0))
            return Error{error_};
        skip_white_space();
        if (pos_ < text_.size()) {
            advance();
            return Error{error_at("trailing characters", here())};
        }
        return value;
    }

  private:
    // peek does no bounds check, so each caller tests at_end first.
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    // A line feed starts a new line at column 0, so the byte after it is column 1. A carriage
    // return counts as an ordinary column.
    void advance() {
        if (text_[pos_] == '\n') {
            ++line_;
            column_ = 0;
        } else {
            ++column_;
        }
        ++pos_;
    }

    // After advance the column is that of the last byte consumed. This is why positions taken
    // before a value add one.
    Position here() const { return Position{line_, column_}; }

    // Always returns false, so callers can write return fail(...).
    bool fail(std::string_view what) {
        error_ = error_at(what, here());
        return false;
    }

    // Consumes the offending byte first, so the position names it.
    bool fail_on_current(std::string_view what) {
        if (!at_end())
            advance();
        return fail(what);
    }

    // Only the four JSON white-space bytes are skipped. Anything else, such as a form feed, is
    // left for the caller to reject.
    void skip_white_space() {
        while (!at_end()) {
            const char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            advance();
        }
    }

    bool parse_value(Value& out, int depth) {
        if (at_end())
            return fail("EOF while parsing a value");
        // column_ counts the bytes already consumed, so the value's first byte is at column_ + 1.
        // After parsing, here() names its last byte: `true` after two blanks spans columns 3 to 6.
        out.position = Position{line_, column_ + 1};
        const bool ok = parse_value_at(out, depth);
        out.end = here();
        return ok;
    }

    // The first byte chooses the grammar. Containers get depth + 1, so a top-level array has depth
    // 1; 128 nested levels pass and the 129th is refused.
    bool parse_value_at(Value& out, int depth) {
        switch (peek()) {
            case 'n':
                return parse_literal("null", out, Kind::Null, false);
            case 't':
                return parse_literal("true", out, Kind::Bool, true);
            case 'f':
                return parse_literal("false", out, Kind::Bool, false);
            case '"':
                out.kind = Kind::String;
                return parse_string(out.text);
            case '[':
                return parse_array(out, depth + 1);
            case '{':
                return parse_object(out, depth + 1);
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                    return parse_number(out);
                return fail_on_current("expected value");
        }
    }

    // Compares byte by byte. `tru` at the end of the text fails with the EOF message, and `trux`
    // fails naming the x.
    bool parse_literal(std::string_view word, Value& out, Kind kind, bool boolean) {
        for (char expected : word) {
            if (at_end())
                return fail("EOF while parsing a value");
            if (peek() != expected)
                return fail_on_current("expected ident");
            advance();
        }
        out.kind = kind;
        out.boolean = boolean;
        return true;
    }

    // At least one digit is required. The end of the text and a wrong byte get different messages.
    bool parse_digits() {
        if (at_end() || peek() < '0' || peek() > '9') {
            if (at_end())
                return fail("EOF while parsing a value");
            return fail_on_current("invalid number");
        }
        while (!at_end() && peek() >= '0' && peek() <= '9')
            advance();
        return true;
    }

    // Checks the JSON number grammar and keeps the literal exactly as written, with no conversion:
    // `-0.5e+3` is stored as that text. A leading zero may not be followed by another digit, so
    // `01` fails at the 1. The fraction and the exponent each need at least one digit, so `1.x`
    // and `1ex` fail.
    bool parse_number(Value& out) {
        const size_t start = pos_;
        if (peek() == '-')
            advance();
        if (at_end())
            return fail("EOF while parsing a value");
        if (peek() == '0') {
            advance();
            if (!at_end() && peek() >= '0' && peek() <= '9') {
                return fail_on_current("invalid number");
            }
        } else if (!parse_digits()) {
            return false;
        }
        if (!at_end() && peek() == '.') {
            advance();
            if (!parse_digits())
                return false;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            advance();
            if (!at_end() && (peek() == '+' || peek() == '-'))
                advance();
            if (!parse_digits())
                return false;
        }
        out.kind = Kind::Number;
        out.text.assign(text_.substr(start, pos_ - start));
        return true;
    }

    // Reads exactly four hex digits of either case and shifts in four bits per digit: `00e9` gives
    // 0xE9.
    bool parse_hex4(char32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end())
                return fail("EOF while parsing a string");
            const char c = peek();
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return fail_on_current("invalid escape");
            out = (out << 4) | static_cast<char32_t>(digit);
            advance();
        }
        return true;
    }

    bool parse_unicode_escape(std::string& out) {
        char32_t unit = 0;
        if (!parse_hex4(unit))
            return false;
        // A low surrogate that is not preceded by a high one is refused.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return fail("lone leading surrogate in hex escape");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // substr clamps at the end of the text, so a short tail compares unequal instead of
            // reading past the end.
            if (text_.substr(pos_, 2) != "\\u") {
                return fail("unexpected end of hex escape");
            }
            advance();
            advance();
            char32_t low = 0;
            if (!parse_hex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail("lone leading surrogate in hex escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, unit);
        return true;
    }

    // Bytes from `from` up to the closing quote (or the end of the text).
    size_t raw_string_length(size_t from) const {
        // An escape skips two bytes, so an escaped quote does not end the scan. A backslash as the
        // last byte can push i past the end, which is why min is needed.
        size_t i = from;
        while (i < text_.size() && text_[i] != '"')
            i += text_[i] == '\\' ? 2 : 1;
        return std::min(i, text_.size()) - from;
    }

    bool parse_string(std::string& out) {
        advance();  // opening quote
        // The decoded text is never longer than the raw one, so it gets its
        // room once: grown by appends, a long run followed by escapes would
        // hold the old and the new buffer together, several times the text.
        out.reserve(raw_string_length(pos_));
        // run_start marks the first byte not yet copied. Plain bytes are not copied one at a time;
        // they are appended as one run when an escape or the closing quote is reached.
        size_t run_start = pos_;
        for (;;) {
            if (at_end())
                return fail("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                out.append(text_.substr(run_start, pos_ - run_start));
                advance();
                return true;
            }
            // Raw bytes below 0x20 must be escaped inside a JSON string.
            if (c < 0x20) {
                return fail_on_current(
                    "control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (c >= 0x80) {
                // Non-ASCII must be well-formed UTF-8; the caller may hand us raw bytes.
                size_t next = pos_;
                // The whole multi-byte sequence is stepped over without resetting run_start, so
                // valid UTF-8 is copied unchanged as part of the run.
                const size_t before = next;
                const char32_t cp = next_code_point(text_, next);
                // A result of U+FFFD counts as malformed input unless the bytes are the literal
                // UTF-8 encoding of U+FFFD itself.
                if (cp == 0xFFFD && text_.substr(before, 3) != "\xEF\xBF\xBD") {
                    return fail_on_current("invalid unicode code point");
                }
                // advance is called once per byte so the column keeps counting bytes, not code
                // points.
                while (pos_ < next)
                    advance();
                continue;
            }
            if (c != '\\') {
                advance();
                continue;
            }
            // Flushes the pending run before the escape adds its decoded bytes.
            out.append(text_.substr(run_start, pos_ - run_start));
            advance();
            if (at_end())
                return fail("EOF while parsing a string");
            const char e = peek();
            advance();
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u':
                    if (!parse_unicode_escape(out))
                        return false;
                    break;
                default:
                    return fail("invalid escape");
            }
            run_start = pos_;
        }
    }

    bool parse_array(Value& out, int depth) {
        // The depth is checked before the bracket is consumed. fail_on_current then consumes it,
        // so the error names the bracket.
        if (depth > MAX_DEPTH)
            return fail_on_current("recursion limit exceeded");
        out.kind = Kind::Array;
        advance();  // [
        skip_white_space();
        if (at_end())
            return fail("EOF while parsing a list");
        // An empty array is returned with no items.
        if (peek() == ']') {
            advance();
            return true;
        }
        for (;;) {
            Value item;
            if (!parse_value(item, depth))
                return false;
            out.items.push_back(std::move(item));
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing a list");
            if (peek() == ']') {
                advance();
                return true;
            }
            if (peek() != ',')
                return fail_on_current("expected `,` or `]`");
            advance();
            skip_white_space();
            // After a comma another value must follow. `[1,]` is refused at the bracket, while
            // `[1,` falls through to parse_value's EOF error.
            if (!at_end() && peek() == ']')
                return fail_on_current("trailing comma");
        }
    }

    bool parse_object(Value& out, int depth) {
        if (depth > MAX_DEPTH)
            return fail_on_current("recursion limit exceeded");
        out.kind = Kind::Object;
        advance();  // {
        skip_white_space();
        if (at_end())
            return fail("EOF while parsing an object");
        if (peek() == '}') {
            advance();
            return true;
        }
        for (;;) {
            if (at_end())
                return fail("EOF while parsing an object");
            // Keys must be strings, so `{1:2}` fails at the 1.
            if (peek() != '"')
                return fail_on_current("key must be a string");
            Member member;
            // The opening quote is the next byte, so it is at column_ + 1. After parse_string,
            // here() is the closing quote.
            member.key_position = Position{line_, column_ + 1};
            if (!parse_string(member.key))
                return false;
            member.key_end = here();
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object");
            if (peek() != ':')
                return fail_on_current("expected `:`");
            advance();
            skip_white_space();
            if (!parse_value(member.value, depth))
                return false;
            // Every member is kept in document order, repeated keys included. Judging repeated
            // keys is left to the caller.
            out.members.push_back(std::move(member));
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object");
            if (peek() == '}') {
                advance();
                return true;
            }
            if (peek() != ',')
                return fail_on_current("expected `,` or `}`");
            advance();
            skip_white_space();
            if (!at_end() && peek() == '}')
                return fail_on_current("trailing comma");
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t column_ = 0;
    std::string error_;
};

}  // namespace

// Also used by read_record and invalid_type, so their errors share the reader's format.
std::string error_at(std::string_view what, Position where) {
    return std::string(what) + " at line " + std::to_string(where.line) + " column " +
           std::to_string(where.column);
}

Result<Value> parse(std::string_view text) {
    return Reader(text).document();
}

}  // namespace tolvane::json
