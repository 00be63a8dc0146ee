// Until the service link lands: no request is sent, nothing is linked.
#include "pair/pairing.h"
#include "pair/token_store.h"

namespace tolvane {

Result<PairStatus> pair_with_code(std::string_view) {
    return Error{"Pairing is not available in this build."};
}
PairStatus read_pair_status() { return PairStatus{}; }
std::optional<std::string> load_token() { return std::nullopt; }
void delete_token() {}

}  // namespace tolvane
