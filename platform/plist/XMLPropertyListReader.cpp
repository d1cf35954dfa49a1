/*
 * Reads an XML property list by letting pugixml build a node tree and then walking it into
 * objects. read() copies the bytes, parses them, finds the one top value and passes it to
 * XMLWalker::value(), which picks a method by element name; array() and dictionary() come back to
 * value() for their children. Leaf methods get their characters from text(), whose result may live
 * in a buffer that the next call refills. Errors inside the walk are thrown as ParseError with a
 * byte offset, and read() turns them into a message with line and column.
 */
#include "platform/plist/XMLPropertyListReader.h"

#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Number.h"
#include "platform/plist/Base64.h"
#include "platform/plist/ISO8601.h"
#include "platform/plist/PropertyListFactory.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform {

namespace {

struct ParseError {
    ptrdiff_t offset;
    std::string message;
};

// Where a node starts: an element's offset names its tag, so step back
// over the '<'.
ptrdiff_t offsetOf(pugi::xml_node node)
{
    ptrdiff_t at = node.offset_debug();
    return node.type() == pugi::node_element && at > 0 ? at - 1 : at;
}

// Serves a single walk: m_keys holds views into the parsed document, so a walker must not outlive
// the document or its buffer.
class XMLWalker {
public:
    explicit XMLWalker(PropertyListMutability mutability)
        : m_factory(mutability)
    {
    }

    Ref<Object> value(pugi::xml_node node, int depth);

private:
    [[noreturn]] static void fail(pugi::xml_node node, std::string message) { throw ParseError { offsetOf(node), std::move(message) }; }
    std::string_view text(pugi::xml_node node, bool* stable = nullptr);
    void appendDecoded(pugi::xml_node node, std::string_view text);
    Ref<Object> string(pugi::xml_node node);
    Ref<String> key(pugi::xml_node node);
    Ref<Object> integer(pugi::xml_node node);
    Ref<Object> real(pugi::xml_node node);
    Ref<Object> date(pugi::xml_node node);
    Ref<Object> data(pugi::xml_node node);
    Ref<Object> array(pugi::xml_node node, int depth);
    Ref<Object> dictionary(pugi::xml_node node, int depth);

    // Makes strings, data, arrays and dictionaries; keys, numbers and dates have no mutable form
    // here and are made directly.
    PropertyListFactory m_factory;
    std::string m_joined; // text of an element split by CDATA sections
    // Keys repeat across the dictionaries of a list: one string for each.
    std::unordered_map<std::string_view, Ref<String>> m_keys;
};

bool isNamed(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

std::string_view trimmed(std::string_view s)
{
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && ws(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ws(s.back()))
        s.remove_suffix(1);
    return s;
}

// An element's text: its embedded value plus any text and CDATA children,
// with the references in text decoded (CDATA is as it is). The view stays
// valid until the next call; *stable tells whether it points into the
// document, which outlives the walk.
std::string_view XMLWalker::text(pugi::xml_node node, bool* stable)
{
    // With parse_embed_pcdata the first run of text is stored in the element itself, and later
    // runs become children. For a<![CDATA[<]]>b the value is a, followed by a CDATA child and a
    // text child, which join to a<b.
    std::string_view embedded = node.value();
    pugi::xml_node child = node.first_child();
    bool plain = !child && embedded.find('&') == std::string_view::npos;
    if (stable)
        *stable = plain;
    if (plain)
        return embedded;
    // From here on, a view returned by an earlier call that pointed into m_joined is no longer
    // valid.
    m_joined.clear();
    appendDecoded(node, embedded);
    for (; child; child = child.next_sibling()) {
        auto type = child.type();
        if (type == pugi::node_pcdata)
            appendDecoded(child, child.value());
        else if (type == pugi::node_cdata)
            m_joined.append(child.value());
        else if (type == pugi::node_element)
            fail(child, std::string("<") + node.name() + "> holds an element <" + child.name() + ">");
    }
    return m_joined;
}

// The references of text, decoded here rather than by the XML parser, whose
// values end at a NUL: &#0; (as we write a NUL) must not cut a string short.
// Anything after '&' that is no reference stays as it is, as the parser
// would leave it.
void XMLWalker::appendDecoded(pugi::xml_node node, std::string_view t)
{
    // i is the first character not yet copied. In a&lt;b the '&' is at 1, so i becomes 2, the name
    // lt ends at semi = 2, and i += 3 moves on to the b at 5.
    size_t i = 0;
    for (size_t amp; (amp = t.find('&', i)) != std::string_view::npos;) {
        m_joined.append(t.substr(i, amp - i));
        i = amp + 1;
        // Looks at no more than 12 characters for the ';', so a stray '&' in a long text does not
        // cause a search to its end. The longest plain form, #x10FFFF; takes 9.
        std::string_view rest = t.substr(i, 12);
        size_t semi = rest.find(';');
        // An empty name is turned away here as well, which lets the code below read name[0].
        if (semi == std::string_view::npos || semi == 0) {
            m_joined.push_back('&');
            continue;
        }
        std::string_view name = rest.substr(0, semi);
        static constexpr std::pair<std::string_view, char> entities[] = {
            { "lt", '<' }, { "gt", '>' }, { "amp", '&' }, { "quot", '"' }, { "apos", '\'' } };
        bool known = false;
        for (auto [entity, c] : entities) {
            if (name == entity) {
                m_joined.push_back(c);
                known = true;
            }
        }
        if (!known && name[0] == '#' && name.size() > 1) {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t code = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // The digits must fill the whole name: &#12a; and &#x; are not references and stay as
            // text.
            if (!digits.empty() && r.ptr == digits.data() + digits.size()) {
                // A well-formed reference to an impossible character is an error, not text. For
                // &#9999999999; the number overflows 32 bits, yet from_chars still consumes the
                // digits, so it gets this far and is caught by r.ec. Surrogates are refused
                // because UTF-8 cannot encode them.
                if (r.ec != std::errc() || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    fail(node, "&" + std::string(name) + "; is no Unicode character");
                appendUTF8(code, m_joined);
                known = true;
            }
        }
        if (!known) {
            // Only the '&' is written and i stays just behind it, so the characters of the name
            // follow as ordinary text in the next round.
            m_joined.push_back('&');
            continue;
        }
        i += semi + 1;
    }
    m_joined.append(t.substr(i));
}

Ref<Object> XMLWalker::string(pugi::xml_node node)
{
    std::u16string units;
    // The text is not trimmed, unlike that of numbers and dates: white space in a string is
    // content.
    if (!decodeUTF8(text(node), units))
        fail(node, "<string> is not valid UTF-8");
    return m_factory.string(std::move(units));
}

Ref<String> XMLWalker::key(pugi::xml_node node)
{
    bool stable = false;
    std::string_view t = text(node, &stable);
    // Only a view into the document may serve as a map key; one into m_joined would change under
    // the map at the next text() call. Longer keys are not looked up at all.
    if (stable && t.size() <= 64) {
        auto it = m_keys.find(t);
        if (it != m_keys.end())
            return it->second;
    }
    std::u16string units;
    if (!decodeUTF8(t, units))
        fail(node, "<key> is not valid UTF-8");
    auto k = make<String>(std::move(units));
    // At 65536 keys the map stops growing but is still searched, which bounds its memory for lists
    // with a great many different keys.
    if (stable && t.size() <= 64 && m_keys.size() < 65536)
        m_keys.emplace(t, k);
    return k;
}

Ref<Object> XMLWalker::integer(pugi::xml_node node)
{
    std::string_view t = trimmed(text(node));
    bool negative = false;
    // The sign is cut off by hand because from_chars accepts none for an unsigned type. A second
    // sign therefore fails as not a number.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // Needs a digit after the prefix: a bare 0x stays decimal, stops at the x and is refused
    // below.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond 64 bits: an integer decimal, as we write one.
        if (base == 10) {
            if (auto n = DecimalNumber::integerWithString(negative ? "-" + std::string(t) : std::string(t)))
                return n;
            // Separates the two reasons for failing: a run of pure digits was too long for a
            // decimal, anything else gets the general message.
            if (t.find_first_not_of("0123456789") == std::string_view::npos)
                fail(node, "<integer> " + std::string(t.substr(0, 60)) + (t.size() > 60 ? "..." : "")
                        + " has more digits than a number holds (38)");
        }
        fail(node, "<integer> " + std::string(t.substr(0, 60)) + " is beyond 64 bits");
    }
    // The pointer test refuses trailing characters such as the x in 12x. The message calls text()
    // again to quote the untrimmed original, which may refill the buffer behind t, so t must not
    // be used after that.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        fail(node, "<integer> holds \"" + std::string(text(node)) + "\", not a whole number");
    if (!negative)
        return magnitude > uint64_t(INT64_MAX) ? Number::withUnsignedLongLong(magnitude) : Number::withLongLong(int64_t(magnitude));
    // The lowest 64-bit value has magnitude 2^63, one more than INT64_MAX. Subtracting in unsigned
    // arithmetic wraps without overflow: 0 - 5 is 2^64 - 5, which converts to -5.
    if (magnitude <= uint64_t(INT64_MAX) + 1)
        return Number::withLongLong(int64_t(0 - magnitude));
    // Left here are negative magnitudes from 2^63 + 1 to 2^64 - 1. Written in decimal they can
    // become a DecimalNumber; in hexadecimal they fail.
    if (base == 10) {
        if (auto n = DecimalNumber::integerWithString("-" + std::string(t))) // 20 digits fit
            return n;
    }
    fail(node, "<integer> -" + std::string(t) + " is below the 64-bit range");
}

Ref<Object> XMLWalker::real(pugi::xml_node node)
{
    std::string_view t = trimmed(text(node));
    // from_chars reads a leading '-' but not a '+'.
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ptr != t.data() + t.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        fail(node, "<real> holds \"" + std::string(text(node)) + "\", not a number");
    // Out of range is not an error for a real: strtod supplies the nearest thing it has, such as
    // infinity for 1e999. It needs a terminated string, hence the copy of t.
    if (r.ec == std::errc::result_out_of_range) // from_chars leaves v alone
        v = std::strtod(std::string(t).c_str(), nullptr);
    return Number::withDouble(v);
}

Ref<Object> XMLWalker::date(pugi::xml_node node)
{
    auto v = iso8601::parse(trimmed(text(node)));
    if (!v)
        fail(node, "<date> holds \"" + std::string(text(node)) + "\", not a date of the form 2001-01-01T00:00:00Z");
    return Date::withTimeIntervalSinceReferenceDate(*v);
}

Ref<Object> XMLWalker::data(pugi::xml_node node)
{
    uint8_t* bytes = nullptr;
    size_t length = 0, bad = 0;
    std::string_view t = text(node);
    // bad counts characters within the element's text, while the line and column in the message
    // are those of the element.
    if (!base64::decode(t, &bytes, &length, &bad))
        fail(node, "<data> is not base64 (at character " + std::to_string(bad) + ")");
    // The factory takes over the malloc'd buffer, so it must not be freed here.
    return m_factory.dataAdopting(bytes, length);
}

Ref<Object> XMLWalker::array(pugi::xml_node node, int depth)
{
    // Counts the elements first so that the vector is allocated once; the comparison adds 0 or 1.
    size_t n = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        n += c.type() == pugi::node_element;
    std::vector<Ref<Object>> items;
    items.reserve(n);
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            items.push_back(value(c, depth + 1));
    return m_factory.array(std::move(items));
}

Ref<Object> XMLWalker::dictionary(pugi::xml_node node, int depth)
{
    size_t n = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        n += c.type() == pugi::node_element;
    std::vector<Dictionary::Entry> entries;
    // Keys and values alternate, so there are half as many entries as elements.
    entries.reserve(n / 2);
    pugi::xml_node c = node.first_child();
    auto nextElement = [](pugi::xml_node c) {
        while (c && c.type() != pugi::node_element)
            c = c.next_sibling();
        return c;
    };
    // Each round handles a key and its value. It ends with c on the value, so the step to the next
    // sibling arrives at the following key.
    for (c = nextElement(c); c; c = nextElement(c.next_sibling())) {
        if (!isNamed(c, "key"))
            fail(c, std::string("<dict> holds <") + c.name() + "> where a <key> belongs");
        Ref<String> k = key(c);
        pugi::xml_node v = nextElement(c.next_sibling());
        if (!v)
            fail(c, "<key> " + k->utf8() + " has no value");
        // Tested before value() is called, which would report the same mistake less precisely as a
        // key outside a dictionary.
        if (isNamed(v, "key"))
            fail(v, "<key> " + k->utf8() + " is followed by another <key> instead of a value");
        // Entries keep document order, repeated keys included; the factory lets the later one win.
        entries.emplace_back(std::move(k), value(v, depth + 1));
        c = v;
    }
    return m_factory.dictionary(std::move(entries));
}

Ref<Object> XMLWalker::value(pugi::xml_node node, int depth)
{
    // Stops the recursion before deep nesting can use up the stack; the top value has depth 0.
    if (depth > XMLPropertyListReader::MaxDepth)
        fail(node, "nesting deeper than 512 levels");
    const char* name = node.name();
    // The first letter narrows the choice to a few comparisons. A name that matches none of them
    // leaves the switch and reaches the failure at the end.
    switch (name[0]) {
    case 'a':
        if (!std::strcmp(name, "array"))
            return array(node, depth);
        break;
    case 'd':
        if (!std::strcmp(name, "dict"))
            return dictionary(node, depth);
        if (!std::strcmp(name, "data"))
            return data(node);
        if (!std::strcmp(name, "date"))
            return date(node);
        break;
    case 'f':
        if (!std::strcmp(name, "false"))
            return Number::no();
        break;
    case 'i':
        if (!std::strcmp(name, "integer"))
            return integer(node);
        break;
    case 'r':
        if (!std::strcmp(name, "real"))
            return real(node);
        break;
    case 's':
        if (!std::strcmp(name, "string"))
            return string(node);
        break;
    case 't':
        if (!std::strcmp(name, "true"))
            return Number::yes();
        break;
    case 'k':
        if (!std::strcmp(name, "key"))
            fail(node, "<key> outside a <dict>");
        break;
    }
    fail(node, std::string("<") + name + "> is not a property-list element");
}

std::string position(const Data& data, ptrdiff_t offset)
{
    // An offset outside the data cannot be turned into a place, so the message says so instead of
    // reading out of bounds.
    if (offset < 0 || size_t(offset) > data.length())
        return "line ?, column ?: ";
    std::string_view s = data.stringView().substr(0, size_t(offset));
    size_t line = 1 + size_t(std::count(s.begin(), s.end(), '\n'));
    size_t lastNewline = s.rfind('\n');
    // For the d in ab\ncd the offset is 4 and the last newline is at 2, so the column is 4 - 2 =
    // 2. On the first line there is no newline to subtract, and counting from 1 adds one.
    size_t column = lastNewline == std::string_view::npos ? s.size() + 1 : s.size() - lastNewline;
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

} // namespace

Ref<Object> XMLPropertyListReader::read(const Data& data, PropertyListMutability mutability, PropertyListError* error)
{
    // Positions are counted in the caller's data, because parsing in place changes the copy.
    auto report = [&](ptrdiff_t offset, const std::string& message) {
        if (error)
            error->message = position(data, offset) + message;
        return Ref<Object>();
    };
    // pugixml parses in place: it needs its own writable copy of the bytes.
    std::unique_ptr<char[]> buffer(new char[data.length() + 1]);
    // Empty data may have no bytes pointer, and memcpy must not be given a null one even for
    // length 0.
    if (data.length())
        std::memcpy(buffer.get(), data.bytes(), data.length());
    buffer[data.length()] = 0;
    // Declared after buffer and so destroyed before it: the nodes point into that memory, which
    // pugixml does not take over.
    pugi::xml_document doc;
    // No parse_escapes: the walker decodes references itself (appendDecoded).
    unsigned options = pugi::parse_cdata | pugi::parse_eol | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
    // parse_ws_pcdata_single keeps text of nothing but white space when it is an element's only
    // content, so a string of one space survives while the indentation between elements is
    // dropped.
    pugi::xml_parse_result result = doc.load_buffer_inplace(buffer.get(), data.length(), options, pugi::encoding_auto);
    if (!result)
        return report(result.offset, std::string("XML: ") + result.description());

    pugi::xml_node root;
    // Goes on after the first element so that a second one is reported rather than ignored.
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (root)
            return report(offsetOf(c), std::string("a second top-level element <") + c.name() + ">");
        root = c;
    }
    if (!root)
        return report(0, "no property-list element");
    try {
        XMLWalker walker(mutability);
        // The <plist> wrapper is optional: a document whose root is, say, <dict> is read as that
        // value.
        if (std::strcmp(root.name(), "plist") != 0)
            return walker.value(root, 0);
        pugi::xml_node top;
        for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            if (top)
                return report(offsetOf(c), std::string("<plist> holds a second value <") + c.name() + ">");
            top = c;
        }
        if (!top)
            return report(offsetOf(root), "<plist> holds no value");
        return walker.value(top, 0);
    } catch (const ParseError& e) {
        // The walk throws from any depth; this is where the offset meets the original data again
        // and becomes a position.
        return report(e.offset, e.message);
    }
}

} // namespace platform
