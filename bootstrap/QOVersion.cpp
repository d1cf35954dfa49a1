/*
 * Orders version texts by cutting them into parts (runs of digits, runs of other characters,
 * single dots) and comparing them pair by pair from the left. compare picks the route: when either
 * text holds "(", the build numbers decide, otherwise the parts do. If just one side has a build
 * number, the new-style route falls back to the parts and cuts the other text off at its "(". The
 * walking is done by Parts on views into the callers' strings, so those strings must stay alive
 * and unchanged during a call.
 */
#include "bootstrap/QOVersion.h"

#include "platform/core/CharacterSet.h"

#include <cstdint>

using namespace platform;

namespace QuoinObj {

namespace {

QOVersion::CharType kindOf(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return QOVersion::Number;
    return c == u'.' ? QOVersion::Separator : QOVersion::Text;
}

std::u16string_view trimmed(std::u16string_view text)
{
    const CharacterSet& space = *CharacterSet::whitespace();
    size_t first = 0, last = text.size();
    while (first < last && space.characterIsMember(text[first]))
        ++first;
    while (last > first && space.characterIsMember(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Walks the parts of a version text in place, without making strings.
struct Parts {
    std::u16string_view text;
    size_t at = 0;

    // Gives the next part and its kind, or false at the end, when both arguments keep their old
    // values. "1.0b3" comes out as "1", ".", "0", "b", "3".
    bool next(std::u16string_view& part, QOVersion::CharType& kind)
    {
        if (at >= text.size())
            return false;
        size_t start = at;
        kind = kindOf(text[at++]);
        // A dot is never joined with the next one, so ".." is two parts and an empty component
        // still counts in the comparison.
        if (kind != QOVersion::Separator) {
            while (at < text.size() && kindOf(text[at]) == kind)
                ++at;
        }
        part = text.substr(start, at - start);
        return true;
    }
};

// A run of digits as a signed 32-bit value; values past the range stay at
// its largest value.
int32_t numberValue(std::u16string_view digits)
{
    int64_t value = 0;
    for (char16_t c : digits) {
        // The value is at most INT32_MAX before each step, so the 64-bit product cannot overflow
        // however long the run is. Two runs that both pass the range therefore compare as equal.
        value = value * 10 + (c - u'0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(value);
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

std::u16string_view beforeParenthesis(const String& text)
{
    std::u16string_view view = text.view();
    // Without a "(" find gives npos, and substr then keeps the whole text.
    return view.substr(0, view.find(u'('));
}

} // namespace

QOVersion::QOVersion(const String& version)
    : _version(version.copy())
{
}

bool QOVersion::isNewStyle() const
{
    return _version->view().find(u'(') != std::u16string_view::npos;
}

Ref<DecimalNumber> QOVersion::decimalValue() const
{
    std::u16string_view text = _version->view();
    size_t open = text.find(u'(');
    if (open == std::u16string_view::npos)
        return {};
    // A missing ")", or one before the "(", leaves nothing between them:
    // the reader gives not-a-number, which orders below every number.
    size_t close = text.find(u')');
    // In "1.2 (345)" the "(" is at 4 and the ")" at 8, so three characters from index 5 are taken:
    // "345".
    std::u16string_view inside = close != std::u16string_view::npos && close > open ? text.substr(open + 1, close - open - 1) : std::u16string_view();
    return DecimalNumber::decimalNumberWithString(trimmed(inside));
}

int QOVersion::compare(const QOVersion& other) const
{
    if (isNewStyle() || other.isNewStyle())
        return newStyleCompare(other);
    return oldStyleCompare(other);
}

int QOVersion::oldStyleCompare(const QOVersion& other) const
{
    return compareVersion_toVersion(*_version, *other._version);
}

int QOVersion::newStyleCompare(const QOVersion& other) const
{
    auto mine = decimalValue();
    auto theirs = other.decimalValue();
    // One side without a build number makes the numbers incomparable, so the leading texts decide:
    // "1.2 (345)" against "1.2" compares "1.2 " with "1.2", which are equal once trimmed.
    if (!mine)
        return compareVersion_toVersion(_version->view(), beforeParenthesis(*other._version));
    if (!theirs)
        return compareVersion_toVersion(beforeParenthesis(*_version), other._version->view());
    return sign(mine->compare(*theirs));
}

int QOVersion::compareVersion_toVersion(const String& first, const String& second)
{
    return compareVersion_toVersion(first.view(), second.view());
}

int QOVersion::compareVersion_toVersion(std::u16string_view first, std::u16string_view second)
{
    Parts x { trimmed(first) }, y { trimmed(second) };
    std::u16string_view px, py;
    CharType kx, ky;
    for (;;) {
        bool hasX = x.next(px, kx);
        bool hasY = y.next(py, ky);
        if (!hasX && !hasY)
            return 0;
        // The longer one decides by its first part without a partner: text
        // marks a pre-release (lower), a number or separator a later one.
        if (!hasY)
            return kx == Text ? -1 : 1;
        if (!hasX)
            return ky == Text ? 1 : -1;
        // Parts of one kind are compared by value, and equal ones move on to the next pair: "1.10"
        // against "1.9" passes "1" and ".", then 10 beats 9. Leading zeros do not count, so "1.01"
        // equals "1.1".
        if (kx == ky) {
            if (kx == Number) {
                int32_t a = numberValue(px), b = numberValue(py);
                if (a != b)
                    return a > b ? 1 : -1;
            } else if (kx == Text) {
                // The view's compare may give any integer, so sign brings it to -1, 0 or 1. It
                // goes by UTF-16 units, which makes letter case count.
                if (int order = px.compare(py))
                    return sign(order);
            }
            continue;
        }
        // For unlike kinds text is lowest, then a separator, then a number: "1.0b" comes before
        // "1.0.1".
        if (kx == Text)
            return -1;
        if (ky == Text)
            return 1;
        return kx == Number ? 1 : -1;
    }
}

int32_t QOVersion::getCharType(const String& text)
{
    std::u16string_view view = text.view();
    if (view == u".")
        return Separator;
    // Zeros need their own test, because "0" reads as 0 below and would otherwise pass for text.
    if (!view.empty() && view.find_first_not_of(u'0') == std::u16string_view::npos)
        return Number;
    return text.intValue() != 0 ? Number : Text;
}

Ref<Array> QOVersion::splitVersion(const String& version)
{
    auto parts = MutableArray::array();
    // Unlike the comparison, this does not trim, so spaces stay in the parts: "1.2 (3)" gives "1",
    // ".", "2", " (", "3", ")".
    Parts walk { version.view() };
    std::u16string_view part;
    CharType kind;
    while (walk.next(part, kind))
        parts->addObject(String::fromUTF16(std::u16string(part)));
    return parts;
}

bool QOVersion::isEqual(const Object* other) const
{
    auto* version = as<const QOVersion>(other);
    // Equality follows compare, not the spelling, so "1.0" equals "1.00".
    return version && compare(*version) == 0;
}

} // namespace QuoinObj
