#pragma once
// CharacterSet: a set of 16-bit characters. The platform's whitespace set is
// the in-line spaces (space, tab and the Unicode space separators), without
// line breaks; whitespaceAndNewline adds them.

#include "platform/core/Object.h"

#include <bitset>
#include <memory>
#include <string_view>

namespace platform {

class String;

class CharacterSet : public Object {
public:
    static const Ref<CharacterSet>& whitespace();
    static const Ref<CharacterSet>& whitespaceAndNewline();
    static const Ref<CharacterSet>& newline();
    static const Ref<CharacterSet>& decimalDigits();
    static const Ref<CharacterSet>& letters();
    static const Ref<CharacterSet>& alphanumerics();
    static Ref<CharacterSet> withCharactersInString(const String& chars);
    static Ref<CharacterSet> withCharactersInString(std::u16string_view chars);
    static Ref<CharacterSet> withRange(char16_t first, size_t length);

    bool characterIsMember(char16_t c) const { return m_bits->test(c) != m_inverted; }
    Ref<CharacterSet> invertedSet() const;
    Ref<CharacterSet> unionWith(const CharacterSet& other) const;

    CharacterSet();

private:
    std::shared_ptr<std::bitset<65536>> m_bits;
    bool m_inverted = false;
};

} // namespace platform
