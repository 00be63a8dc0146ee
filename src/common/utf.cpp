#include "common/utf.h"

namespace tolvane {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// What a lead byte asks of the sequence it starts: its length (0 for a byte
// that starts none) and the range of its second byte, which excludes overlong
// forms, surrogates and values above U+10FFFF.
struct LeadByte {
    size_t length = 0;
    unsigned char second_lo = 0x80;
    unsigned char second_hi = 0xBF;
};

LeadByte classify(unsigned char b0) {
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return {2};
    if (b0 == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b0 == 0xED)
        return {3, 0x80, 0x9F};
    if (b0 >= 0xE1 && b0 <= 0xEF)
        return {3};
    if (b0 == 0xF0)
        return {4, 0x90, 0xBF};
    if (b0 == 0xF4)
        return {4, 0x80, 0x8F};
    if (b0 >= 0xF1 && b0 <= 0xF3)
        return {4};
    return {};
}

// How many bytes at pos, at most length, form a well-formed prefix of the
// sequence the lead byte asks for.
size_t well_formed_prefix(std::string_view s, size_t pos, const LeadByte& lead) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    size_t len = 1;
    if (pos + 1 < s.size() && byte(pos + 1) >= lead.second_lo && byte(pos + 1) <= lead.second_hi) {
        ++len;
        while (len < lead.length && pos + len < s.size() && byte(pos + len) >= 0x80 &&
               byte(pos + len) <= 0xBF) {
            ++len;
        }
    }
    return len;
}

// Length of the valid UTF-8 sequence at pos, or 0 when the bytes there do not
// start one. Follows the well-formed byte sequences table of the Unicode standard.
size_t valid_sequence_length(std::string_view s, size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80)
        return 1;
    const LeadByte lead = classify(b0);
    if (lead.length == 0)
        return 0;
    return well_formed_prefix(s, pos, lead) == lead.length ? lead.length : 0;
}

// Length of the maximal prefix of an invalid sequence at pos (at least 1), so
// that it is replaced by a single U+FFFD.
size_t invalid_prefix_length(std::string_view s, size_t pos) {
    const LeadByte lead = classify(static_cast<unsigned char>(s[pos]));
    return lead.length == 0 ? 1 : well_formed_prefix(s, pos, lead);
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf16_to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (is_high_surrogate(c) && i + 1 < text.size() &&
            is_low_surrogate(static_cast<char16_t>(text[i + 1]))) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            c = REPLACEMENT;
        }
        append_utf8(out, c);
    }
    return out;
}

char32_t next_code_point(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const size_t len = valid_sequence_length(text, pos);
    if (len == 0) {
        pos += invalid_prefix_length(text, pos);
        return REPLACEMENT;
    }
    char32_t cp = 0;
    switch (len) {
        case 1:
            cp = byte(pos);
            break;
        case 2:
            cp = ((byte(pos) & 0x1Fu) << 6) | (byte(pos + 1) & 0x3Fu);
            break;
        case 3:
            cp = ((byte(pos) & 0x0Fu) << 12) | ((byte(pos + 1) & 0x3Fu) << 6) |
                 (byte(pos + 2) & 0x3Fu);
            break;
        default:
            cp = ((byte(pos) & 0x07u) << 18) | ((byte(pos + 1) & 0x3Fu) << 12) |
                 ((byte(pos + 2) & 0x3Fu) << 6) | (byte(pos + 3) & 0x3Fu);
            break;
    }
    pos += len;
    return cp;
}

std::wstring utf8_to_utf16(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = next_code_point(text, pos);
        if (cp >= 0x10000) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Runs of ASCII are the common case.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const size_t len = valid_sequence_length(bytes, pos);
        if (len == 0)
            return false;
        pos += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t len = valid_sequence_length(bytes, pos);
        if (len == 0) {
            append_utf8(out, REPLACEMENT);
            pos += invalid_prefix_length(bytes, pos);
        } else {
            out.append(bytes.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

}  // namespace tolvane
