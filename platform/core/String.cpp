/*
 * Implements strings over a sequence of UTF-16 units: conversion, comparison, search, paths,
 * number reading and printing, plus in-place edits. Indexes, lengths and ranges count units, so a
 * character outside the basic plane takes two. String's methods leave their own text alone and
 * hand back new objects, while MutableString's edits change m_units directly. Text searches with
 * options meet in the three-argument rangeOfString, which replacement also uses, and number
 * readings start from numericPrefix.
 */
#include "platform/core/String.h"

#include "platform/core/Array.h"
#include "platform/core/CharacterSet.h"
#include "platform/core/Exception.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <locale.h>

namespace platform {

namespace {

// Made once and kept for the life of the process, so case mapping does not depend on the process's
// own locale.
locale_t utf8Locale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
        return l;
    }();
    return loc;
}

// Used with strtod_l so that the decimal point is a dot even when the process runs under a locale
// that writes a comma.
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// Maps one unit to one unit, so folding never changes a length. Surrogates come back as they are,
// which means that letters outside the basic plane stay case-sensitive even in caseless searches.
char16_t foldCase(char16_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    return char16_t(towlower_l(wint_t(c), utf8Locale()));
}

bool equalUnits(std::u16string_view a, std::u16string_view b, bool caseless)
{
    if (a.size() != b.size())
        return false;
    if (!caseless)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

std::u16string toU16(std::string_view utf8)
{
    std::u16string out;
    utf8ToUTF16(utf8, out, true);
    return out;
}

// The ASCII prefix a number reading looks at, with leading whitespace gone.
std::string numericPrefix(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && CharacterSet::whitespaceAndNewline()->characterIsMember(s[i]))
        ++i;
    std::string out;
    // Stops at the first non-ASCII unit or after 512 characters, so a huge string is not copied
    // whole just to read a number.
    for (; i < s.size() && s[i] < 0x80 && out.size() < 512; ++i)
        out.push_back(char(s[i]));
    return out;
}

} // namespace

Ref<String> String::fromUTF8(std::string_view utf8)
{
    std::u16string units;
    if (!utf8ToUTF16(utf8, units, false))
        return {};
    return make<String>(std::move(units));
}

Ref<String> String::fromUTF8Lossy(std::string_view utf8)
{
    std::u16string units;
    utf8ToUTF16(utf8, units, true);
    return make<String>(std::move(units));
}

Ref<String> String::empty()
{
    return make<String>();
}

bool String::isValidUTF8(std::string_view bytes)
{
    std::u16string scratch;
    return utf8ToUTF16(bytes, scratch, false);
}

char16_t String::characterAt(size_t index) const
{
    if (index >= m_units.size())
        Exception::raise(NSRangeException, "index " + std::to_string(index) + " beyond bounds " + std::to_string(m_units.size()));
    return m_units[index];
}

std::string String::utf8() const
{
    std::string out;
    utf16ToUTF8(m_units, out);
    return out;
}

// False when a surrogate stands alone: a high one must be followed directly by a low one. D83D
// DE00 passes, D83D 0041 does not.
bool String::canBeConvertedToUTF8() const
{
    for (size_t i = 0; i < m_units.size(); ++i) {
        char16_t c = m_units[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= m_units.size() || m_units[i + 1] < 0xDC00 || m_units[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

Ref<String> String::copy() const { return make<String>(m_units); }
Ref<MutableString> String::mutableCopy() const { return make<MutableString>(m_units); }

// Orders by unit value, not by any language's rules: "Z" precedes "a" unless CaseInsensitiveSearch
// is set. If one string is a prefix of the other, the shorter comes first. Other option bits have
// no effect.
int String::compare(const String& other, unsigned options) const
{
    const bool caseless = options & CaseInsensitiveSearch;
    const size_t n = std::min(m_units.size(), other.m_units.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t a = caseless ? foldCase(m_units[i]) : m_units[i];
        char16_t b = caseless ? foldCase(other.m_units[i]) : other.m_units[i];
        if (a != b)
            return a < b ? OrderedAscending : OrderedDescending;
    }
    if (m_units.size() == other.m_units.size())
        return OrderedSame;
    return m_units.size() < other.m_units.size() ? OrderedAscending : OrderedDescending;
}

bool String::isEqualToString(std::string_view utf8) const
{
    return m_units == toU16(utf8);
}

Range String::rangeOfString(const String& needle, unsigned options) const
{
    return rangeOfString(needle, options, { 0, m_units.size() });
}

Range String::rangeOfString(const String& needle, unsigned options, Range searchRange) const
{
    if (searchRange.end() > m_units.size())
        Exception::raise(NSRangeException, "search range beyond the end of the string");
    const std::u16string_view hay = std::u16string_view(m_units).substr(searchRange.location, searchRange.length);
    const std::u16string_view n = needle.view();
    // An empty needle is never found. The length test also keeps the subtraction for last from
    // wrapping below zero.
    if (n.empty() || n.size() > hay.size())
        return { NotFound, 0 };
    const bool caseless = options & CaseInsensitiveSearch;
    const bool backwards = options & BackwardsSearch;
    const bool anchored = options & AnchoredSearch;
    const size_t last = hay.size() - n.size();
    if (!caseless && !anchored) {
        size_t at = backwards ? hay.rfind(n) : hay.find(n);
        // The hit is a position within the slice and is shifted back to the whole string: looking
        // for "b" in "abcab" over range {2, 3} searches "cab", hits 2 and reports 4.
        return at == std::u16string_view::npos ? Range { NotFound, 0 } : Range { searchRange.location + at, n.size() };
    }
    auto matchAt = [&](size_t i) { return equalUnits(hay.substr(i, n.size()), n, caseless); };
    if (anchored) {
        // Anchored means a single try: at the start of the range, or flush with its end when
        // searching backwards.
        size_t i = backwards ? last : 0;
        return matchAt(i) ? Range { searchRange.location + i, n.size() } : Range { NotFound, 0 };
    }
    if (backwards) {
        // Runs from last down to 0; decrementing inside the condition lets position 0 be tested
        // although the index is unsigned.
        for (size_t i = last + 1; i-- > 0;)
            if (matchAt(i))
                return { searchRange.location + i, n.size() };
    } else {
        for (size_t i = 0; i <= last; ++i)
            if (matchAt(i))
                return { searchRange.location + i, n.size() };
    }
    return { NotFound, 0 };
}

Range String::rangeOfString(std::string_view utf8, unsigned options) const
{
    return rangeOfString(String(toU16(utf8)), options);
}

Range String::rangeOfCharacterFromSet(const CharacterSet& set, unsigned options) const
{
    if (options & BackwardsSearch) {
        for (size_t i = m_units.size(); i-- > 0;)
            if (set.characterIsMember(m_units[i]))
                return { i, 1 };
    } else {
        for (size_t i = 0; i < m_units.size(); ++i)
            if (set.characterIsMember(m_units[i]))
                return { i, 1 };
    }
    return { NotFound, 0 };
}

bool String::hasPrefix(const String& prefix) const
{
    // An empty prefix does not count, although starts_with alone would accept it; hasSuffix
    // follows the same rule.
    return !prefix.isEmpty() && view().starts_with(prefix.view());
}

bool String::hasPrefix(std::string_view utf8) const { return hasPrefix(String(toU16(utf8))); }

bool String::hasSuffix(const String& suffix) const
{
    return !suffix.isEmpty() && view().ends_with(suffix.view());
}

bool String::hasSuffix(std::string_view utf8) const { return hasSuffix(String(toU16(utf8))); }

Ref<String> String::substringFromIndex(size_t from) const
{
    if (from > m_units.size())
        Exception::raise(NSRangeException, "index " + std::to_string(from) + " beyond bounds " + std::to_string(m_units.size()));
    return make<String>(m_units.substr(from));
}

Ref<String> String::substringToIndex(size_t to) const
{
    if (to > m_units.size())
        Exception::raise(NSRangeException, "index " + std::to_string(to) + " beyond bounds " + std::to_string(m_units.size()));
    return make<String>(m_units.substr(0, to));
}

Ref<String> String::substringWithRange(Range range) const
{
    // The length is compared with what remains after location, because the sum of the two could
    // overflow and slip past the test. The subtraction is valid only once location is known to be
    // in bounds, so the order matters.
    if (range.location > m_units.size() || range.length > m_units.size() - range.location)
        Exception::raise(NSRangeException, "range beyond bounds " + std::to_string(m_units.size()));
    return make<String>(m_units.substr(range.location, range.length));
}

Ref<String> String::stringByAppendingString(const String& other) const
{
    return make<String>(m_units + other.m_units);
}

Ref<String> String::stringByReplacingOccurrencesOfString_withString(const String& target, const String& replacement, unsigned options) const
{
    auto copy = mutableCopy();
    copy->replaceOccurrencesOfString_withString(target, replacement, options);
    return make<String>(std::move(copy->mutableUnits()));
}

Ref<String> String::stringByTrimmingCharactersInSet(const CharacterSet& set) const
{
    size_t b = 0, e = m_units.size();
    while (b < e && set.characterIsMember(m_units[b]))
        ++b;
    while (e > b && set.characterIsMember(m_units[e - 1]))
        --e;
    return make<String>(m_units.substr(b, e - b));
}

// Works unit by unit, so the length stays the same: a letter whose capital form takes several
// characters cannot expand, and surrogates are left as they are.
Ref<String> String::uppercaseString() const
{
    std::u16string out(m_units);
    for (auto& c : out) {
        if (c < 0x80)
            c = (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
        else if (c < 0xD800 || c > 0xDFFF)
            c = char16_t(towupper_l(wint_t(c), utf8Locale()));
    }
    return make<String>(std::move(out));
}

Ref<String> String::lowercaseString() const
{
    std::u16string out(m_units);
    for (auto& c : out)
        c = foldCase(c);
    return make<String>(std::move(out));
}

Ref<Array> String::componentsSeparatedByString(const String& separator) const
{
    auto out = MutableArray::array();
    if (separator.isEmpty()) {
        // An empty separator would match at start again and again without moving forward, so the
        // whole text comes back as the sole component.
        out->addObject(copy());
        return out;
    }
    size_t start = 0;
    for (;;) {
        size_t at = m_units.find(separator.m_units, start);
        if (at == std::u16string::npos) {
            out->addObject(make<String>(m_units.substr(start)));
            break;
        }
        // Adjacent, leading and trailing separators produce empty components: "a,,b," split at ","
        // gives "a", "", "b" and "". An empty string gives one empty component.
        out->addObject(make<String>(m_units.substr(start, at - start)));
        start = at + separator.m_units.size();
    }
    return out;
}

// Paths

Ref<Array> String::pathComponents() const
{
    auto out = MutableArray::array();
    size_t i = 0;
    if (!m_units.empty() && m_units[0] == u'/') {
        out->addObject(S("/"));
        while (i < m_units.size() && m_units[i] == u'/')
            ++i;
    }
    while (i < m_units.size()) {
        size_t j = m_units.find(u'/', i);
        if (j == std::u16string::npos)
            j = m_units.size();
        out->addObject(make<String>(m_units.substr(i, j - i)));
        i = j;
        while (i < m_units.size() && m_units[i] == u'/')
            ++i;
        // A trailing slash is reported as a final "/" component, so "/a//b/" gives "/", "a", "b",
        // "/", with the doubled slash counted once.
        if (i == m_units.size() && j < m_units.size())
            out->addObject(S("/"));
    }
    return out;
}

// Returns a view into the caller's text, so that text must outlive it. The size test keeps the
// root: "a//" becomes "a" and "//" becomes "/".
static std::u16string_view trimTrailingSlashes(std::u16string_view p)
{
    while (p.size() > 1 && p.back() == u'/')
        p.remove_suffix(1);
    return p;
}

Ref<String> String::lastPathComponent() const
{
    std::u16string_view p = trimTrailingSlashes(m_units);
    if (p == u"/")
        return S("/");
    size_t slash = p.rfind(u'/');
    return make<String>(std::u16string(slash == std::u16string_view::npos ? p : p.substr(slash + 1)));
}

Ref<String> String::pathExtension() const
{
    // Looking only at the last component keeps dots in directory names out of it: "/a.b/c" has no
    // extension, and "x.tar.gz" has "gz".
    auto last = lastPathComponent();
    size_t dot = last->m_units.rfind(u'.');
    if (dot == std::u16string::npos || last->m_units == u"/")
        return empty();
    return make<String>(last->m_units.substr(dot + 1));
}

Ref<String> String::stringByDeletingLastPathComponent() const
{
    std::u16string_view p = trimTrailingSlashes(m_units);
    if (p == u"/")
        return S("/");
    size_t slash = p.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return empty();
    // The last slash is the leading one, so the parent of "/a" is the root; cutting at 0 would
    // give an empty string.
    if (slash == 0)
        return S("/");
    // Trimming again removes doubled separators: "/a//b" is cut to "/a/" and then to "/a".
    return make<String>(std::u16string(trimTrailingSlashes(p.substr(0, slash))));
}

Ref<String> String::stringByDeletingPathExtension() const
{
    std::u16string_view p = trimTrailingSlashes(m_units);
    size_t slash = p.rfind(u'/');
    size_t dot = p.rfind(u'.');
    // The dot must belong to the last component and must not be its first character, so "a.b/c"
    // and "a/.profile" stay whole while "a/b.tar.gz" becomes "a/b.tar". Trailing slashes are
    // dropped in either case.
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash) || dot == 0 || (slash != std::u16string_view::npos && dot == slash + 1))
        return make<String>(std::u16string(p));
    return make<String>(std::u16string(p.substr(0, dot)));
}

Ref<String> String::stringByAppendingPathComponent(const String& component) const
{
    std::u16string base(trimTrailingSlashes(m_units));
    std::u16string_view comp = component.view();
    // Slashes at the joint are removed from both sides and one is put back, so "a/" with "/b/"
    // gives "a/b".
    while (!comp.empty() && comp.front() == u'/')
        comp.remove_prefix(1);
    if (base.empty())
        return make<String>(std::u16string(trimTrailingSlashes(comp)));
    if (comp.empty())
        return make<String>(base);
    if (base != u"/")
        base.push_back(u'/');
    base.append(trimTrailingSlashes(comp));
    return make<String>(std::move(base));
}

Ref<String> String::stringByAppendingPathExtension(const String& extension) const
{
    std::u16string base(trimTrailingSlashes(m_units));
    base.push_back(u'.');
    base += extension.m_units;
    return make<String>(std::move(base));
}

// Numbers

int32_t String::intValue() const
{
    // Reads as 64 bits and then clamps, so "3000000000" gives INT32_MAX instead of wrapping to a
    // negative number.
    int64_t v = longLongValue();
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

int64_t String::longLongValue() const
{
    // Takes an optional sign and the digits after it, and ignores whatever follows: "  -42px"
    // reads as -42, and text without a digit there reads as 0.
    std::string p = numericPrefix(m_units);
    size_t i = 0;
    bool negative = false;
    if (i < p.size() && (p[i] == '+' || p[i] == '-'))
        negative = p[i++] == '-';
    uint64_t v = 0;
    bool overflow = false;
    for (; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i) {
        if (v > (uint64_t(INT64_MAX) + 1 - 9) / 10)
            overflow = true;
        else
            v = v * 10 + uint64_t(p[i] - '0');
    }
    if (overflow || v > uint64_t(INT64_MAX) + (negative ? 1 : 0))
        return negative ? INT64_MIN : INT64_MAX;
    return negative ? int64_t(0 - v) : int64_t(v);
}

double String::doubleValue() const
{
    std::string p = numericPrefix(m_units);
    // strtod would also read hexadecimal, "inf" and "nan"; the platform reads
    // only decimal notation.
    size_t i = 0;
    if (i < p.size() && (p[i] == '+' || p[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i])))
        ++i, ++digits;
    if (i < p.size() && p[i] == '.') {
        ++i;
        while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i])))
            ++i, ++digits;
    }
    // Digits on either side of the point count, so "5." and ".5" are numbers, but a sign or a
    // point alone gives 0.
    if (digits == 0)
        return 0.0;
    if (i < p.size() && (p[i] == 'e' || p[i] == 'E')) {
        size_t j = i + 1;
        if (j < p.size() && (p[j] == '+' || p[j] == '-'))
            ++j;
        // The exponent is taken only if a digit follows; otherwise i stays before the e and "2em"
        // reads as 2.
        if (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j]))) {
            while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])))
                ++j;
            i = j;
        }
    }
    p.resize(i);
    return strtod_l(p.c_str(), nullptr, cLocale());
}

bool String::boolValue() const
{
    std::string p = numericPrefix(m_units);
    size_t i = 0;
    // Only the first letter counts, so "yes", "True" and also "tomato" are true.
    if (i < p.size() && (p[i] == 'Y' || p[i] == 'y' || p[i] == 'T' || p[i] == 't'))
        return true;
    if (i < p.size() && (p[i] == '+' || p[i] == '-'))
        ++i;
    while (i < p.size() && p[i] == '0')
        ++i;
    // After the sign and zeros a digit from 1 to 9 must come next: "-007" is true, while "000" and
    // "0.5" are false.
    return i < p.size() && p[i] >= '1' && p[i] <= '9';
}

// Object

bool String::isEqual(const Object* other) const
{
    const String* s = other ? other->asString() : nullptr;
    return s && s->m_units == m_units;
}

size_t String::hash() const
{
    // Built from the same units that isEqual compares, so equal strings hash alike. The value
    // changes when a MutableString is edited, which matters while it serves as a key.
    return std::hash<std::u16string_view>()(m_units);
}

Ref<String> String::description() const
{
    return make<String>(m_units);
}

static bool isPlainPropertyListCharacter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '+' || c == '/'
        || c == ':' || c == '.' || c == '-';
}

std::u16string String::quotedForPropertyList() const
{
    // An empty string is not plain: it has to be written as a pair of quotes to be visible.
    bool plain = !m_units.empty();
    for (char16_t c : m_units)
        if (!isPlainPropertyListCharacter(c)) {
            plain = false;
            break;
        }
    if (plain)
        return m_units;
    std::u16string out = u"\"";
    static const char hex[] = "0123456789abcdef";
    for (char16_t c : m_units) {
        switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\n': out += u"\\n"; break;
        case u'\t': out += u"\\t"; break;
        case u'\r': out += u"\\r"; break;
        default:
            // Other units outside printable ASCII become \U and four hex digits, highest first:
            // U+00E9 gives \U00e9. A surrogate pair comes out as two such escapes.
            if (c < 0x20 || c >= 0x7F) {
                out += u"\\U";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out.push_back(char16_t(hex[(c >> shift) & 0xF]));
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back(u'"');
    return out;
}

void String::appendDescription(std::u16string& out, int indent) const
{
    // Inside a collection a string shows in its property-list form; alone,
    // description() answers the text itself.
    out += quotedForPropertyList();
}

// MutableString

Ref<MutableString> MutableString::fromUTF8Lossy(std::string_view utf8)
{
    return make<MutableString>(toU16(utf8));
}

void MutableString::appendUTF8(std::string_view utf8)
{
    utf8ToUTF16(utf8, m_units, true);
}

void MutableString::insertString_atIndex(const String& other, size_t index)
{
    if (index > m_units.size())
        Exception::raise(NSRangeException, "index " + std::to_string(index) + " beyond bounds " + std::to_string(m_units.size()));
    m_units.insert(index, other.units());
}

void MutableString::deleteCharactersInRange(Range range)
{
    // The bounds are tested before the edit, so a bad range raises and leaves the text as it was.
    if (range.location > m_units.size() || range.length > m_units.size() - range.location)
        Exception::raise(NSRangeException, "range beyond bounds " + std::to_string(m_units.size()));
    m_units.erase(range.location, range.length);
}

void MutableString::replaceCharactersInRange_withString(Range range, const String& replacement)
{
    if (range.location > m_units.size() || range.length > m_units.size() - range.location)
        Exception::raise(NSRangeException, "range beyond bounds " + std::to_string(m_units.size()));
    m_units.replace(range.location, range.length, replacement.units());
}

size_t MutableString::replaceOccurrencesOfString_withString(const String& target, const String& replacement, unsigned options)
{
    if (target.isEmpty())
        return 0;
    size_t count = 0;
    std::u16string out;
    size_t pos = 0;
    String self(m_units);
    for (;;) {
        // Only the case option passes through. AnchoredSearch would test just the position at pos,
        // and BackwardsSearch would find the last match first and make the loop skip the earlier
        // ones.
        Range r = self.rangeOfString(target, options & CaseInsensitiveSearch, { pos, m_units.size() - pos });
        if (r.location == NotFound)
            break;
        out.append(m_units, pos, r.location - pos);
        out += replacement.units();
        // Continues after the match in the old text, so inserted text is never searched: replacing
        // "a" with "aa" in "aa" gives "aaaa" and a count of 2.
        pos = r.end();
        ++count;
    }
    if (count) {
        out.append(m_units, pos, std::u16string::npos);
        // m_units is replaced only at the end, so this very string may be passed as target or
        // replacement. Without a match it is not touched.
        m_units = std::move(out);
    }
    return count;
}

} // namespace platform
