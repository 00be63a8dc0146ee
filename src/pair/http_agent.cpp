#include "pair/http_client.h"

namespace tolvane {

// A client with every setting at its HttpSettings default.
HttpAgent http_agent() {
    return HttpAgent(HttpSettings{});
}

}  // namespace tolvane
