/*
 * Converts colours to and from a short readable list and a fixed binary record. Reading text is
 * lenient and fills in absent components, while reading a record raises on the first thing that
 * does not fit. The text drops alpha and digits past the sixth decimal; the record keeps the exact
 * bits of each float. dataFromColor and colorFromData share the byte offsets, so a change to one
 * needs the same change in the other.
 */
#include "bootstrap/ColorAdditions.h"

#include "platform/core/Array.h"
#include "platform/core/Exception.h"
#include "platform/plist/PropertyList.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace platform;

namespace QuoinObj {

namespace {

constexpr char archiveMagic[4] = { 'Q', 'O', 'C', 'L' };
constexpr uint8_t archiveVersion = 1;
constexpr uint8_t deviceRGBSpace = 1;
constexpr size_t archiveLength = 4 + 1 + 1 + 4 * 4;

void putFloat(uint8_t* out, float value)
{
    uint32_t bits = std::bit_cast<uint32_t>(value);
    // Shifts put the highest byte first whatever the machine's byte order: 1.0f has the bits
    // 0x3F800000 and is written as 3F 80 00 00.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(bits >> (24 - 8 * i));
}

float getFloat(const uint8_t* in)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = (bits << 8) | in[i];
    return std::bit_cast<float>(bits);
}

// An element of the list read as a float: leading blanks skipped, 0 when it
// holds no number (or is not text at all).
float componentAt(const Array& list, size_t index, float missing)
{
    // The missing value serves only an index past the end, so a fourth element that is not text
    // gives alpha 0, not 1.
    if (index >= list.count())
        return missing;
    auto* text = as<String>(list.objectAtIndex(index));
    return text ? float(text->doubleValue()) : 0.0f;
}

[[noreturn]] void notAnArchive(const char* why)
{
    Exception::raise(NSInvalidUnarchiveOperationException, std::string("*** colorFromData: ") + why);
}

} // namespace

Ref<String> rgbStringFromColor(const Color& self)
{
    auto rgb = self.colorUsingDeviceRGB();
    char text[160];
    // The largest float prints as 39 digits, a point and six decimals, so three of them with
    // signs, commas and brackets still fit in 160 bytes.
    std::snprintf(text, sizeof text, "(%f,%f,%f)", double(rgb->redComponent()), double(rgb->greenComponent()), double(rgb->blueComponent()));
    return String::with(text);
}

Ref<Color> colorFromRGBString(const String& text)
{
    PropertyListError error;
    auto plist = PropertyListSerialization::propertyListFromString(text, PropertyListMutability::Immutable, &error);
    if (!plist)
        Exception::raise(NSParseErrorException, "colorFromRGBString: not a property list: " + error.message);
    auto* list = as<Array>(plist);
    if (!list)
        Exception::raise(NSInvalidArgumentException, "colorFromRGBString: the text is not a list of components");
    return Color::colorWithDeviceRed_green_blue_alpha(
        componentAt(*list, 0, 0), componentAt(*list, 1, 0), componentAt(*list, 2, 0), componentAt(*list, 3, 1));
}

Ref<Data> dataFromColor(const Color& self)
{
    auto rgb = self.colorUsingDeviceRGB();
    uint8_t bytes[archiveLength];
    std::memcpy(bytes, archiveMagic, 4);
    bytes[4] = archiveVersion;
    bytes[5] = deviceRGBSpace;
    // The floats start after the six header bytes, four bytes apart; the last fills bytes 18 to
    // 21.
    putFloat(bytes + 6, rgb->redComponent());
    putFloat(bytes + 10, rgb->greenComponent());
    putFloat(bytes + 14, rgb->blueComponent());
    putFloat(bytes + 18, rgb->alphaComponent());
    return Data::withBytes(bytes, archiveLength);
}

Ref<Color> colorFromData(const Ref<Data>& data)
{
    if (!data)
        return {};
    const uint8_t* bytes = data->bytes();
    // The length is tested first, so the comparison and the fixed offsets below cannot read past
    // the end of short data.
    if (data->length() != archiveLength || std::memcmp(bytes, archiveMagic, 4) != 0)
        notAnArchive("the data is not a colour archive");
    if (bytes[4] != archiveVersion || bytes[5] != deviceRGBSpace)
        notAnArchive("unknown colour archive version or colour space");
    float components[4];
    for (int i = 0; i < 4; ++i) {
        components[i] = getFloat(bytes + 6 + 4 * i);
        // This turns away infinities as well as NaN.
        if (!std::isfinite(components[i]))
            notAnArchive("a colour component is not a number");
    }
    return Color::colorWithDeviceRed_green_blue_alpha(components[0], components[1], components[2], components[3]);
}

} // namespace QuoinObj
