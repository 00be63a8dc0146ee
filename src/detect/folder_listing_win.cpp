/*
 * Implements FolderListing on FindFirstFileExW and FindNextFileW. open makes the first call and
 * keeps its entry pending, since that call both opens the search and returns an entry. next hands
 * out the pending entry first, then fetches one per call and hides "." and "..". It ends the
 * listing for good at the end of the folder or after sixteen failures in a row, and releases the
 * find handle at that point.
 */
#include <windows.h>

#include "common/path_join.h"
#include "common/unique_handle.h"
#include "detect/folder_listing.h"

namespace tolvane {
namespace {

// How many failed next-entry calls in a row end a listing: a folder that keeps
// failing (gone from under us, a broken network share) must not hang the scan.
constexpr int MAX_FAILURES_IN_A_ROW = 16;

ListingEntry entry_from(const WIN32_FIND_DATAW& data) {
    ListingEntry entry;
    entry.name = data.cFileName;
    entry.attributes = data.dwFileAttributes;
    // The listing carries the tag of a reparse point in dwReserved0.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        entry.reparse_tag = data.dwReserved0;
    return entry;
}

// Only the exact names "." and ".." match; names such as "..a" or ".git" are real entries.
bool is_dot_entry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

}  // namespace

struct FolderListing::State {
    UniqueFind find;
    std::optional<WIN32_FIND_DATAW> pending;  // the entry FindFirstFileExW gave
    bool ended = false;
};

FolderListing::FolderListing(std::wstring folder, std::unique_ptr<State> state)
    : folder_(std::move(folder)), state_(std::move(state)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

std::optional<FolderListing> FolderListing::open(const std::wstring& folder) {
    // An empty path, or one with an embedded NUL, is refused: the system would read only up to the
    // NUL and list another folder.
    if (folder.empty() || folder.find(L'\0') != std::wstring::npos)
        return std::nullopt;
    // The "*" pattern makes the search yield every entry of the folder.
    std::wstring pattern = join_path(folder, L"*");
    WIN32_FIND_DATAW data{};
    UniqueFind find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0));
    if (!find)
        return std::nullopt;
    auto state = std::make_unique<State>();
    state->find = std::move(find);
    state->pending = data;
    return FolderListing(folder, std::move(state));
}

std::optional<ListingEntry> FolderListing::next() {
    State& s = *state_;
    // The failure count lives for one call only and is reset by each success. A call that reaches
    // sixteen failures in a row marks the listing ended, so every later call returns none at once.
    int failures = 0;
    while (!s.ended) {
        WIN32_FIND_DATAW data{};
        if (s.pending) {
            data = *s.pending;
            s.pending.reset();
        } else if (!::FindNextFileW(s.find.get(), &data)) {
            // The end of the folder stops the listing at once; any other error is retried until
            // the limit is reached.
            if (::GetLastError() == ERROR_NO_MORE_FILES || ++failures >= MAX_FAILURES_IN_A_ROW) {
                s.ended = true;
                s.find.reset();
            }
            continue;
        }
        failures = 0;
        if (is_dot_entry(data.cFileName))
            continue;
        return entry_from(data);
    }
    return std::nullopt;
}

}  // namespace tolvane
