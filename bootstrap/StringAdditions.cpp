/*
 * Implements the string operations as free functions over the platform's strings. Those taking a
 * const String build a new result, while substituteTags and trimWhitespace change the string they
 * are given. stringBySubstitutingTags wraps the in-place form around a mutable copy, and
 * reverseHexDump relies on hex2byte for each digit.
 */
#include "bootstrap/StringAdditions.h"

#include "platform/io/Path.h"

using namespace platform;

namespace QuoinObj {

bool isNonEmpty(const String& self)
{
    return self.length() != 0;
}

Ref<String> formAbsolutePathRelativeTo(const String& self, const Ref<String>& base)
{
    std::string joined = base ? base->utf8() : std::string("/");
    // One separator between them even when the receiver begins with "/";
    // standardisation folds the doubled ones.
    joined += "/";
    // Base "/a" and receiver "b" join to "/a/b"; the receiver is placed below base even when it
    // starts with "/".
    joined += self.utf8();
    return String::with(standardizePath(joined));
}

Ref<String> stringByTrimmingWhitespace(const String& self)
{
    return self.stringByTrimmingCharactersInSet(*CharacterSet::whitespace());
}

Ref<String> stringByRemovingCharactersInSet(const String& self, const CharacterSet& set)
{
    std::u16string kept;
    kept.reserve(self.length());
    for (char16_t c : self.view()) {
        if (!set.characterIsMember(c))
            kept.push_back(c);
    }
    return String::fromUTF16(std::move(kept));
}

void substituteTags(MutableString& self, const Dictionary& tags)
{
    for (const auto& [key, value] : tags) {
        auto* tag = as<String>(key);
        if (!tag || tag->isEmpty())
            continue;
        // The search runs on the text as earlier tags left it, so a tag can also match inside a
        // value that was just put in.
        Range found = self.rangeOfString(*tag, CaseInsensitiveSearch);
        if (found.location == NotFound)
            continue;
        // A value that is empty or not a string leaves the tag standing in the text.
        auto* replacement = as<String>(value);
        if (replacement && !replacement->isEmpty())
            self.replaceCharactersInRange_withString(found, *replacement);
    }
}

Ref<String> stringBySubstitutingTags(const String& self, const Dictionary& tags)
{
    auto text = self.mutableCopy();
    substituteTags(*text, tags);
    return text->copy();
}

Ref<Number> numberValue(const String& self)
{
    if (self.view().find(u'.') != std::u16string_view::npos)
        return Number::withDouble(self.doubleValue());
    return Number::withInt(self.intValue());
}

bool boolValue(const String& self)
{
    if (self.compare(*S("YES"), CaseInsensitiveSearch) == 0 || self.compare(*S("TRUE"), CaseInsensitiveSearch) == 0)
        return true;
    // Any positive integer is true, so "2" is true while "0" and "-1" are false.
    return self.intValue() > 0;
}

uint8_t hex2byte(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    return 0;
}

Ref<Data> reverseHexDump(const String& self)
{
    // hex2byte knows upper-case letters only. The view below points into this string, which must
    // therefore live until the loop ends.
    auto upper = self.uppercaseString();
    std::u16string_view digits = upper->view();
    // Units outside ASCII become NUL and so count as 0; a plain narrowing could turn U+0141 into
    // "A" by its low byte.
    auto narrow = [](char16_t c) { return c < 0x80 ? char(c) : '\0'; };
    size_t count = digits.size() / 2;
    auto bytes = MutableData::withUninitializedLength(count);
    // "4F7" has a count of 1 and gives the single byte 4 * 16 + 15 = 79.
    for (size_t k = 0; k < count; ++k)
        bytes->mutableBytes()[k] = uint8_t(hex2byte(narrow(digits[2 * k])) * 16 + hex2byte(narrow(digits[2 * k + 1])));
    return bytes;
}

void trimWhitespace(MutableString& self)
{
    const CharacterSet& space = *CharacterSet::whitespace();
    auto trimmed = [&](char16_t c) { return c == 0 || space.characterIsMember(c); };
    std::u16string& units = self.mutableUnits();
    size_t first = 0;
    while (first < units.size() && trimmed(units[first]))
        ++first;
    size_t last = units.size();
    // Stopping at first keeps the length below from going under zero; a string of blanks alone
    // ends up empty.
    while (last > first && trimmed(units[last - 1]))
        --last;
    units = units.substr(first, last - first);
}

} // namespace QuoinObj
