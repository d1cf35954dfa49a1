#pragma once
// String and MutableString: text as a sequence of 16-bit code units (UTF-16),
// with UTF-8 in and out. Invalid UTF-8 gives none unless the caller asks for
// a lossy conversion. Comparison is the platform's plain comparison: code
// units in order, results -1/0/1.

#include "platform/core/Object.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Array;
class CharacterSet;
class Data;

struct Range {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

inline constexpr size_t NotFound = std::numeric_limits<size_t>::max();

enum StringCompareOptions : unsigned {
    CaseInsensitiveSearch = 1,
    LiteralSearch = 2,
    BackwardsSearch = 4,
    AnchoredSearch = 8,
};

class String : public Object {
public:
    String() = default;
    explicit String(std::u16string units)
        : m_units(std::move(units))
    {
    }

    // Text from UTF-8: none when the bytes are not valid UTF-8.
    static Ref<String> fromUTF8(std::string_view utf8);
    // Invalid sequences become U+FFFD.
    static Ref<String> fromUTF8Lossy(std::string_view utf8);
    // For literals and other text known to be valid UTF-8 (lossy otherwise).
    static Ref<String> with(std::string_view utf8) { return fromUTF8Lossy(utf8); }
    static Ref<String> fromUTF16(std::u16string units) { return make<String>(std::move(units)); }
    static Ref<String> empty();

    static bool isValidUTF8(std::string_view bytes);

    size_t length() const { return m_units.size(); }
    bool isEmpty() const { return m_units.empty(); }
    char16_t characterAt(size_t index) const; // NSRangeException past the end
    const std::u16string& units() const { return m_units; }
    std::u16string_view view() const { return m_units; }

    // UTF-8 out. Lone surrogates become U+FFFD.
    std::string utf8() const;
    // Fails (none) when the string holds lone surrogates, unless lossy.
    bool canBeConvertedToUTF8() const;

    Ref<String> copy() const;
    Ref<class MutableString> mutableCopy() const;

    // Comparison and search
    int compare(const String& other, unsigned options = 0) const;
    int caseInsensitiveCompare(const String& other) const { return compare(other, CaseInsensitiveSearch); }
    bool isEqualToString(const String& other) const { return m_units == other.m_units; }
    bool isEqualToString(std::string_view utf8) const;
    Range rangeOfString(const String& needle, unsigned options = 0) const;
    Range rangeOfString(const String& needle, unsigned options, Range searchRange) const;
    Range rangeOfString(std::string_view utf8, unsigned options = 0) const;
    Range rangeOfCharacterFromSet(const CharacterSet& set, unsigned options = 0) const;
    bool contains(const String& needle) const { return rangeOfString(needle).location != NotFound; }
    bool hasPrefix(const String& prefix) const;
    bool hasPrefix(std::string_view utf8) const;
    bool hasSuffix(const String& suffix) const;
    bool hasSuffix(std::string_view utf8) const;

    // New strings
    Ref<String> substringFromIndex(size_t from) const;
    Ref<String> substringToIndex(size_t to) const;
    Ref<String> substringWithRange(Range range) const;
    Ref<String> stringByAppendingString(const String& other) const;
    Ref<String> stringByReplacingOccurrencesOfString_withString(const String& target, const String& replacement, unsigned options = 0) const;
    Ref<String> stringByTrimmingCharactersInSet(const CharacterSet& set) const;
    Ref<String> uppercaseString() const;
    Ref<String> lowercaseString() const;
    Ref<Array> componentsSeparatedByString(const String& separator) const;

    // Paths ("/" is the separator). Tilde expansion and standardisation live
    // in platform/io/Path.h because they need the user's home directory.
    Ref<Array> pathComponents() const;
    Ref<String> lastPathComponent() const;
    Ref<String> pathExtension() const;
    Ref<String> stringByDeletingLastPathComponent() const;
    Ref<String> stringByDeletingPathExtension() const;
    Ref<String> stringByAppendingPathComponent(const String& component) const;
    Ref<String> stringByAppendingPathExtension(const String& extension) const;
    bool isAbsolutePath() const { return !m_units.empty() && m_units[0] == u'/'; }

    // Numeric readings in the platform's manner: leading whitespace skipped,
    // reading stops at the first character that does not fit, 0 when nothing
    // can be read; intValue saturates at the 32-bit range.
    int32_t intValue() const;
    int64_t longLongValue() const;
    double doubleValue() const;
    // true for a leading "Y", "y", "T", "t" or a non-zero digit (after
    // whitespace, an optional sign and zeros).
    bool boolValue() const;

    // Object
    bool isEqual(const Object* other) const override;
    const String* asString() const noexcept override { return this; }
    size_t hash() const override;
    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

    // The text quoted for the old property-list form when it needs quoting.
    std::u16string quotedForPropertyList() const;

protected:
    std::u16string m_units;
};

class MutableString : public String {
public:
    MutableString() = default;
    explicit MutableString(std::u16string units)
        : String(std::move(units))
    {
    }
    static Ref<MutableString> fromUTF8Lossy(std::string_view utf8);

    void setString(const String& other) { m_units = other.units(); }
    void appendString(const String& other) { m_units += other.units(); }
    void appendUTF8(std::string_view utf8);
    void appendCharacter(char16_t c) { m_units.push_back(c); }
    void insertString_atIndex(const String& other, size_t index);
    void deleteCharactersInRange(Range range);
    void replaceCharactersInRange_withString(Range range, const String& replacement);
    // Returns the number of replacements.
    size_t replaceOccurrencesOfString_withString(const String& target, const String& replacement, unsigned options = 0);
    std::u16string& mutableUnits() { return m_units; }
};

// Shorthand for text known to be valid: S("Alert").
inline Ref<String> S(std::string_view utf8) { return String::with(utf8); }

// UTF-8 ⇄ UTF-16 transcoding used throughout.
bool utf8ToUTF16(std::string_view in, std::u16string& out, bool lossy);
void utf16ToUTF8(std::u16string_view in, std::string& out);
// Appends one code point (below 0x110000, not a surrogate) as UTF-8.
void appendUTF8(uint32_t codePoint, std::string& out);
// UTF-8 text of at most `limit` bytes for a message: longer text is cut at a
// character and ends in "...".
std::string abbreviatedUTF8(std::string_view text, size_t limit = 40);

} // namespace platform
