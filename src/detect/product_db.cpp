#include "detect/product_db.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ascii.h"
#include "detect/path_ops.h"

namespace tolvane {
namespace {

constexpr std::string_view PHRASE = "world of warcraft";
constexpr std::size_t LAST = PHRASE.size() - 1;  // offset of the phrase's last letter

constexpr bool is_printable_byte(unsigned char b) {
    return b >= 0x20 && b <= 0x7E;
}

bool phrase_at(const char* p) {
    for (std::size_t i = 0; i < PHRASE.size(); ++i) {
        if (ascii_lower(p[i]) != PHRASE[i])
            return false;
    }
    return true;
}

// The offset of the first occurrence of the phrase, in any ASCII case, at or
// after from; npos when there is none. Noise holds a 'w' or 'W' about every 128
// bytes, so rather than stopping at each, sixteen positions at a time are tested
// for the first letter and the last letter ('t') together and only the rare
// positions where both match are compared in full. Setting bit 0x20 folds the
// case of exactly these two letters and of no other byte that could match.
std::size_t find_phrase(std::string_view bytes, std::size_t from) {
    const char* data = bytes.data();
    const std::size_t n = bytes.size();
    if (n < PHRASE.size())
        return std::string_view::npos;
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(PHRASE.front());
    const __m128i last = _mm_set1_epi8(PHRASE.back());
    while (i + LAST + 16 <= n) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + LAST));
        __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold), first),
                                     _mm_cmpeq_epi8(_mm_or_si128(b, fold), last));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        while (mask != 0) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (phrase_at(data + at))
                return at;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i + PHRASE.size() <= n; ++i) {
        if ((data[i] | 0x20) == PHRASE.front() && phrase_at(data + i))
            return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<PrintableRun> find_game_runs(std::string_view bytes) {
    std::vector<PrintableRun> runs;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t from = 0;
    // Each search starts at the end of the previous run (a non-printable byte or
    // the end), so growing a run backwards never reaches into the one before.
    for (std::size_t at; (at = find_phrase(bytes, from)) != std::string_view::npos;) {
        PrintableRun run{at, at + PHRASE.size()};
        while (run.begin > from && is_printable_byte(data[run.begin - 1]))
            --run.begin;
        while (run.end < bytes.size() && is_printable_byte(data[run.end]))
            ++run.end;
        runs.push_back(run);
        from = run.end;
    }
    return runs;
}

std::optional<std::wstring> folder_from_run(std::string_view run, const FolderTest& is_folder) {
    std::size_t i = 0;
    while (i + 2 < run.size() && !(is_ascii_alpha(run[i]) && run[i + 1] == ':' &&
                                   (run[i + 2] == '\\' || run[i + 2] == '/'))) {
        ++i;
    }
    if (i + 2 >= run.size())
        return std::nullopt;
    std::string_view s = run.substr(i);
    // A path stored in the file may be followed by a few bytes of the next field
    // that happen to be printable too.
    for (int cut = 0; cut < 4 && !s.empty(); ++cut) {
        std::wstring q = normalize_user_path(s);
        if (is_folder(q))
            return q;
        s.remove_suffix(1);
    }
    return std::nullopt;
}

std::vector<std::wstring> product_db_candidates(std::string_view bytes,
                                                const FolderTest& is_folder) {
    std::vector<std::wstring> candidates;
    for (const PrintableRun& run : find_game_runs(bytes)) {
        if (auto folder =
                folder_from_run(bytes.substr(run.begin, run.end - run.begin), is_folder)) {
            candidates.push_back(std::move(*folder));
        }
    }
    return candidates;
}

}  // namespace tolvane
