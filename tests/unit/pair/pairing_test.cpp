// Pairing failures that need no service: a mistyped code and an unreachable one.
// The exchange with a service is tested end to end against the fake service.
#include <gtest/gtest.h>

#include "common/fixed_values.h"
#include "pair/pair_request.h"
#include "pair/pairing.h"
#include "pair/token_store.h"
#include "temp_data_dir.h"

namespace tolvane {
namespace {

TEST(PairWithCode, AMistypedCodeSendsNothingAndLogsNothing) {
    TempDataDir data;
    // Nothing listens at this base: a request would give a network error and a log line.
    ScopedEnv base{L"TOLVANE_API_BASE", L"http://127.0.0.1:9"};
    const auto result = pair_with_code("ABCD-EFGH-1");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), code_format_error());
    EXPECT_TRUE(data.log_is_empty());
}

TEST(PairWithCode, AnUnreachableServiceIsNamedInTheErrorAndTheTokenStays) {
    TempDataDir data;
    const std::string token = std::string(DEVICE_TOKEN_PREFIX) + "kept";
    ASSERT_TRUE(save_token(token).ok());
    ScopedEnv base{L"TOLVANE_API_BASE", L"http://127.0.0.1:9//"};
    const auto result = pair_with_code("abcd-efgh");

    ASSERT_FALSE(result.ok());
    const std::string prefix = "Could not reach http://127.0.0.1:9: ";
    ASSERT_TRUE(result.error().starts_with(prefix)) << result.error();
    const std::string description = result.error().substr(prefix.size());
    EXPECT_FALSE(description.empty());
    EXPECT_EQ(data.log_messages("WARN"),
              std::vector<std::string>{"pair: network error: " + description});
    EXPECT_EQ(load_token(), token);
}

}  // namespace
}  // namespace tolvane
