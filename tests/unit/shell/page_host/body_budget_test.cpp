#include <gtest/gtest.h>

#include <string>

#include "json/json_value.h"
#include "shell/page_host/body_budget.h"

namespace {

using shell::BodyBudget;
using shell::parsed_cost_estimate;

constexpr std::size_t PER_VALUE = 3 * sizeof(tolvane::json::Member);

TEST(BodyBudget, EstimateCountsTheValuesOutsideStrings) {
    const struct {
        std::string json;
        std::size_t values;
    } cases[] = {
        {"{}", 2},
        {"[0,0,0]", 4},
        {R"({"cmd":"a,b[c{","args":{"path":"x"}})", 4},
        {R"({"cmd":"q\",[","args":[1,{"a":2}]})", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed_cost_estimate(c.json), 2 * c.json.size() + c.values * PER_VALUE) << c.json;
    }
    // What the page host's budget is there for: a megabyte of tiny values
    // costs far more parsed than as text.
    std::string zeros = "[0";
    while (zeros.size() < 1024 * 1024)
        zeros += ",0";
    zeros += "]";
    EXPECT_GT(parsed_cost_estimate(zeros), 100u * 1024 * 1024);
}

TEST(BodyBudget, LeasesShareTheCapacityAndGiveItBack) {
    BodyBudget budget(1000);
    {
        auto a = budget.lease();
        auto b = budget.lease();
        EXPECT_TRUE(a.resize(600));
        EXPECT_FALSE(b.resize(500));  // no room: holds nothing more
        EXPECT_EQ(b.held(), 0u);
        EXPECT_TRUE(b.resize(400));
        EXPECT_FALSE(a.resize(700));
        EXPECT_EQ(a.held(), 600u);
        EXPECT_TRUE(a.resize(100));  // shrinking frees the rest
        EXPECT_EQ(budget.in_use(), 500u);
        auto moved = std::move(a);
        EXPECT_EQ(budget.in_use(), 500u);
    }
    EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
