#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "app_config/build_app_context.h"
#include "app_config/permission_grant.h"

namespace tolvane {
namespace {

TEST(PermissionGrant, OnlyDefaultSetOperationsForTheOneWindow) {
    const std::vector<shell::FacilityGroup> catalogue = {
        {"events", {{"listen", false, true}, {"emit", false, true}}},
        {"windows", {{"inner_size", true, true}, {"close", false, false}}},
        {"app", {{"exit", false, false}}},
    };
    const shell::PermissionTable table = grant_default_permissions(catalogue, "main");

    std::vector<std::pair<std::string, std::string>> granted;
    for (const auto& e : table.entries()) {
        granted.emplace_back(e.group, e.operation);
        EXPECT_EQ(e.windows, std::vector<std::string>{"main"});
        EXPECT_TRUE(e.webviews.empty());
        EXPECT_TRUE(e.local_pages_only);
        EXPECT_TRUE(e.remote_urls.empty());
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"events", "listen"}, {"events", "emit"}, {"windows", "inner_size"}};
    EXPECT_EQ(granted, expected);
}

// The shell's real catalogue, as the program grants it.
TEST(PermissionGrant, ShellCatalogueGivesTheExpectedGrant) {
    const shell::PermissionTable table = build_app_context({}).permissions;
    ASSERT_EQ(table.entries().size(), 97u);

    struct Counts {
        int granted = 0;
        int queries = 0;
    };
    std::map<std::string, Counts> by_group;
    std::set<std::pair<std::string, std::string>> seen;
    std::map<std::pair<std::string, std::string>, bool> default_set;  // -> is_query
    for (const auto& group : shell::facility_catalogue()) {
        for (const auto& op : group.operations) {
            if (op.in_default_set)
                default_set[{std::string(group.name), std::string(op.name)}] = op.is_query;
        }
    }
    for (const auto& e : table.entries()) {
        EXPECT_EQ(e.windows, std::vector<std::string>{"main"}) << e.group << "." << e.operation;
        EXPECT_TRUE(e.webviews.empty());
        EXPECT_TRUE(e.local_pages_only);
        EXPECT_TRUE(e.remote_urls.empty());
        EXPECT_TRUE(seen.insert({e.group, e.operation}).second) << "twice: " << e.operation;
        const auto it = default_set.find({e.group, e.operation});
        ASSERT_NE(it, default_set.end())
            << "outside the default sets: " << e.group << "." << e.operation;
        ++by_group[e.group].granted;
        if (it->second)
            ++by_group[e.group].queries;
    }

    const std::map<std::string, std::pair<int, int>> expected = {
        {"paths", {9, 9}},     {"events", {4, 0}}, {"windows", {28, 27}},
        {"webviews", {4, 3}},  {"app", {8, 6}},    {"images", {5, 2}},
        {"resources", {1, 0}}, {"menus", {22, 5}}, {"tray", {16, 1}},
    };
    ASSERT_EQ(by_group.size(), expected.size());
    for (const auto& [group, counts] : expected) {
        EXPECT_EQ(by_group[group].granted, counts.first) << group;
        EXPECT_EQ(by_group[group].queries, counts.second) << group;
    }
}

TEST(PermissionGrant, TableAllowsGrantedCallsFromTheMainWindowOnly) {
    const shell::PermissionTable table = build_app_context({}).permissions;
    EXPECT_TRUE(table.allows("events", "listen", "main", true));
    EXPECT_TRUE(table.allows("windows", "inner_size", "main", true));
    EXPECT_FALSE(table.allows("windows", "close", "main", true));
    EXPECT_FALSE(table.allows("windows", "set_title", "main", true));
    EXPECT_FALSE(table.allows("app", "exit", "main", true));
    EXPECT_FALSE(table.allows("events", "listen", "other", true));
    EXPECT_FALSE(table.allows("events", "listen", "main", false));
}

}  // namespace
}  // namespace tolvane
