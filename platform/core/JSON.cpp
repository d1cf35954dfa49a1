/*
 * Parses JSON text into objects by recursive descent and writes objects back as compact JSON. The
 * reader's parse steps share one cursor, m_pos; value looks at the next character and hands over
 * to object, array, string or number, and the first two call value again. An empty Ref means
 * failure and is passed straight up, while the message waits in m_error. The writer is a separate
 * recursion that picks a form by the object's dynamic type and appends to one output string.
 */
#include "platform/core/JSON.h"

#include "platform/core/Array.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Hex.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// Bounds the recursion in value, and with it the stack use. The outermost value has depth 0, so
// 257 nested arrays pass and 258 fail.
constexpr int MaxDepth = 256;

// Holds a view of the text, not a copy, so the text must outlive the reader. One reader parses one
// document, as the cursor and the error are never reset.
class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    Ref<Object> document()
    {
        Ref<Object> v = value(0);
        skipSpace();
        // Trailing space is fine, anything else is an error: for "1 2" the value 1 is read and
        // then dropped.
        if (v && m_pos != m_text.size())
            fail("unexpected text after the value");
        return m_error.empty() ? v : Ref<Object>();
    }
    const std::string& error() const { return m_error; }

private:
    Ref<Object> fail(const std::string& what)
    {
        // Only the first message is kept, with the cursor's offset at that moment. The empty Ref
        // returned lets callers report and leave in one statement.
        if (m_error.empty())
            m_error = what + " at offset " + std::to_string(m_pos);
        return {};
    }
    void skipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }
    bool literal(std::string_view word)
    {
        // Matches a prefix only: "truex" yields true, and the stray x is rejected by the step that
        // reads next.
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    Ref<Object> value(int depth)
    {
        if (depth > MaxDepth)
            return fail("nesting too deep");
        skipSpace();
        if (m_pos >= m_text.size())
            return fail("unexpected end of text");
        char c = m_text[m_pos];
        if (c == '{')
            return object(depth);
        if (c == '[')
            return array(depth);
        if (c == '"')
            return string();
        if (literal("true"))
            return Number::yes();
        if (literal("false"))
            return Number::no();
        if (literal("null"))
            return Null::null();
        if (c == '-' || (c >= '0' && c <= '9'))
            return number();
        return fail("unexpected character");
    }

    Ref<Object> object(int depth)
    {
        ++m_pos;
        auto d = MutableDictionary::dictionary();
        skipSpace();
        // The empty object is handled apart because the loop insists on a key, which also makes a
        // comma right before '}' an error.
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            return d;
        }
        for (;;) {
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                return fail("expected a string key");
            Ref<Object> key = string();
            if (!key)
                return {};
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                return fail("expected ':'");
            ++m_pos;
            // Depth grows by one per container, which is what lets value enforce MaxDepth.
            Ref<Object> v = value(depth + 1);
            if (!v)
                return {};
            d->setObject_forKey(v, key);
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                ++m_pos;
                return d;
            }
            return fail("expected ',' or '}'");
        }
    }

    Ref<Object> array(int depth)
    {
        ++m_pos;
        auto a = MutableArray::array();
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
            return a;
        }
        for (;;) {
            // A value is required after each comma, so "[1,]" fails in value on the ']'.
            Ref<Object> v = value(depth + 1);
            if (!v)
                return {};
            a->addObject(v);
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                ++m_pos;
                return a;
            }
            return fail("expected ',' or ']'");
        }
    }

    // Converts plain text in runs: runStart marks the first byte not yet converted, and flush
    // converts from there to the cursor at each escape and at the closing quote. Called with the
    // cursor on the opening quote, for keys and values alike.
    Ref<Object> string()
    {
        ++m_pos;
        std::u16string out;
        size_t runStart = m_pos;
        auto flush = [&] {
            // An empty run, as between two escapes, needs no conversion.
            if (m_pos > runStart && !utf8ToUTF16(m_text.substr(runStart, m_pos - runStart), out, false))
                return false;
            return true;
        };
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '"') {
                if (!flush())
                    return fail("invalid UTF-8 in string");
                ++m_pos;
                return String::fromUTF16(std::move(out));
            }
            // Without the cast, bytes from 0x80 up, which belong to multi-byte UTF-8 sequences,
            // could be negative and count as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in string");
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            // Must come before the cursor moves, so that the run ends ahead of the backslash.
            if (!flush())
                return fail("invalid UTF-8 in string");
            // A backslash as the last byte leaves the loop and is reported as an unterminated
            // string.
            if (++m_pos >= m_text.size())
                break;
            char e = m_text[m_pos++];
            switch (e) {
            case '"': out.push_back(u'"'); break;
            case '\\': out.push_back(u'\\'); break;
            case '/': out.push_back(u'/'); break;
            case 'b': out.push_back(u'\b'); break;
            case 'f': out.push_back(u'\f'); break;
            case 'n': out.push_back(u'\n'); break;
            case 'r': out.push_back(u'\r'); break;
            case 't': out.push_back(u'\t'); break;
            case 'u': {
                // Checked up front so that the four reads below stay inside the text.
                if (m_pos + 4 > m_text.size())
                    return fail("short \\u escape");
                int v = 0;
                for (int k = 0; k < 4; ++k) {
                    int h = hexDigitValue(m_text[m_pos + size_t(k)]);
                    if (h < 0)
                        return fail("bad \\u escape");
                    // For the digits 00e9, v goes 0, 0, 14, 233.
                    v = v * 16 + h;
                }
                m_pos += 4;
                // Each escape adds one UTF-16 unit; a character beyond U+FFFF comes as two
                // escapes, whose units land side by side as a surrogate pair.
                out.push_back(char16_t(v));
                break;
            }
            default:
                return fail("bad escape");
            }
            // The next run starts past the escape, so the escape's own text is not copied.
            runStart = m_pos;
        }
        return fail("unterminated string");
    }

    Ref<Object> number()
    {
        size_t start = m_pos;
        if (m_text[m_pos] == '-')
            ++m_pos;
        bool real = false;
        // Gathers a span loosely and leaves the finer checks to from_chars. A '-' inside the
        // number counts only once it is known to be real, so "1e-5" is one number while "1-2"
        // stops after the 1.
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c >= '0' && c <= '9') {
                ++m_pos;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || (c == '-' && real)) {
                real = true;
                ++m_pos;
            } else {
                break;
            }
        }
        std::string_view t = m_text.substr(start, m_pos - start);
        // An integer that does not fit int64_t falls through to double: 9223372036854775808
        // becomes a real.
        if (!real) {
            int64_t v;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size())
                return Number::withLongLong(v);
        }
        double d;
        auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        // The pointer test rejects leftovers, as in "1.2.3"; the error code rejects values out of
        // a double's range, such as 1e999.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size())
            return fail("bad number");
        return Number::withDouble(d);
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_error;
};

void writeString(std::string& out, const String& s)
{
    out.push_back('"');
    std::string utf8 = s.utf8();
    // As unsigned char, the bytes of multi-byte UTF-8 sequences are above 0x20 and are copied
    // through unchanged.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
}

void write(std::string& out, const Object* v)
{
    if (!v || isNull(v)) {
        out += "null";
    } else if (auto* s = dynamic_cast<const String*>(v)) {
        writeString(out, *s);
    } else if (auto* n = dynamic_cast<const Number*>(v)) {
        // Booleans come first, as their stringValue would give "1" or "0". NaN and infinity have
        // no JSON form, so they turn into null and do not survive a round trip.
        if (n->isBoolean())
            out += n->boolValue() ? "true" : "false";
        else if (n->isFloatingPoint() && !std::isfinite(n->doubleValue()))
            out += "null";
        else
            out += n->stringValue()->utf8();
    } else if (auto* a = dynamic_cast<const Array*>(v)) {
        out.push_back('[');
        for (size_t i = 0; i < a->count(); ++i) {
            if (i)
                out.push_back(',');
            write(out, a->objectAtIndex(i).get());
        }
        out.push_back(']');
    } else if (auto* d = dynamic_cast<const Dictionary*>(v)) {
        out.push_back('{');
        bool first = true;
        for (auto& [k, val] : d->entries()) {
            if (!first)
                out.push_back(',');
            first = false;
            // JSON keys must be strings, so a key of any type is written as its description.
            writeString(out, *k->description());
            out.push_back(':');
            write(out, val.get());
        }
        out.push_back('}');
    } else {
        // Any other type is written as its description and would read back as a String.
        writeString(out, *v->description());
    }
}

} // namespace

Ref<Object> parseJSON(std::string_view text, std::string* error)
{
    Reader r(text);
    Ref<Object> v = r.document();
    // *error is written on failure only; after a success it keeps its earlier content.
    if (!v && error)
        *error = r.error();
    return v;
}

std::string toJSON(const Object* value)
{
    std::string out;
    write(out, value);
    return out;
}

} // namespace platform
