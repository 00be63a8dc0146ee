/*
 * Checks the shell's facility catalogue and the PermissionTable built from it. The catalogue is
 * walked group by group to count operations, default-set members and default-set queries, and
 * those counts are compared with fixed numbers. find_facility looks up one operation by group and
 * name. A PermissionTable answers allows() from its entries by group, operation, window label and
 * whether the page is local.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/permissions.h"

namespace {

TEST(FacilityCatalogue, GroupsHaveTheirOperationsAndDefaultSets) {
    // Per-group tallies: all operations, those in the default set, and those default-set
    // operations that are queries.
    struct Counts {
        std::size_t operations, in_default, default_queries;
    };
    // The operations column sums to 172 and the in_default column to 97, the totals checked at the
    // end, so a change to one group's numbers also changes those totals.
    const std::map<std::string_view, Counts> expected = {
        {"paths", {9, 9, 9}},     {"events", {4, 4, 0}},  {"windows", {79, 28, 27}},
        {"webviews", {18, 4, 3}}, {"app", {18, 8, 6}},    {"images", {5, 5, 2}},
        {"resources", {1, 1, 0}}, {"menus", {22, 22, 5}}, {"tray", {16, 16, 1}},
    };
    std::size_t total = 0, total_default = 0;
    std::map<std::string_view, Counts> actual;
    for (const auto& group : shell::facility_catalogue()) {
        Counts c{group.operations.size(), 0, 0};
        // Names are counted per group, so the same name in two groups is accepted but a name
        // listed twice in one group fails on its second appearance.
        std::map<std::string_view, int> seen;
        for (const auto& op : group.operations) {
            EXPECT_EQ(++seen[op.name], 1) << group.name << "." << op.name;
            if (op.in_default_set) {
                ++c.in_default;
                if (op.is_query)
                    ++c.default_queries;
            }
        }
        actual[group.name] = c;
        total += c.operations;
        total_default += c.in_default;
    }
    // If the sizes match but a name differs, actual[name] below default-constructs a zeroed
    // Counts, so a misnamed group shows up as zero counts.
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [name, c] : expected) {
        EXPECT_EQ(actual[name].operations, c.operations) << name;
        EXPECT_EQ(actual[name].in_default, c.in_default) << name;
        EXPECT_EQ(actual[name].default_queries, c.default_queries) << name;
    }
    EXPECT_EQ(total, 172u);
    EXPECT_EQ(total_default, 97u);
}

TEST(FacilityCatalogue, WindowChangesOutsideTheDefaultSet) {
    // These operations change a window: each must exist and must stay outside the default set.
    for (std::string_view op : {"close", "set_title", "show", "hide", "set_focus", "set_size"}) {
        const auto* found = shell::find_facility("windows", op);
        ASSERT_NE(found, nullptr) << op;
        EXPECT_FALSE(found->in_default_set) << op;
    }
    EXPECT_FALSE(shell::find_facility("app", "exit")->in_default_set);
    // internal_toggle_maximize is in the default set even though it is a window operation, and an
    // unknown name gives nullptr rather than an entry.
    EXPECT_TRUE(shell::find_facility("windows", "internal_toggle_maximize")->in_default_set);
    EXPECT_EQ(shell::find_facility("windows", "nonsense"), nullptr);
}

TEST(PermissionTable, GrantsTheDefaultSetsToTheNamedWindowsLocalPages) {
    // Grants every default-set operation to the window labelled "main", one entry each, so the
    // table's size equals the catalogue's default total of 97.
    const shell::PermissionTable table(shell::default_set_entries("main"));
    EXPECT_EQ(table.entries().size(), 97u);
    struct Case {
        std::string_view group, operation, label;
        bool local, allowed;
    };
    // Labels match case-sensitively ("Main" is refused), a non-local page is refused even for
    // "main", and operations outside the default set or unknown names are refused.
    const Case cases[] = {
        {"events", "listen", "main", true, true},   {"windows", "inner_size", "main", true, true},
        {"app", "version", "main", true, true},     {"events", "listen", "main", false, false},
        {"events", "listen", "other", true, false}, {"events", "listen", "Main", true, false},
        {"windows", "close", "main", true, false},  {"windows", "set_title", "main", true, false},
        {"app", "exit", "main", true, false},       {"windows", "nonsense", "main", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.allows(c.group, c.operation, c.label, c.local), c.allowed)
            << c.group << "." << c.operation << " " << c.label << " " << c.local;
    }
}

TEST(PermissionTable, WindowPatternsMatchTheWholeLabel) {
    shell::PermissionEntry entry;
    entry.group = "events";
    entry.operation = "emit";
    // '*' matches any run of characters, including none ("pop--x") and hyphens ("pop-a-b-x"), but
    // the pattern must cover the whole label, so "pop-1-xy" and "xpop-1-x" are refused.
    entry.windows = {"pop-*-x", "exact"};
    const shell::PermissionTable table({entry});
    for (std::string_view label : {"pop--x", "pop-1-x", "pop-a-b-x", "exact"}) {
        EXPECT_TRUE(table.allows("events", "emit", label, true)) << label;
    }
    for (std::string_view label : {"pop-1-xy", "xpop-1-x", "exac", "exactly", ""}) {
        EXPECT_FALSE(table.allows("events", "emit", label, true)) << label;
    }
    // A default-constructed table has no entries and refuses everything.
    EXPECT_FALSE(shell::PermissionTable().allows("events", "emit", "exact", true));
}

}  // namespace
