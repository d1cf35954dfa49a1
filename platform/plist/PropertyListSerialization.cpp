/*
 * Tells the three property-list forms apart by their first bytes and hands the work to the reader
 * or writer for that form. Binary is tested first, then XML, and whatever is left goes to the text
 * reader, once its bytes are decoded to UTF-16. Strings tables skip the test and go straight to
 * the text reader. Failures come back as an empty Ref, and error is handed down for the reader or
 * writer to fill.
 */
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"
#include "platform/plist/BinaryPropertyListReader.h"
#include "platform/plist/BinaryPropertyListWriter.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/TextPropertyListReader.h"
#include "platform/plist/XMLPropertyListReader.h"
#include "platform/plist/XMLPropertyListWriter.h"

#include <cstring>

namespace platform {

// XML starts with a declaration, a doctype, a comment or <plist>; the text
// form may start with '<' too, but only for hex data.
static bool looksLikeXML(const Data& data)
{
    std::string_view s = data.stringView();
    if (s.size() >= 2 && (uint8_t(s[0]) == 0xFE || uint8_t(s[0]) == 0xFF) && (uint8_t(s[1]) == 0xFE || uint8_t(s[1]) == 0xFF)) {
        // UTF-16 with a byte-order mark: look at the first characters' low bytes.
        bool big = uint8_t(s[0]) == 0xFE;
        std::string narrow;
        // Keeps one byte of each 16-bit unit, so '<' stored as 00 3C (big-endian) or 3C 00 becomes
        // a plain '<'. Stopping at 64 units avoids copying a large file just to see its start.
        for (size_t i = 2; i + 1 < s.size() && narrow.size() < 64; i += 2)
            narrow.push_back(big ? s[i + 1] : s[i]);
        s = narrow;
        size_t i = s.find_first_not_of(" \t\r\n");
        // The npos test has to come first, since substr throws when its position lies past the
        // end.
        return i != std::string_view::npos && (s.substr(i, 2) == "<?" || s.substr(i, 2) == "<!" || s.substr(i, 6) == "<plist");
    }
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    size_t i = s.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos)
        return false;
    s.remove_prefix(i);
    return s.substr(0, 2) == "<?" || s.substr(0, 2) == "<!" || s.substr(0, 6) == "<plist";
}

Ref<Object> PropertyListSerialization::propertyListFromData(const Data& data, PropertyListMutability mutability, PropertyListFormat* format,
    PropertyListError* error)
{
    // The length test keeps memcmp from reading past a short buffer.
    if (data.length() >= 6 && std::memcmp(data.bytes(), "bplist", 6) == 0) {
        // Stored before parsing, so the caller learns the detected form even when the read fails.
        if (format)
            *format = PropertyListFormat::Binary;
        return BinaryPropertyListReader::read(data, mutability, error);
    }
    if (looksLikeXML(data)) {
        if (format)
            *format = PropertyListFormat::XML;
        return XMLPropertyListReader::read(data, mutability, error);
    }
    if (format)
        *format = PropertyListFormat::Text;
    // The reader keeps a view of this string, not a copy, so text has to outlive it.
    std::u16string text;
    if (!TextPropertyListReader::decode(data, text, error))
        return {};
    return TextPropertyListReader(text, mutability).readPropertyList(error);
}

Ref<Data> PropertyListSerialization::dataFromPropertyList(const Object& plist, PropertyListFormat format, PropertyListError* error)
{
    switch (format) {
    case PropertyListFormat::XML: {
        std::string out;
        if (!XMLPropertyListWriter().write(plist, out, error))
            return {};
        return Data::withBytes(out);
    }
    case PropertyListFormat::Binary:
        return BinaryPropertyListWriter().write(plist, error);
    case PropertyListFormat::Text:
        break;
    }
    if (error)
        error->message = "the text form is read, never written";
    return {};
}

bool PropertyListSerialization::propertyListIsValidForFormat(const Object& plist, PropertyListFormat format)
{
    if (format == PropertyListFormat::Text)
        return false;
    // Runs the whole write and drops the result, so a check costs as much as writing the list.
    return bool(dataFromPropertyList(plist, format));
}

Ref<Object> PropertyListSerialization::propertyListFromString(const String& text, PropertyListMutability mutability, PropertyListError* error)
{
    return TextPropertyListReader(text.view(), mutability).readPropertyList(error);
}

Ref<Dictionary> PropertyListSerialization::stringsTableFromData(const Data& data, PropertyListError* error)
{
    std::u16string text;
    if (!TextPropertyListReader::decode(data, text, error))
        return {};
    return TextPropertyListReader(text, PropertyListMutability::Immutable).readStringsTable(error);
}

Ref<Dictionary> PropertyListSerialization::stringsTableFromString(const String& text, PropertyListError* error)
{
    return TextPropertyListReader(text.view(), PropertyListMutability::Immutable).readStringsTable(error);
}

} // namespace platform
