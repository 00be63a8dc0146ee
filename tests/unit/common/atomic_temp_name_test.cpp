/*
 * Checks that atomic_temp_name builds target.pid-counter.tmp. It also checks that
 * parse_atomic_temp_name reads back the target and pid, and refuses any name that atomic_temp_name
 * would not itself produce.
 */
#include "common/atomic_temp_name.h"

#include <gtest/gtest.h>

using namespace tolvane;

TEST(AtomicTempName, ReadsBackWhatItWrites) {
    // 4294967295 is the largest 32-bit pid and must be written out in full.
    EXPECT_EQ(atomic_temp_name(L"upload-state.json", 4294967295u, 0),
              L"upload-state.json.4294967295-0.tmp");
    // A target that has dots, a dash and its own .tmp still parses back whole.
    const std::wstring name = atomic_temp_name(L"a.b-1.tmp", 36, 7);
    const auto parsed = parse_atomic_temp_name(name);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->target, L"a.b-1.tmp");
    EXPECT_EQ(parsed->pid, 36u);
}

TEST(AtomicTempName, RefusesEveryOtherName) {
    // Each name differs from a valid one in a single way, so each refusal is tested alone; case
    // matters too, as .TMP is refused.
    for (const wchar_t* name : {
             L"config.json",
             L"config.json.36.tmp",     // no counter
             L"config.json.36-.tmp",    // empty counter
             L"config.json.-1.tmp",     // empty pid
             L"config.json.036-1.tmp",  // a leading zero we never write
             L"config.json.36-01.tmp",
             L"config.json.+36-1.tmp",
             L"config.json.4294967296-1.tmp",  // beyond 32 bits
             L"config.json.36-1.TMP",
             L"config.json.36-1.tmp.bak",
             L"config.json.3a-1.tmp",
             L".36-1.tmp",  // no target
             L"36-1.tmp",
         }) {
        EXPECT_FALSE(parse_atomic_temp_name(name)) << name;
    }
}
