#include "sync/export_extract.h"

#include <cstring>

#include "common/utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Files reach tens of megabytes, with the export near their end, so both scans
// (the key search and the string's plain runs) look at 16 bytes at a time.
//
// The rules are stated for the file's text after invalid UTF-8 has been replaced
// by U+FFFD. Every byte that matters here (the key, "=", quotes, backslashes,
// digits) is ASCII, and a replacement never swallows or produces an ASCII byte,
// so working on the raw bytes and repairing each non-ASCII stretch as it is
// copied gives the same export without decoding the whole file first.

namespace tolvane {
namespace {

#if defined(__SSE2__)
int lowest_bit(unsigned mask) {
    return __builtin_ctz(mask);
}
#endif

// Index of the first byte at or after i that is a double quote, a backslash or
// non-ASCII; n when there is none.
std::size_t find_special(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) |
                              static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask != 0)
            return i + static_cast<std::size_t>(lowest_bit(mask));
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\' || c >= 0x80)
            return i;
    }
    return n;
}

bool is_blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::size_t find_export_key(std::string_view bytes) {
    constexpr std::size_t key_len = EXPORT_KEY.size();
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    if (n < key_len)
        return std::string_view::npos;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Candidates are positions where '[' starts a run whose 7th and 8th bytes are
    // "Ex": a pair rare in the surrounding Lua tables, so few full compares.
    static_assert(EXPORT_KEY[0] == '[' && EXPORT_KEY[6] == 'E' && EXPORT_KEY[7] == 'x');
    const __m128i open = _mm_set1_epi8('[');
    const __m128i big_e = _mm_set1_epi8('E');
    const __m128i small_x = _mm_set1_epi8('x');
    for (; i + 16 + 7 <= n; i += 16) {
        const auto* base = reinterpret_cast<const __m128i*>(p + i);
        const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(base), open);
        const __m128i b =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 6)), big_e);
        const __m128i c =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 7)), small_x);
        unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), c)));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(lowest_bit(mask));
            if (at + key_len <= n && std::memcmp(p + at, EXPORT_KEY.data(), key_len) == 0)
                return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + key_len <= n; ++i) {
        if (p[i] == '[' && std::memcmp(p + i, EXPORT_KEY.data(), key_len) == 0)
            return i;
    }
    return std::string_view::npos;
}

std::optional<std::string> extract_export(std::string_view file_bytes) {
    const char* p = file_bytes.data();
    const std::size_t n = file_bytes.size();

    const std::size_t key_at = find_export_key(file_bytes);
    if (key_at == std::string_view::npos)
        return std::nullopt;
    std::size_t i = key_at + EXPORT_KEY.size();

    while (i < n && is_blank_or_tab(p[i]))
        ++i;
    if (i >= n || p[i] != '=')
        return std::nullopt;
    ++i;
    while (i < n && is_blank_or_tab(p[i]))
        ++i;
    if (i >= n || p[i] != '"')
        return std::nullopt;
    ++i;

    std::string out;
    // Only a numeric escape can put a byte into the export that breaks UTF-8;
    // without one the final check is skipped.
    bool numeric_high_byte = false;
    for (;;) {
        const std::size_t j = find_special(p, i, n);
        out.append(p + i, j - i);
        if (j >= n)
            return std::nullopt;  // no closing quote
        const auto c = static_cast<unsigned char>(p[j]);
        if (c == '"')
            break;
        if (c == '\\') {
            if (j + 1 >= n)
                return std::nullopt;
            const char e = p[j + 1];
            i = j + 2;
            if (e == 'n' || e == '\n') {
                out.push_back('\n');
            } else if (e == 'r') {
                out.push_back('\r');
            } else if (e == 't') {
                out.push_back('\t');
            } else if (is_digit(e)) {
                unsigned value = 0;
                std::size_t k = j + 1;
                for (int digits = 0; digits < 3 && k < n && is_digit(p[k]); ++digits, ++k) {
                    value = value * 10 + static_cast<unsigned>(p[k] - '0');
                }
                if (value > 255)
                    value = 255;
                if (value >= 0x80)
                    numeric_high_byte = true;
                out.push_back(static_cast<char>(value));
                i = k;
            } else if (static_cast<unsigned char>(e) >= 0x80) {
                // The escaped character itself: copied, with any repair, as
                // the start of the next plain run.
                i = j + 1;
            } else {
                out.push_back(e);
            }
            continue;
        }
        // A stretch of non-ASCII bytes: kept when it is valid UTF-8, else each
        // invalid sequence becomes U+FFFD.
        std::size_t k = j;
        while (k < n && static_cast<unsigned char>(p[k]) >= 0x80)
            ++k;
        const std::string_view stretch(p + j, k - j);
        if (is_valid_utf8(stretch)) {
            out.append(stretch);
        } else {
            out += utf8_lossy(stretch);
        }
        i = k;
    }
    if (out.empty())
        return std::nullopt;
    if (numeric_high_byte && !is_valid_utf8(out))
        return std::nullopt;
    return out;
}

}  // namespace tolvane
