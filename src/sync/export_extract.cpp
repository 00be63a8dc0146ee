#include "sync/export_extract.h"

#include <algorithm>
#include <cstring>

#include "common/utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Files reach tens of megabytes, with the export near their end, so both scans
// (the key search and the string's plain runs) look at 16 bytes at a time.

namespace tolvane {
namespace {

#if defined(__SSE2__)
int lowest_bit(unsigned mask) {
    return __builtin_ctz(mask);
}
#endif

// Index of the first byte at or after i that is a double quote, a backslash or a
// byte above 127; n when there is none. Most of an export is plain text between
// such bytes, so sixty-four bytes are passed at a time with one branch; a byte's
// top bit marks it special once the compares are merged into it.
std::size_t find_special(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    auto special_at = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return _mm_or_si128(v,
                            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    };
    for (; i + 64 <= n; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(special_at(i), special_at(i + 16)),
                                         _mm_or_si128(special_at(i + 32), special_at(i + 48)));
        if (_mm_movemask_epi8(any) != 0)
            break;
    }
    for (; i + 16 <= n; i += 16) {
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special_at(i)));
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

std::size_t non_ascii_stretch_end(const char* p, std::size_t i, std::size_t n) {
    while (i < n && static_cast<unsigned char>(p[i]) >= 0x80)
        ++i;
    return i;
}

std::size_t skip_blanks_and_tabs(std::string_view chunk, std::size_t i) {
    while (i < chunk.size() && is_blank_or_tab(chunk[i]))
        ++i;
    return i;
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
    // Candidates are positions where '[' starts a run whose 8th byte is 'x': rare
    // in the keys of the surrounding Lua tables, so few full compares. Sixty-four
    // positions are tested at a time and passed with one branch when none is a
    // candidate, which is nearly always; else sixteen at a time find where.
    static_assert(EXPORT_KEY[0] == '[' && EXPORT_KEY[7] == 'x');
    const __m128i open = _mm_set1_epi8('[');
    const __m128i small_x = _mm_set1_epi8('x');
    auto candidates_at = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 7));
        return _mm_and_si128(_mm_cmpeq_epi8(a, open), _mm_cmpeq_epi8(b, small_x));
    };
    while (i + 16 + 7 <= n) {
        if (i + 64 + 7 <= n) {
            const __m128i any =
                _mm_or_si128(_mm_or_si128(candidates_at(i), candidates_at(i + 16)),
                             _mm_or_si128(candidates_at(i + 32), candidates_at(i + 48)));
            if (_mm_movemask_epi8(any) == 0) {
                i += 64;
                continue;
            }
        }
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(candidates_at(i)));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(lowest_bit(mask));
            if (at + key_len <= n && std::memcmp(p + at, EXPORT_KEY.data(), key_len) == 0)
                return at;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i + key_len <= n; ++i) {
        if (p[i] == '[' && std::memcmp(p + i, EXPORT_KEY.data(), key_len) == 0)
            return i;
    }
    return std::string_view::npos;
}

bool ExportExtractor::feed(std::string_view chunk, std::uint64_t bytes_after) {
    std::size_t i = 0;
    while (i < chunk.size()) {
        switch (step_) {
            case Step::KEY:
                i = find_key(chunk);
                break;
            case Step::BEFORE_EQUALS:
            case Step::BEFORE_QUOTE:
                i = skip_blanks_and_tabs(chunk, i);
                if (i < chunk.size()) {
                    const char wanted = step_ == Step::BEFORE_EQUALS ? '=' : '"';
                    if (chunk[i++] != wanted) {
                        step_ = Step::FAILED;
                    } else if (step_ == Step::BEFORE_EQUALS) {
                        step_ = Step::BEFORE_QUOTE;
                    } else {
                        step_ = Step::BODY;
                        reserve_body(chunk.size() - i + bytes_after);
                    }
                }
                break;
            case Step::BODY:
                i = decode_body(chunk, i);
                break;
            case Step::ESCAPE:
                i = decode_escape(chunk, i);
                break;
            case Step::DIGITS:
                i = decode_digits(chunk, i);
                break;
            case Step::DONE:
            case Step::FAILED:
                return false;
        }
    }
    return step_ != Step::DONE && step_ != Step::FAILED;
}

bool ExportExtractor::finish() const {
    // Only a decimal escape can have put a byte into the export that breaks UTF-8.
    return step_ == Step::DONE && !out_.empty() && (!high_byte_ || is_valid_utf8(out_));
}

// The key may begin in the bytes kept from before this chunk, so the first
// search covers those and the chunk's first bytes together.
std::size_t ExportExtractor::find_key(std::string_view chunk) {
    constexpr std::size_t KEEP = EXPORT_KEY.size() - 1;
    const std::string joint = key_tail_ + std::string(chunk.substr(0, KEEP));
    std::size_t after = NONE;
    if (const std::size_t at = find_export_key(joint); at != std::string_view::npos) {
        after = at + EXPORT_KEY.size() - key_tail_.size();
    } else if (const std::size_t in_chunk = find_export_key(chunk);
               in_chunk != std::string_view::npos) {
        after = in_chunk + EXPORT_KEY.size();
    }
    if (after != NONE) {
        key_tail_.clear();
        step_ = Step::BEFORE_EQUALS;
        return after;
    }
    key_tail_ = chunk.size() >= KEEP ? std::string(chunk.substr(chunk.size() - KEEP))
                                     : joint.substr(joint.size() - std::min(joint.size(), KEEP));
    return chunk.size();
}

// The export is decoded from the rest of the file and never longer than it
// unless invalid UTF-8 is repaired. Growing the text step by step instead would
// copy it again and again and touch twice its size in fresh memory. Past the
// limit (a huge file with the key near its start), the text grows as it must.
void ExportExtractor::reserve_body(std::uint64_t raw_bytes_left) {
    constexpr std::uint64_t MOST_RESERVED = 64 * 1024 * 1024;
    out_.reserve(static_cast<std::size_t>(std::min(raw_bytes_left, MOST_RESERVED)));
}

// Every byte that decides anything here (the quote, the backslash, digits) is
// ASCII, and replacing invalid UTF-8 never swallows or produces an ASCII byte. So
// the raw bytes are decoded, and each run of non-ASCII bytes is repaired once it
// has ended (an ASCII byte, in this chunk or a later one, ends it). Escapes are
// decoded on the spot, without a trip through feed, unless the chunk cuts them.
std::size_t ExportExtractor::decode_body(std::string_view chunk, std::size_t i) {
    const char* p = chunk.data();
    const std::size_t n = chunk.size();
    while (i < n) {
        const std::size_t j = find_special(p, i, n);
        if (j > i) {
            close_stretch();
            out_.append(p + i, j - i);
        }
        if (j >= n)
            return n;
        if (p[j] == '"') {
            close_stretch();
            step_ = Step::DONE;
            return j + 1;
        }
        if (p[j] == '\\') {
            close_stretch();
            step_ = Step::ESCAPE;
            if (j + 1 == n)
                return n;
            i = decode_escape(chunk, j + 1);
            if (step_ != Step::BODY)
                return i;  // decimal digits that the chunk's end cuts
            continue;
        }
        if (stretch_ == NONE)
            stretch_ = out_.size();
        const std::size_t k = non_ascii_stretch_end(p, j, n);
        out_.append(p + j, k - j);
        i = k;
    }
    return n;
}

std::size_t ExportExtractor::decode_escape(std::string_view chunk, std::size_t i) {
    const char e = chunk[i];
    step_ = Step::BODY;
    switch (e) {
        case 'n':
        case '\n':
            out_.push_back('\n');
            return i + 1;
        case 'r':
            out_.push_back('\r');
            return i + 1;
        case 't':
            out_.push_back('\t');
            return i + 1;
        default:
            break;
    }
    if (is_digit(e)) {
        step_ = Step::DIGITS;
        digits_ = 0;
        value_ = 0;
        return decode_digits(chunk, i);
    }
    // An escaped non-ASCII byte stands for itself: it begins a run of them and
    // is repaired with it.
    if (static_cast<unsigned char>(e) >= 0x80)
        return i;
    out_.push_back(e);
    return i + 1;
}

std::size_t ExportExtractor::decode_digits(std::string_view chunk, std::size_t i) {
    while (i < chunk.size() && digits_ < 3 && is_digit(chunk[i])) {
        value_ = value_ * 10 + static_cast<unsigned>(chunk[i] - '0');
        ++digits_;
        ++i;
    }
    // Three digits, or a byte that is no digit, end the escape; the end of the
    // chunk leaves it open for the next.
    if (digits_ == 3 || i < chunk.size()) {
        const unsigned byte = value_ > 255 ? 255 : value_;
        high_byte_ = high_byte_ || byte >= 0x80;
        out_.push_back(static_cast<char>(byte));
        step_ = Step::BODY;
    }
    return i;
}

void ExportExtractor::close_stretch() {
    if (stretch_ == NONE)
        return;
    const std::string_view stretch = std::string_view(out_).substr(stretch_);
    if (!is_valid_utf8(stretch)) {
        const std::string repaired = utf8_lossy(stretch);
        out_.resize(stretch_);
        out_ += repaired;
    }
    stretch_ = NONE;
}

std::optional<std::string> extract_export(std::string_view file_bytes) {
    std::string text;
    ExportExtractor extractor(text);
    extractor.feed(file_bytes);
    if (!extractor.finish())
        return std::nullopt;
    return text;
}

}  // namespace tolvane
