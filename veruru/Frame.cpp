#include "veruru/Frame.h"

#include "veruru/Bytes.h"
#include "veruru/XTEABlocks.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <string>

namespace Veruru {

namespace {

constexpr size_t NoSplit = std::numeric_limits<size_t>::max();

// Blocks per step when the plaintext is digested as it is deciphered: small
// enough to stay in the first-level cache.
constexpr size_t ChunkBlocks = 2048;

// Calls run(first, count, offsetGap) for the blocks [lo, hi) that lie whole
// on one side of the split, in order, and straddle(i) for a block the split
// cuts in two.
template<typename Run, typename Straddle>
void forEachRun(size_t lo, size_t hi, SplitLayout layout, Run run, Straddle straddle)
{
    if (lo >= hi)
        return;
    if (layout.split == NoSplit) {
        run(lo, hi - lo, size_t(0));
        return;
    }
    const size_t before = std::clamp(layout.split / 8, lo, hi); // blocks ending at or before the split
    const size_t after = std::clamp((layout.split + 7) / 8, lo, hi); // blocks starting at or after it
    if (before > lo)
        run(lo, before - lo, size_t(0));
    if (after > before)
        straddle(before);
    if (hi > after)
        run(after, hi - after, layout.gap);
}

} // namespace

XTEASchedule scheduleForKey(std::span<const uint8_t> key)
{
    if (key.size() < XTEAKeyLength)
        platform::Exception::raise(platform::NSInvalidArgumentException,
            "the key is " + std::to_string(key.size()) + " bytes long; XTEA needs a key of at least 16 bytes");
    return XTEASchedule(key.data());
}

size_t encryptedLength(size_t plainLength)
{
    if (plainLength > 0xFFFFFFFFu)
        platform::Exception::raise(platform::NSInvalidArgumentException,
            "data of " + std::to_string(plainLength) + " bytes is too long for the 32-bit length field of encrypted data");
    return (plainLength + FrameLengthField + 7) / 8 * 8;
}

void encryptFrame(const XTEASchedule& schedule, std::span<const uint8_t> plain, uint8_t* out, SplitLayout layout)
{
    const size_t n = plain.size();
    const size_t blocks = encryptedLength(n) / 8;
    auto frameByte = [&](size_t x) -> uint8_t {
        if (x < FrameLengthField)
            return uint8_t(n >> (8 * (3 - x)));
        x -= FrameLengthField;
        return x < n ? plain[x] : 0;
    };
    // A block assembled byte by byte: the first, the padded last ones and
    // one the split cuts.
    auto special = [&](size_t i) {
        uint8_t block[8];
        for (size_t j = 0; j < 8; ++j)
            block[j] = frameByte(8 * i + j);
        encipherBlocks(schedule, block, block, 1);
        for (size_t j = 0; j < 8; ++j)
            out[layout.at(8 * i + j)] = block[j];
    };
    // Frame block i >= 1 is plaintext bytes [8i - 4, 8i + 4): whole blocks
    // are enciphered straight from the caller's bytes.
    const size_t regularEnd = std::min(n >= 12 ? (n - 4) / 8 + 1 : size_t(1), blocks);
    special(0);
    forEachRun(1, regularEnd, layout,
        [&](size_t first, size_t count, size_t gap) { encipherBlocks(schedule, plain.data() + 8 * first - 4, out + 8 * first + gap, count); },
        special);
    for (size_t i = regularEnd; i < blocks; ++i)
        special(i);
}

namespace {

void gatherBlock(const uint8_t* cipher, SplitLayout layout, size_t i, uint8_t block[8])
{
    for (size_t j = 0; j < 8; ++j)
        block[j] = cipher[layout.at(8 * i + j)];
}

} // namespace

size_t decryptedLength(const XTEASchedule& schedule, const uint8_t* cipher, size_t frameLength, SplitLayout layout)
{
    const size_t blocks = frameLength / 8;
    if (blocks == 0)
        platform::Exception::raise(platform::NSRangeException,
            "encrypted data of " + std::to_string(frameLength) + " bytes is shorter than one 8-byte block");
    uint8_t block[8];
    gatherBlock(cipher, layout, 0, block);
    decipherBlocks(schedule, block, block, 1);
    const size_t length = loadBE32(block);
    const size_t available = blocks * 8 - FrameLengthField;
    if (length > available)
        platform::Exception::raise(platform::NSRangeException,
            "the length field of the encrypted data says " + std::to_string(length) + " bytes but only " + std::to_string(available)
                + " bytes follow it");
    return length;
}

void decryptFrame(const XTEASchedule& schedule, const uint8_t* cipher, SplitLayout layout, uint8_t* out, size_t plainLength,
    md5_state_t* digest)
{
    const size_t m = plainLength;
    size_t digested = 0;
    // Everything before plaintext byte `upTo` is final: digest it.
    auto produced = [&](size_t upTo) {
        upTo = std::min(upTo, m);
        if (digest && upTo > digested)
            md5_append(digest, out + digested, upTo - digested);
        digested = std::max(digested, upTo);
    };
    // Frame block i holds plaintext bytes [8i - 4, 8i + 4), cut to [0, m).
    auto special = [&](size_t i) {
        uint8_t block[8];
        gatherBlock(cipher, layout, i, block);
        decipherBlocks(schedule, block, block, 1);
        for (size_t j = 0; j < 8; ++j) {
            size_t x = 8 * i + j;
            if (x >= FrameLengthField && x - FrameLengthField < m)
                out[x - FrameLengthField] = block[j];
        }
        produced(8 * i + 4);
    };
    if (m == 0)
        return;
    const size_t lastBlock = (m + FrameLengthField - 1) / 8;
    const size_t regularEnd = m >= 12 ? (m - 4) / 8 + 1 : size_t(1);
    special(0);
    forEachRun(1, regularEnd, layout,
        [&](size_t first, size_t count, size_t gap) {
            const size_t step = digest ? ChunkBlocks : count;
            for (size_t i = first; i < first + count; i += step) {
                const size_t c = std::min(step, first + count - i);
                decipherBlocks(schedule, cipher + 8 * i + gap, out + 8 * i - 4, c);
                produced(8 * (i + c) - 4);
            }
        },
        special);
    for (size_t i = std::max(regularEnd, size_t(1)); i <= lastBlock; ++i)
        special(i);
}

} // namespace Veruru
