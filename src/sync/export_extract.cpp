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

// Index of the first byte at or after i that is a double quote or a backslash,
// or (with stop_at_non_ascii) a byte above 127; n when there is none.
template <bool stop_at_non_ascii>
std::size_t find_special(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if constexpr (stop_at_non_ascii)
            mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask != 0)
            return i + static_cast<std::size_t>(lowest_bit(mask));
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\' || (stop_at_non_ascii && c >= 0x80))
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

// Where the raw string body lies: from the byte after the opening quote up to the
// closing quote (not included); needs_repair when a non-ASCII stretch in it is not
// valid UTF-8, so that decoding may lengthen the text.
struct RawExport {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool needs_repair = false;
};

std::size_t non_ascii_stretch_end(const char* p, std::size_t i, std::size_t n) {
    while (i < n && static_cast<unsigned char>(p[i]) >= 0x80)
        ++i;
    return i;
}

std::optional<RawExport> locate_export(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    const std::size_t key_at = find_export_key(bytes);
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
    RawExport raw;
    raw.begin = ++i;
    for (;;) {
        i = find_special<true>(p, i, n);
        if (i >= n)
            return std::nullopt;  // no closing quote
        const char c = p[i];
        if (c == '"') {
            raw.end = i;
            return raw;
        }
        if (c == '\\') {
            if (i + 1 >= n)
                return std::nullopt;
            // An escaped non-ASCII byte stands for itself: it starts a stretch.
            i += static_cast<unsigned char>(p[i + 1]) >= 0x80 ? 1 : 2;
            continue;
        }
        const std::size_t k = non_ascii_stretch_end(p, i, n);
        if (!raw.needs_repair && !is_valid_utf8(std::string_view(p + i, k - i)))
            raw.needs_repair = true;
        i = k;
    }
}

// Decodes one escape whose backslash is at p[i] (the escaped byte is before
// end); gives the byte it stands for, or none for an escaped non-ASCII byte,
// which stays in place as the start of the next plain run. i moves past it.
std::optional<char> decode_escape(const char* p, std::size_t& i, std::size_t end) {
    const char e = p[i + 1];
    switch (e) {
        case 'n':
        case '\n':
            i += 2;
            return '\n';
        case 'r':
            i += 2;
            return '\r';
        case 't':
            i += 2;
            return '\t';
        default:
            break;
    }
    if (is_digit(e)) {
        unsigned value = 0;
        std::size_t k = i + 1;
        for (int digits = 0; digits < 3 && k < end && is_digit(p[k]); ++digits, ++k)
            value = value * 10 + static_cast<unsigned>(p[k] - '0');
        i = k;
        return static_cast<char>(value > 255 ? 255 : value);
    }
    if (static_cast<unsigned char>(e) >= 0x80) {
        i += 1;
        return std::nullopt;
    }
    i += 2;
    return e;
}

// Decodes a body that needs no repair within its own bytes: every escape is
// shorter than what it stands for, so the output never overtakes the input, and
// the plain run before the first escape is not moved at all. Gives the length.
std::size_t decode_in_place(char* p, std::size_t begin, std::size_t end, bool& high_byte) {
    std::size_t in = begin;
    std::size_t out = begin;
    while (in < end) {
        const std::size_t j = find_special<false>(p, in, end);
        if (out != in)
            std::memmove(p + out, p + in, j - in);
        out += j - in;
        in = j;
        if (in >= end)
            break;
        if (const std::optional<char> byte = decode_escape(p, in, end)) {
            high_byte = high_byte || static_cast<unsigned char>(*byte) >= 0x80;
            p[out++] = *byte;
        }
    }
    return out - begin;
}

// Decodes a body with invalid UTF-8 into a new text, each invalid sequence of a
// non-ASCII stretch replaced by U+FFFD.
std::string decode_with_repair(const char* p, std::size_t begin, std::size_t end, bool& high_byte) {
    std::string out;
    out.reserve(end - begin);
    std::size_t i = begin;
    while (i < end) {
        const std::size_t j = find_special<true>(p, i, end);
        out.append(p + i, j - i);
        i = j;
        if (i >= end)
            break;
        if (p[i] == '\\') {
            if (const std::optional<char> byte = decode_escape(p, i, end)) {
                high_byte = high_byte || static_cast<unsigned char>(*byte) >= 0x80;
                out.push_back(*byte);
            }
            continue;
        }
        const std::size_t k = non_ascii_stretch_end(p, i, end);
        const std::string_view stretch(p + i, k - i);
        if (is_valid_utf8(stretch))
            out.append(stretch);
        else
            out += utf8_lossy(stretch);
        i = k;
    }
    return out;
}

// The export must be valid UTF-8 and not empty; only a numeric escape can have
// put a byte into it that breaks UTF-8.
bool is_usable(std::string_view text, bool high_byte) {
    return !text.empty() && (!high_byte || is_valid_utf8(text));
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

std::optional<std::string_view> extract_export_in_place(std::span<char> file_bytes,
                                                        std::string& spill) {
    const std::optional<RawExport> raw =
        locate_export(std::string_view(file_bytes.data(), file_bytes.size()));
    if (!raw)
        return std::nullopt;
    bool high_byte = false;
    std::string_view text;
    if (raw->needs_repair) {
        spill = decode_with_repair(file_bytes.data(), raw->begin, raw->end, high_byte);
        text = spill;
    } else {
        const std::size_t length =
            decode_in_place(file_bytes.data(), raw->begin, raw->end, high_byte);
        text = std::string_view(file_bytes.data() + raw->begin, length);
    }
    if (!is_usable(text, high_byte))
        return std::nullopt;
    return text;
}

std::optional<std::string> extract_export(std::string_view file_bytes) {
    const std::optional<RawExport> raw = locate_export(file_bytes);
    if (!raw)
        return std::nullopt;
    bool high_byte = false;
    std::string text;
    if (raw->needs_repair) {
        text = decode_with_repair(file_bytes.data(), raw->begin, raw->end, high_byte);
    } else {
        text.assign(file_bytes.data() + raw->begin, raw->end - raw->begin);
        text.resize(decode_in_place(text.data(), 0, text.size(), high_byte));
    }
    if (!is_usable(text, high_byte))
        return std::nullopt;
    return text;
}

}  // namespace tolvane
