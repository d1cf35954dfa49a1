/*
 * Builds sets of UTF-16 code units as bitmaps with one bit per unit, plus a flag that flips the
 * meaning of the bits. The common sets are created on first call and shared afterwards, some of
 * them by joining others. Factories write bits only into a set they have just made, and this must
 * stay so because an inverted set shares its bitmap with the original.
 */
#include "platform/core/CharacterSet.h"

#include "platform/core/String.h"

namespace platform {

CharacterSet::CharacterSet()
    : m_bits(std::make_shared<std::bitset<65536>>())
{
}

static Ref<CharacterSet> withUnits(std::initializer_list<char16_t> units)
{
    return CharacterSet::withCharactersInString(std::u16string_view(units.begin(), units.size()));
}

const Ref<CharacterSet>& CharacterSet::whitespace()
{
    // Space, tab and the Unicode space separators; no line breaks.
    static const Ref<CharacterSet> set = withUnits({ u' ', u'\t', 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
        0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000 });
    return set;
}

const Ref<CharacterSet>& CharacterSet::newline()
{
    static const Ref<CharacterSet> set = withUnits({ u'\n', 0x0B, 0x0C, u'\r', 0x85, 0x2028, 0x2029 });
    return set;
}

const Ref<CharacterSet>& CharacterSet::whitespaceAndNewline()
{
    // Calling the other accessors, rather than reading their statics, ensures those sets are built
    // first.
    static const Ref<CharacterSet> set = whitespace()->unionWith(*newline());
    return set;
}

const Ref<CharacterSet>& CharacterSet::decimalDigits()
{
    static const Ref<CharacterSet> set = withRange(u'0', 10);
    return set;
}

const Ref<CharacterSet>& CharacterSet::letters()
{
    // Covers only the ASCII letters A-Z and a-z.
    static const Ref<CharacterSet> set = withRange(u'A', 26)->unionWith(*withRange(u'a', 26));
    return set;
}

const Ref<CharacterSet>& CharacterSet::alphanumerics()
{
    static const Ref<CharacterSet> set = letters()->unionWith(*decimalDigits());
    return set;
}

Ref<CharacterSet> CharacterSet::withCharactersInString(const String& chars)
{
    return withCharactersInString(chars.view());
}

Ref<CharacterSet> CharacterSet::withCharactersInString(std::u16string_view chars)
{
    auto set = make<CharacterSet>();
    // Works unit by unit, so a character stored as a surrogate pair adds its two halves
    // separately. Duplicates have no effect.
    for (char16_t c : chars)
        set->m_bits->set(c);
    return set;
}

Ref<CharacterSet> CharacterSet::withRange(char16_t first, size_t length)
{
    auto set = make<CharacterSet>();
    // Stops at the last unit instead of wrapping: first 0xFFFE with length 10 sets just 0xFFFE and
    // 0xFFFF.
    for (size_t i = 0; i < length && first + i < 65536; ++i)
        set->m_bits->set(first + i);
    return set;
}

Ref<CharacterSet> CharacterSet::invertedSet() const
{
    auto set = make<CharacterSet>();
    // Shares the bitmap and flips only the flag, so nothing is copied; inverting twice restores
    // the original membership.
    set->m_bits = m_bits;
    set->m_inverted = !m_inverted;
    return set;
}

Ref<CharacterSet> CharacterSet::unionWith(const CharacterSet& other) const
{
    auto set = make<CharacterSet>();
    // Flags may differ between the two sets, so each bitmap is first turned into its real
    // membership. The result then holds plain bits and keeps its flag false.
    auto mine = m_inverted ? ~*m_bits : *m_bits;
    auto theirs = other.m_inverted ? ~*other.m_bits : *other.m_bits;
    *set->m_bits = mine | theirs;
    return set;
}

} // namespace platform
