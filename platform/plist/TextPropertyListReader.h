#pragma once
// TextPropertyListReader: the old text form, a recursive-descent parser
// over UTF-16 text. Leaves are strings (or data for <hex>):
//   value   -> string | quoted | '<' hex '>' | array | dict
//   array   -> '(' [ value { ',' value } [','] ] ')'
//   dict    -> '{' { string ( '=' value | ) ';' } '}'
//   strings -> { string ( '=' value | ) ';' }      (a .strings table)
// with // and /* */ comments anywhere between tokens.

#include "platform/core/Dictionary.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/PropertyListFactory.h"

#include <string>
#include <string_view>

namespace platform {

class TextPropertyListReader {
public:
    TextPropertyListReader(std::u16string_view text, PropertyListMutability mutability)
        : m_text(text)
        , m_factory(mutability)
    {
    }

    // One value, or a strings table when the text is "key" = value; entries.
    Ref<Object> readPropertyList(PropertyListError* error);
    // Entries, or a braced dictionary; empty text is an empty table.
    Ref<Dictionary> readStringsTable(PropertyListError* error);

    // Text bytes to UTF-16: UTF-16 with a byte-order mark, else UTF-8.
    static bool decode(const Data& data, std::u16string& out, PropertyListError* error);

    static constexpr int MaxDepth = 512;

private:
    struct ParseError {
        size_t at;
        std::string message;
    };
    [[noreturn]] void fail(size_t at, std::string message) const { throw ParseError { at, std::move(message) }; }
    std::string position(size_t at) const;
    bool atEnd() const { return m_at >= m_text.size(); }
    char16_t peek() const { return m_at < m_text.size() ? m_text[m_at] : u'\0'; }
    void skipSpace();
    bool isStringStart(char16_t c) const;
    Ref<Object> value(int depth);
    std::u16string string();
    std::u16string quoted();
    Ref<Object> data();
    Ref<Object> array(int depth);
    Ref<Object> dictionary(int depth);
    // Entries up to close (or the end of the text when close is 0).
    std::vector<Dictionary::Entry> entries(char16_t close, size_t openedAt, int depth);
    Ref<Object> report(const ParseError& e, PropertyListError* error) const;

    std::u16string_view m_text;
    size_t m_at = 0;
    PropertyListFactory m_factory;
};

} // namespace platform
