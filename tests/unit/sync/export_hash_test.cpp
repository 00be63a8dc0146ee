#include "sync/export_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

std::string counting_bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

TEST(ExportHash, MatchesKnownSipHash13Values) {
    // Values of SipHash-1-3 with a zero key (as CPython's hash() of bytes with
    // PYTHONHASHSEED=0 computes it), around the 8-byte block boundaries.
    const struct {
        std::size_t length;
        std::uint64_t hash;
    } cases[] = {
        {1, 7541581120933061747ULL},  {7, 3389392686435873370ULL},   {8, 16921169381604339434ULL},
        {9, 8471974163824919394ULL},  {15, 17514137373579004394ULL}, {16, 9904005486622393783ULL},
        {17, 5225236159122152477ULL}, {100, 2047562098496403720ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(siphash13(0, 0, counting_bytes(c.length)), c.hash) << c.length << " bytes";
    }
}

TEST(ExportHash, HashesTheExportFollowedByFF) {
    EXPECT_EQ(export_hash("abc"), 17224545590736200989ULL);
    EXPECT_EQ(export_hash(""), 3476900567878811119ULL);
    // The terminator completes a block, or starts a new one.
    EXPECT_EQ(export_hash("1234567"), 13377084036623622212ULL);
    EXPECT_EQ(export_hash("12345678"), 4669193037608055501ULL);
    EXPECT_EQ(export_hash("12345678"), siphash13(0, 0, "12345678\xFF"));
}

// A text hashed while it is made arrives in pieces cut anywhere: every cut into
// up to three pieces, empty ones included, gives the hash of the whole.
TEST(ExportHash, PiecesGiveTheHashOfTheWhole) {
    const std::string text = counting_bytes(40);
    const std::uint64_t whole = export_hash(text);
    for (std::size_t a = 0; a <= text.size(); ++a) {
        for (std::size_t b = a; b <= text.size(); ++b) {
            ExportHasher hasher;
            hasher.update(std::string_view(text).substr(0, a));
            hasher.update(std::string_view(text).substr(a, b - a));
            EXPECT_EQ(hasher.finish(), export_hash(text.substr(0, b))) << a << "/" << b;
            hasher.update(std::string_view(text).substr(b));
            ASSERT_EQ(hasher.finish(), whole) << a << "/" << b;
        }
    }
}

}  // namespace
}  // namespace tolvane
