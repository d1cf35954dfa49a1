/*
 * Checks that MD5 gives the same digest whether a message comes in one call or in pieces, and that
 * the one-call form agrees.
 */
#include "veruru/MD5.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
#include "data/vectors.inc"
}

using namespace VeruruTest;

static std::vector<uint8_t> digestOf(const std::vector<uint8_t>& message, size_t piece)
{
    Veruru::md5_state_t state;
    Veruru::md5_init(&state);
    // The piece size must not be 0, or the loop would never advance. An empty message skips it and
    // is finished without an append.
    for (size_t at = 0; at < message.size(); at += piece)
        Veruru::md5_append(&state, message.data() + at, std::min(piece, message.size() - at));
    std::vector<uint8_t> digest(16);
    Veruru::md5_finish(&state, digest.data());
    return digest;
}

TEST(MD5, KnownAnswersInOneCallAndInPieces)
{
    for (const auto& v : MD5Vectors) {
        const std::vector<uint8_t> message = unhex(v.message), expected = unhex(v.md5);
        // 63, 64 and 65 straddle MD5's 64-byte block; size + 1 gives a single call and stays above
        // 0 for an empty message.
        for (size_t piece : { size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), message.size() + 1 })
            EXPECT_EQ(digestOf(message, piece), expected) << v.message << " in pieces of " << piece;
    }
}

TEST(MD5, ReadsNothingPastTheMessage)
{
    for (size_t n : { 0, 1, 64, 127 }) {
        GuardedBytes guarded(pattern(n));
        uint8_t digest[16];
        Veruru::md5({ guarded.data(), guarded.size() }, digest);
        EXPECT_EQ(std::vector<uint8_t>(digest, digest + 16), digestOf(pattern(n), 7));
    }
}
