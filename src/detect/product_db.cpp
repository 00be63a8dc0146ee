#include "detect/product_db.h"

#include <algorithm>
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
    auto folded = [&](std::size_t at) {
        return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), fold);
    };
    auto hits_at = [&](__m128i firsts, __m128i lasts) {
        return _mm_and_si128(_mm_cmpeq_epi8(firsts, first), _mm_cmpeq_epi8(lasts, last));
    };
    // The phrase's last letter lies one block after its first, so the block
    // loaded for the last letters of sixteen positions serves the next sixteen
    // for their first letters: five loads test sixty-four positions, and one
    // branch passes them all when none matches, which is nearly always. Where
    // one does, the next sixteen positions are looked at one by one.
    static_assert(LAST == 16);
    while (i + LAST + 16 <= n) {
        if (i + LAST + 64 <= n) {
            const __m128i v0 = folded(i), v1 = folded(i + 16), v2 = folded(i + 32),
                          v3 = folded(i + 48), v4 = folded(i + 64);
            const __m128i any = _mm_or_si128(_mm_or_si128(hits_at(v0, v1), hits_at(v1, v2)),
                                             _mm_or_si128(hits_at(v2, v3), hits_at(v3, v4)));
            if (_mm_movemask_epi8(any) == 0) {
                i += 64;
                continue;
            }
        }
        unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(hits_at(folded(i), folded(i + LAST))));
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

// Offset of the first drive pattern ("X:\\" or "X:/") whose three bytes all lie
// in text; npos when there is none.
std::size_t first_drive_pattern(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (is_ascii_alpha(text[i]) && text[i + 1] == ':' &&
            (text[i + 2] == '\\' || text[i + 2] == '/')) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::size_t printable_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && is_printable_byte(static_cast<unsigned char>(bytes[i])))
        ++i;
    return i;
}

std::size_t printable_suffix_start(std::string_view bytes, std::size_t from) {
    std::size_t i = bytes.size();
    while (i > from && is_printable_byte(static_cast<unsigned char>(bytes[i - 1])))
        --i;
    return i;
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
    const std::size_t i = first_drive_pattern(run);
    if (i == std::string_view::npos)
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
    ProductDbScanner scanner(is_folder);
    scanner.feed(bytes);
    return scanner.finish();
}

// Runs that lie wholly inside a chunk go through the wide search of the whole
// chunk; only the run that a boundary cuts is followed byte by byte, and it is
// short in a real file.
void ProductDbScanner::feed(std::string_view chunk) {
    std::size_t from = 0;
    if (open_) {
        const std::size_t stop = printable_prefix(chunk);
        extend_open_run(chunk.substr(0, stop));
        if (stop == chunk.size())
            return;
        close_open_run();
        from = stop + 1;
    }
    // The chunk's last run may go on in the next chunk: it is kept open.
    const std::size_t open_from = printable_suffix_start(chunk, from);
    const std::string_view closed = chunk.substr(from, open_from - from);
    for (const PrintableRun& run : find_game_runs(closed))
        try_run(closed.substr(run.begin, run.end - run.begin));
    if (open_from < chunk.size()) {
        open_ = true;
        extend_open_run(chunk.substr(open_from));
    }
}

std::vector<std::wstring> ProductDbScanner::finish() {
    if (open_)
        close_open_run();
    return std::move(candidates_);
}

void ProductDbScanner::extend_open_run(std::string_view printable) {
    if (printable.empty())
        return;
    // Either pattern may begin in the bytes kept from before and end in these.
    const std::string joint = recent_ + std::string(printable.substr(0, LAST));
    if (!names_game_) {
        names_game_ = find_phrase(joint, 0) != std::string_view::npos ||
                      find_phrase(printable, 0) != std::string_view::npos;
    }
    if (has_drive_) {
        from_drive_.append(printable);
    } else {
        const std::size_t in_joint = first_drive_pattern(joint);
        if (in_joint < recent_.size()) {
            has_drive_ = true;
            from_drive_.assign(recent_, in_joint);
            from_drive_.append(printable);
        } else if (const std::size_t at = first_drive_pattern(printable);
                   at != std::string_view::npos) {
            has_drive_ = true;
            from_drive_.assign(printable.substr(at));
        }
    }
    recent_.append(printable.substr(printable.size() - std::min(printable.size(), LAST)));
    if (recent_.size() > LAST)
        recent_.erase(0, recent_.size() - LAST);
}

void ProductDbScanner::close_open_run() {
    if (names_game_ && has_drive_)
        try_run(from_drive_);
    open_ = names_game_ = has_drive_ = false;
    recent_.clear();
    from_drive_.clear();
}

void ProductDbScanner::try_run(std::string_view run) {
    if (auto folder = folder_from_run(run, is_folder_))
        candidates_.push_back(std::move(*folder));
}

std::vector<std::wstring> read_product_db_candidates(const std::wstring& path,
                                                     const FolderTest& is_folder,
                                                     std::size_t chunk_bytes) {
    ProductDbScanner scanner(is_folder);
    const Result<void> read = read_file_in_chunks(
        path,
        [&](std::string_view chunk, std::uint64_t) {
            scanner.feed(chunk);
            return true;
        },
        MAX_PRODUCT_DB_BYTES, chunk_bytes);
    if (!read)
        return {};
    return scanner.finish();
}

}  // namespace tolvane
