/*
 * Answers Unicode property questions by binary search over generated range tables, and builds
 * trimming and full lower-casing of UTF-8 on top of next_code_point and append_utf8. Lower-casing
 * takes an ASCII shortcut first. For each capital sigma it applies the final-sigma rule, looking
 * for cased characters on both sides while skipping case-ignorable ones. Every other code point
 * goes through a lookup of a mapping of one to three code points.
 */
#include "common/unicode.h"

#include <algorithm>
#include <iterator>

#include "common/utf.h"

namespace tolvane {

namespace {

struct CodePointRange {
    char32_t lo;
    char32_t hi;
};

struct LowerMapping {
    char32_t from;
    char32_t to[3];  // zero-terminated when shorter than three
};

#include "unicode_tables.inc"

// Finds the last range whose lo is at most cp, then checks cp against that range's hi, so the
// table must be sorted by lo and free of overlaps. With the ranges {0x41,0x5A} and {0x61,0x7A}, cp
// 0x60 lands on the first range and fails because it is above 0x5A.
template <size_t N>
bool in_ranges(const CodePointRange (&table)[N], char32_t cp) {
    const auto* it = std::upper_bound(std::begin(table), std::end(table), cp,
                                      [](char32_t c, const CodePointRange& r) { return c < r.lo; });
    if (it == std::begin(table))
        return false;
    --it;
    return cp <= it->hi;
}

const LowerMapping* find_lower(char32_t cp) {
    // LOWER_MAPPINGS must be sorted by from for this binary search to work.
    const auto* it = std::lower_bound(std::begin(LOWER_MAPPINGS), std::end(LOWER_MAPPINGS), cp,
                                      [](const LowerMapping& m, char32_t c) { return m.from < c; });
    if (it == std::end(LOWER_MAPPINGS) || it->from != cp)
        return nullptr;
    return it;
}

bool is_cased(char32_t cp) {
    return in_ranges(CASED, cp);
}
bool is_case_ignorable(char32_t cp) {
    return in_ranges(CASE_IGNORABLE, cp);
}

// Whether, skipping case-ignorable characters, the next character in the given
// direction is cased.
bool cased_after_ignorables(std::string_view text, size_t pos, bool forward) {
    if (forward) {
        while (pos < text.size()) {
            const char32_t cp = next_code_point(text, pos);
            if (!is_case_ignorable(cp))
                return is_cased(cp);
        }
        return false;
    }
    while (pos > 0) {
        // Steps back over continuation bytes (10xxxxxx) to the lead byte of the previous code
        // point, then decodes forward from there.
        size_t start = pos - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        size_t p = start;
        const char32_t cp = next_code_point(text, p);
        if (!is_case_ignorable(cp))
            return is_cased(cp);
        pos = start;
    }
    return false;
}

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;

}  // namespace

bool is_white_space(char32_t cp) {
    return in_ranges(WHITE_SPACE, cp);
}
bool is_grapheme_extend(char32_t cp) {
    return in_ranges(GRAPHEME_EXTEND, cp);
}
bool is_printable(char32_t cp) {
    return in_ranges(PRINTABLE, cp);
}

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!is_white_space(next_code_point(text, next)))
            break;
        begin = next;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        size_t p = start;
        if (!is_white_space(next_code_point(text, p)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string to_lower_full(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        if (cp < 0x80) {
            // In ASCII only A to Z change, each by adding 32.
            out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
            continue;
        }
        if (cp == CAPITAL_SIGMA) {
            // A final sigma needs a cased letter before it and none after it, each found past
            // case-ignorable characters. In "ΟΔΟΣ." the sigma becomes ς, while a sigma standing
            // alone stays σ.
            const bool final = cased_after_ignorables(text, start, false) &&
                               !cased_after_ignorables(text, pos, true);
            append_utf8(out, final ? FINAL_SIGMA : SMALL_SIGMA);
            continue;
        }
        if (const LowerMapping* m = find_lower(cp)) {
            for (char32_t c : m->to) {
                if (c == 0)
                    break;
                append_utf8(out, c);
            }
        } else {
            append_utf8(out, cp);
        }
    }
    return out;
}

}  // namespace tolvane
