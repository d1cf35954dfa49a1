/*
 * Turns a pasteboard's state into bytes and back: magic, generation, name, type count, types,
 * trailer. Numbers go low byte first, and text is a count of code units followed by two bytes
 * each. Fields carry no tags, so serialize and parse must keep the same order and widths. A type's
 * position in the list, with the generation, names its value file.
 */
#include "platform/pasteboard/PasteboardState.h"

#include <cstdio>

namespace platform::pasteboard {

static constexpr std::string_view Magic = "FRPB1\n";
static constexpr std::string_view Trailer = "END\n";

static void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

static void putU64(std::string& out, uint64_t v)
{
    putU32(out, uint32_t(v));
    putU32(out, uint32_t(v >> 32));
}

static void putText(std::string& out, std::u16string_view text)
{
    putU32(out, uint32_t(text.size()));
    for (char16_t c : text) {
        out += char(c & 0xff);
        out += char(c >> 8);
    }
}

std::string PasteboardState::serialize() const
{
    std::string out(Magic);
    putU64(out, generation);
    putText(out, name);
    putU32(out, uint32_t(types.size()));
    for (auto& t : types)
        putText(out, t);
    out += Trailer;
    return out;
}

namespace {

struct Reader {
    std::string_view in;
    size_t pos = 0;

    bool u32(uint32_t& v)
    {
        // pos never passes the end of in, so this subtraction cannot wrap.
        if (in.size() - pos < 4)
            return false;
        v = 0;
        // Without the uint8_t cast, a byte from 0x80 up could sign-extend and set the higher bits.
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(in[pos + i])) << (8 * i);
        pos += 4;
        return true;
    }
    bool u64(uint64_t& v)
    {
        uint32_t lo, hi;
        if (!u32(lo) || !u32(hi))
            return false;
        v = uint64_t(hi) << 32 | lo;
        return true;
    }
    bool text(std::u16string& out)
    {
        uint32_t n;
        // Checked before the resize, so a damaged count cannot ask for a huge string; with 7 bytes
        // left, n may be at most 3.
        if (!u32(n) || (in.size() - pos) / 2 < n)
            return false;
        out.resize(n);
        for (uint32_t i = 0; i < n; ++i, pos += 2)
            out[i] = char16_t(uint8_t(in[pos]) | uint8_t(in[pos + 1]) << 8);
        return true;
    }
};

} // namespace

std::optional<PasteboardState> PasteboardState::parse(std::string_view bytes)
{
    if (bytes.size() > MaxFileLength || bytes.substr(0, Magic.size()) != Magic)
        return std::nullopt;
    Reader r { bytes, Magic.size() };
    PasteboardState state;
    uint32_t count;
    if (!r.u64(state.generation) || !r.text(state.name) || !r.u32(count))
        return std::nullopt;
    // Each entry needs at least its 4-byte length: bounds the reservation.
    if (count > (bytes.size() - r.pos) / 4)
        return std::nullopt;
    state.types.resize(count);
    for (auto& t : state.types) {
        if (!r.text(t))
            return std::nullopt;
    }
    // Equality refuses a cut-off file and also one with bytes after the trailer.
    if (bytes.substr(r.pos) != Trailer)
        return std::nullopt;
    return state;
}

long PasteboardState::indexOfType(std::u16string_view type) const
{
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == type)
            return long(i);
    }
    return -1;
}

std::string PasteboardState::valueFileName(size_t index) const
{
    char buf[64];
    // Generation 0x1a and index 2 give "v.000000000000001a.2"; removeStaleFiles cuts after the
    // last dot to get the prefix it keeps.
    std::snprintf(buf, sizeof buf, "v.%016llx.%zu", static_cast<unsigned long long>(generation), index);
    return buf;
}

} // namespace platform::pasteboard
