/*
 * Parses the text form by recursive descent, with one cursor, m_at, that the parsing methods move
 * forward. value() looks at one character and calls the method for that kind; array() and
 * entries() call value() again with a greater depth. Those methods expect the cursor on the first
 * character of their token, so callers run skipSpace() beforehand. Errors are thrown as ParseError
 * from any depth and caught in the two public read methods, where report() turns the offset into a
 * line and column. decode() is a separate step that makes the UTF-16 text a reader is built on.
 */
#include "platform/plist/TextPropertyListReader.h"

#include "platform/core/Hex.h"
#include "platform/core/String.h"

#include <cstdlib>

namespace platform {

// The characters a string may hold without quotes. Since '/' is one of them, a//b is read as a
// single string; // opens a comment only where skipSpace() meets it, between tokens.
static bool isPlain(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '+' || c == '/'
        || c == ':' || c == '.' || c == '-';
}

static std::string shown(char16_t c)
{
    // The range starts at 0x21, so a space is reported as U+0020 rather than as an invisible
    // character in quotes.
    if (c >= 0x21 && c < 0x7F)
        return std::string("'") + char(c) + "'";
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

// Counts from the start of the text at each call, which is affordable because only error messages
// need it. Columns are UTF-16 units, and only '\n' starts a new line.
std::string TextPropertyListReader::position(size_t at) const
{
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at && i < m_text.size(); ++i) {
        if (m_text[i] == u'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

void TextPropertyListReader::skipSpace()
{
    while (m_at < m_text.size()) {
        char16_t c = m_text[m_at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xFEFF || c == 0x2028 || c == 0x2029) {
            ++m_at;
        } else if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/') {
            // Stops on the newline itself, which the next round skips as white space.
            while (m_at < m_text.size() && m_text[m_at] != '\n')
                ++m_at;
        } else if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '*') {
            size_t start = m_at;
            size_t close = m_text.find(u"*/", m_at + 2);
            if (close == std::u16string_view::npos)
                fail(start, "unterminated /* comment");
            m_at = close + 2;
        } else {
            return;
        }
    }
}

bool TextPropertyListReader::isStringStart(char16_t c) const { return c == '"' || c == '\'' || isPlain(c); }

std::u16string TextPropertyListReader::string()
{
    char16_t c = peek();
    if (c == '"' || c == '\'')
        return quoted();
    // The caller has checked isStringStart(), so at least one character is taken here; without
    // that check the result could be an empty string with the cursor unmoved.
    size_t start = m_at;
    while (m_at < m_text.size() && isPlain(m_text[m_at]))
        ++m_at;
    return std::u16string(m_text.substr(start, m_at - start));
}

std::u16string TextPropertyListReader::quoted()
{
    size_t start = m_at;
    char16_t quote = m_text[m_at++];
    std::u16string out;
    for (;;) {
        // Ordinary characters are copied a run at a time, up to the next backslash or the quote
        // that opened the string. The other kind of quote is plain content.
        size_t run = m_at;
        while (m_at < m_text.size() && m_text[m_at] != quote && m_text[m_at] != '\\')
            ++m_at;
        out.append(m_text.substr(run, m_at - run));
        if (m_at >= m_text.size())
            fail(start, "unterminated quoted string");
        if (m_text[m_at] == quote) {
            ++m_at;
            return out;
        }
        // A backslash escape.
        size_t escape = m_at++;
        // The text may end right after a backslash, so the end is tested again before the escape
        // character is read.
        if (m_at >= m_text.size())
            fail(start, "unterminated quoted string");
        char16_t e = m_text[m_at++];
        switch (e) {
        case 'n': out.push_back(u'\n'); break;
        case 't': out.push_back(u'\t'); break;
        case 'r': out.push_back(u'\r'); break;
        case 'a': out.push_back(u'\a'); break;
        case 'b': out.push_back(u'\b'); break;
        case 'f': out.push_back(u'\f'); break;
        case 'v': out.push_back(u'\v'); break;
        case 'U':
        case 'u': {
            // Takes up to four digits and accepts fewer, so \U41 followed by a non-digit gives
            // 'A'. Each escape yields one UTF-16 unit; a character above U+FFFF needs two escapes,
            // one for each surrogate.
            unsigned v = 0;
            int digits = 0;
            for (; digits < 4 && m_at < m_text.size() && hexDigitValue(m_text[m_at]) >= 0; ++digits)
                v = v << 4 | unsigned(hexDigitValue(m_text[m_at++]));
            if (digits == 0)
                fail(escape, "\\U without hexadecimal digits");
            out.push_back(char16_t(v));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                // Takes up to three octal digits: \101 is 1*64 + 0*8 + 1 = 65, 'A'. Three digits
                // can reach 0777, hence the test against 0377.
                unsigned v = e - '0';
                for (int digits = 1; digits < 3 && m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '7'; ++digits)
                    v = v * 8 + (m_text[m_at++] - '0');
                if (v > 0377)
                    fail(escape, "octal escape above \\377");
                out.push_back(char16_t(v));
            } else {
                out.push_back(e); // \" \' \\ and any other character stand for themselves
            }
        }
    }
}

Ref<Object> TextPropertyListReader::data()
{
    size_t start = m_at++;
    std::string bytes;
    // The first digit of a byte while its second is awaited, or -1 between bytes. For <4F>, high
    // becomes 4 and then 4 << 4 | 15 stores 0x4F. White space and comments may separate the two
    // digits.
    int high = -1;
    for (;;) {
        skipSpace();
        if (atEnd())
            fail(start, "unterminated <data>");
        char16_t c = m_text[m_at];
        if (c == '>') {
            if (high >= 0)
                fail(m_at, "<data> holds an odd number of hexadecimal digits");
            ++m_at;
            return m_factory.data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
        int v = hexDigitValue(c);
        if (v < 0)
            fail(m_at, "unexpected " + shown(c) + " in <data>");
        ++m_at;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(char(high << 4 | v));
            high = -1;
        }
    }
}

Ref<Object> TextPropertyListReader::array(int depth)
{
    size_t start = m_at++;
    std::vector<Ref<Object>> items;
    for (;;) {
        skipSpace();
        if (atEnd())
            fail(m_at, "unexpected end of text in the array opened at " + position(start));
        // Tested before each item, also after a comma, which is what permits both () and a
        // trailing comma. A comma with no item before it fails in value().
        if (peek() == ')') {
            ++m_at;
            return m_factory.array(std::move(items));
        }
        items.push_back(value(depth + 1));
        skipSpace();
        if (atEnd())
            fail(m_at, "unexpected end of text in the array opened at " + position(start));
        if (peek() == ',') {
            ++m_at;
        } else if (peek() != ')') {
            fail(m_at, "expected ',' or ')' in the array, found " + shown(peek()));
        }
    }
}

std::vector<Dictionary::Entry> TextPropertyListReader::entries(char16_t close, size_t openedAt, int depth)
{
    std::vector<Dictionary::Entry> out;
    for (;;) {
        skipSpace();
        if (atEnd()) {
            if (!close)
                return out;
            fail(m_at, "unexpected end of text in the dictionary opened at " + position(openedAt));
        }
        // With close 0 the entries run to the end of the text; testing close first keeps a NUL
        // character in the text from being taken for the closing one.
        if (close && peek() == close) {
            ++m_at;
            return out;
        }
        if (!isStringStart(peek()))
            fail(m_at, "expected a key, found " + shown(peek()));
        auto key = make<String>(string());
        skipSpace();
        Ref<Object> v;
        // The ';' is left in place here, so both forms of an entry pass through the same check and
        // step below.
        if (peek() == ';') {
            // "key"; is short for "key" = "key";
            v = m_factory.string(key->units());
        } else if (peek() == '=') {
            ++m_at;
            skipSpace();
            v = value(depth + 1);
            skipSpace();
        } else {
            fail(m_at, atEnd() ? "unexpected end of text after the key \"" + key->utf8() + "\""
                               : "expected '=' or ';' after the key \"" + key->utf8() + "\", found " + shown(peek()));
        }
        // At the end of the text peek() gives NUL, which fails this test too; atEnd() then selects
        // the message.
        if (peek() != ';')
            fail(m_at, atEnd() ? "missing ';' at the end of text after the value of \"" + key->utf8() + "\""
                               : "expected ';' after the value of \"" + key->utf8() + "\", found " + shown(peek()));
        ++m_at;
        out.emplace_back(std::move(key), std::move(v));
    }
}

Ref<Object> TextPropertyListReader::dictionary(int depth)
{
    size_t start = m_at++;
    return m_factory.dictionary(entries(u'}', start, depth));
}

Ref<Object> TextPropertyListReader::value(int depth)
{
    // Bounds the recursion, so deeply nested input ends in an error instead of exhausting the
    // stack. The top value has depth 0, and depth 512 is still accepted.
    if (depth > MaxDepth)
        fail(m_at, "nesting deeper than 512 levels");
    if (atEnd())
        fail(m_at, "unexpected end of text where a value belongs");
    char16_t c = peek();
    switch (c) {
    case '{': return dictionary(depth);
    case '(': return array(depth);
    case '<': return data();
    default:
        if (isStringStart(c))
            return m_factory.string(string());
        fail(m_at, "unexpected " + shown(c) + " where a value belongs");
    }
}

Ref<Object> TextPropertyListReader::report(const ParseError& e, PropertyListError* error) const
{
    if (error)
        error->message = position(e.at) + ": " + e.message;
    return {};
}

Ref<Object> TextPropertyListReader::readPropertyList(PropertyListError* error)
{
    try {
        m_at = 0;
        skipSpace();
        if (atEnd())
            fail(m_at, "no property list in empty text");
        // Remembers that the text opened with a string, which may turn out to be the first key of
        // a strings table.
        bool leaf = isStringStart(peek());
        Ref<Object> top = value(0);
        skipSpace();
        if (atEnd())
            return top;
        if (leaf && (peek() == '=' || peek() == ';')) {
            // For a = b; the first pass read only a and met '='. Parsing starts over from the
            // beginning so that a is read again, this time as a key.
            m_at = 0;
            return m_factory.dictionary(entries(0, 0, 0));
        }
        fail(m_at, "unexpected " + shown(peek()) + " after the property list");
    } catch (const ParseError& e) {
        return report(e, error);
    }
}

Ref<Dictionary> TextPropertyListReader::readStringsTable(PropertyListError* error)
{
    try {
        m_at = 0;
        skipSpace();
        if (peek() == '{') {
            Ref<Object> d = value(0);
            skipSpace();
            if (!atEnd())
                fail(m_at, "unexpected " + shown(peek()) + " after the dictionary");
            // A value that opens with '{' comes from dictionary(), so the cast matches what was
            // made.
            return cast<Dictionary>(d);
        }
        m_at = 0;
        return cast<Dictionary>(m_factory.dictionary(entries(0, 0, 0)));
    } catch (const ParseError& e) {
        // The Ref that report() returns has the wrong type for this method; it is called for the
        // message alone.
        report(e, error);
        return {};
    }
}

bool TextPropertyListReader::decode(const Data& data, std::u16string& out, PropertyListError* error)
{
    const uint8_t* p = data.bytes();
    size_t n = data.length();
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        if (n % 2) {
            // Offset n - 1 is that of the last byte, the one without a partner.
            if (error)
                error->message = "offset " + std::to_string(n - 1) + ": UTF-16 text of an odd number of bytes";
            return false;
        }
        bool big = p[0] == 0xFE;
        // The mark takes one unit: 6 bytes give 6 / 2 - 1 = 2 units, and the mark alone gives an
        // empty text. Byte pair i lands at index i / 2 - 1, so the pair at 2 goes to 0.
        out.resize(n / 2 - 1);
        for (size_t i = 2; i < n; i += 2)
            out[i / 2 - 1] = big ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]);
        return true;
    }
    std::string_view text = data.stringView();
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (!decodeUTF8(text, out)) {
        if (error)
            error->message = "line 1, column 1: the text is neither UTF-8 nor UTF-16 with a byte-order mark";
        return false;
    }
    return true;
}

} // namespace platform
