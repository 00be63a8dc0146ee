#pragma once
// The game folders named in the Battle.net agent's product.db, found by looking
// at its printable text only. Pure code: the folder test comes from the caller.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// A larger file is not scanned (and is never read into memory).
inline constexpr std::uint64_t MAX_PRODUCT_DB_BYTES = 33'554'432;

using FolderTest = std::function<bool(const std::wstring&)>;

// One run of printable ASCII (0x20..0x7E) that names "world of warcraft" in any
// ASCII case, as offsets into the bytes.
struct PrintableRun {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Every such run, in file order, each once.
std::vector<PrintableRun> find_game_runs(std::string_view bytes);

// The folder that a run names: from its first drive pattern ("X:\" or "X:/") to
// the run's end, or that text cut short by up to three characters, the first of
// these that is a folder once normalised. None when no such folder is found.
std::optional<std::wstring> folder_from_run(std::string_view run, const FolderTest& is_folder);

// The candidate folders of the whole file, in file order.
std::vector<std::wstring> product_db_candidates(std::string_view bytes,
                                                const FolderTest& is_folder);

}  // namespace tolvane
