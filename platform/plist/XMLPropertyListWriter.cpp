/*
 * Turns a tree of property-list objects into XML text in two passes. The first walks the tree
 * without writing, to bound its depth and count the elements it would spell out; a tree refused
 * there leaves the caller's string untouched. The second appends the header, then recurses through
 * arrays and dictionaries, indenting by depth. A failure in either pass stores a message and
 * returns false up the call chain; in the second pass the enclosing containers add their place on
 * the way, and text already appended stays in the output.
 */
#include "platform/plist/XMLPropertyListWriter.h"

#include "platform/core/Array.h"
#include "platform/core/Class.h"
#include "platform/core/Data.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"
#include "platform/plist/Base64.h"
#include "platform/plist/ISO8601.h"
#include "platform/plist/PropertyListValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {

static constexpr std::string_view Header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                           "<plist version=\"1.0\">\n";

bool XMLPropertyListWriter::write(const Object& plist, std::string& out, PropertyListError* error)
{
    m_out = &out;
    m_error = error;
    // XML cannot share: a list read from a binary file with shared
    // containers could spell out far more than it holds.
    uint64_t expanded = 0;
    if (!measure(plist, 0, expanded))
        return false;
    // Refused only when both bounds are passed: 16 times the distinct count, and 2^24 = 16,777,216
    // elements. With 1,000 distinct objects the second bound decides; with 2,000,000 the first
    // does, at 32,000,000. Keys count in expanded but not in m_distinct, so an unshared dictionary
    // of n leaves has 2n + 1 against n + 1, far below 16 times.
    if (expanded > m_distinct && expanded > std::max<uint64_t>(16 * m_distinct, 1u << 24))
        return fail("shared containers would spell out " + std::to_string(expanded) + " elements in XML");
    out.append(Header);
    m_where.clear();
    if (!writeValue(plist, 0)) {
        if (m_error && !m_where.empty())
            m_error->message += " (at " + m_where + ")";
        return false;
    }
    out.append("</plist>\n");
    return true;
}

// A failure inside a container: its place, "[2][\"key\"]", is built
// outward as the writer unwinds, and kept short.
bool XMLPropertyListWriter::failedInside(std::string step)
{
    // Steps go in at the front because the innermost container returns first: "[2]", then
    // "["key"]", gives "["key"][2]", read from the root inwards. Once 160 bytes are reached, the
    // remaining outer steps become a single "...".
    if (m_where.size() < 160)
        m_where.insert(0, step);
    else if (!m_where.starts_with("..."))
        m_where.insert(0, "...");
    return false;
}

static std::string keyStep(const String& key)
{
    return "[\"" + abbreviatedUTF8(key.utf8()) + "\"]";
}

bool XMLPropertyListWriter::measure(const Object& object, int depth, uint64_t& expanded)
{
    // Total and child are each at most 2^62, so total + child + 1 cannot wrap around 64 bits.
    constexpr uint64_t Saturated = uint64_t(1) << 62;
    const std::vector<Ref<Object>>* items = nullptr;
    const std::vector<Dictionary::Entry>* entries = nullptr;
    if (auto* a = dynamic_cast<const Array*>(&object))
        items = &a->items();
    else if (auto* d = dynamic_cast<const Dictionary*>(&object))
        entries = &d->entries();
    if (!items && !entries) {
        expanded = 1;
        ++m_distinct;
        return true;
    }
    if (depth > MaxDepth)
        return fail("the property list nests deeper than 512 levels (or contains itself)");
    // A shared container is walked once and its size reused; a list holding the same child twice
    // at each of n levels would otherwise take about 2^n visits. The entry is added only after the
    // children are done, so a container inside itself is not found here and recurses until the
    // depth test stops it.
    if (auto it = m_sizes.find(&object); it != m_sizes.end()) {
        expanded = it->second;
        return true;
    }
    ++m_distinct;
    // If a is [1], then [a, a] gives 2 for a and 1 + 2 + 2 = 5 for the outer array, while
    // m_distinct reaches 3.
    uint64_t total = 1, child = 0;
    if (items) {
        for (auto& item : *items) {
            if (!measure(*item, depth + 1, child))
                return false;
            total = std::min(Saturated, total + child);
        }
    } else {
        for (auto& [key, value] : *entries) {
            if (!measure(*value, depth + 1, child))
                return false;
            // The extra 1 is the key element: a dictionary with one string counts 3.
            total = std::min(Saturated, total + child + 1);
        }
    }
    m_sizes.emplace(&object, total);
    expanded = total;
    return true;
}

bool XMLPropertyListWriter::fail(std::string message)
{
    if (m_error)
        m_error->message = std::move(message);
    return false;
}

// XML 1.0 cannot carry most control characters; a carriage return would be
// turned into a line feed by any reader, so it goes as a reference. So do
// the other C0 controls, NUL included, which our reader takes back exactly.
bool XMLPropertyListWriter::appendEscaped(const String& text)
{
    std::string& out = *m_out;
    std::u16string_view u = text.view();
    out.reserve(out.size() + u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c < 0x80) {
            switch (c) {
            case '<': out.append("&lt;"); continue;
            case '>': out.append("&gt;"); continue;
            case '&': out.append("&amp;"); continue;
            case '\r': out.append("&#13;"); continue;
            case '\t':
            case '\n': out.push_back(char(c)); continue;
            default:
                if (c < 0x20) {
                    // FIXME: XML 1.0 has no form for C0 controls; we write a
                    // character reference that our reader accepts (NUL as
                    // well) but strict XML readers refuse.
                    char buf[8];
                    auto r = std::to_chars(buf, buf + sizeof buf, unsigned(c), 16);
                    out.append("&#x").append(buf, r.ptr).push_back(';');
                    continue;
                }
                out.push_back(char(c));
                continue;
            }
        }
        // The bounds test comes first, so u[i + 1] is not read past the end; a high surrogate in
        // last place falls to the failure below. U+1F600 arrives as D83D DE00: 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, and ++i skips the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return fail("a string holds a lone UTF-16 surrogate, which XML cannot carry");
        }
        // ASCII has already left through continue, so two to four bytes are needed. The branches
        // write all but the last byte, which has the same form for each length: U+00FC gives C3
        // here and BC below.
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    return true;
}

static void appendReal(double v, std::string& out)
{
    if (std::isnan(v)) {
        out.append("nan");
        return;
    }
    if (std::isinf(v)) {
        out.append(v > 0 ? "inf" : "-inf");
        return;
    }
    char buf[32];
    // With no precision given, to_chars picks the shortest text that reads back the same, whatever
    // the locale; the longest takes 24 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

bool XMLPropertyListWriter::writeValue(const Object& object, int depth)
{
    // Needed although measure has run: it does not test the depth of leaves, and it takes a
    // container seen before from m_sizes without descending, so the same contents can lie deeper
    // here than where they were measured.
    if (depth > MaxDepth)
        return fail("the property list nests deeper than 512 levels (or contains itself)");
    std::string& out = *m_out;
    PropertyListValue v = PropertyListValue::of(object);
    indent(depth);
    char buf[32];
    switch (v.kind) {
    case PropertyListValue::String:
        out.append("<string>");
        if (!appendEscaped(static_cast<const String&>(object)))
            return false;
        out.append("</string>\n");
        return true;
    case PropertyListValue::Boolean:
        out.append(v.boolean ? "<true/>\n" : "<false/>\n");
        return true;
    case PropertyListValue::Integer: {
        auto r = std::to_chars(buf, buf + sizeof buf, v.integer);
        out.append("<integer>").append(buf, r.ptr).append("</integer>\n");
        return true;
    }
    case PropertyListValue::Unsigned: {
        auto r = std::to_chars(buf, buf + sizeof buf, v.unsignedInteger);
        out.append("<integer>").append(buf, r.ptr).append("</integer>\n");
        return true;
    }
    case PropertyListValue::BigInteger:
        out.append("<integer>").append(static_cast<const DecimalNumber&>(object).utf8Value()).append("</integer>\n");
        return true;
    case PropertyListValue::Float:
    case PropertyListValue::Double:
        // The shortest text that reads back as the same double (a float's
        // value included, so it round-trips exactly).
        out.append("<real>");
        appendReal(v.real, out);
        out.append("</real>\n");
        return true;
    case PropertyListValue::Date:
        out.append("<date>");
        // Tested before format, so that NaN gets its own message and yearOf is not asked for its
        // year.
        if (std::isnan(v.real))
            return fail("a date is not-a-number seconds from the reference date");
        if (!iso8601::format(v.real, out))
            return fail("a date in the year " + std::to_string(iso8601::yearOf(v.real)) + " (UTC) is outside the years "
                + std::to_string(iso8601::MinYear) + " to " + std::to_string(iso8601::MaxYear) + " that the XML form holds");
        out.append("</date>\n");
        return true;
    case PropertyListValue::Data: {
        auto& data = static_cast<const Data&>(object);
        if (data.length() == 0) {
            out.append("<data>\n");
        } else {
            out.append("<data>\n");
            std::string pad(size_t(depth), '\t');
            base64::encode(data.bytes(), data.length(), out, 68, pad);
        }
        indent(depth);
        out.append("</data>\n");
        return true;
    }
    case PropertyListValue::Array: {
        auto& array = static_cast<const Array&>(object);
        if (array.isEmpty()) {
            out.append("<array/>\n");
            return true;
        }
        out.append("<array>\n");
        size_t index = 0;
        for (auto& item : array) {
            if (!writeValue(*item, depth + 1))
                return failedInside("[" + std::to_string(index) + "]");
            ++index;
        }
        indent(depth);
        out.append("</array>\n");
        return true;
    }
    case PropertyListValue::Dictionary: {
        auto& dict = static_cast<const Dictionary&>(object);
        if (dict.isEmpty()) {
            out.append("<dict/>\n");
            return true;
        }
        out.append("<dict>\n");
        for (auto& [key, value] : dict) {
            auto* k = dynamic_cast<const String*>(key.get());
            // There is no text to name such a key by, so the reported place ends at the dictionary
            // that holds it.
            if (!k)
                return fail("a dictionary key is of class " + key->objectClass().name() + ", not a string");
            indent(depth + 1);
            out.append("<key>");
            if (!appendEscaped(*k))
                return failedInside(keyStep(*k));
            out.append("</key>\n");
            if (!writeValue(*value, depth + 1))
                return failedInside(keyStep(*k));
        }
        indent(depth);
        out.append("</dict>\n");
        return true;
    }
    case PropertyListValue::Invalid:
        break;
    }
    return fail("an object of class " + object.objectClass().name() + " is not a property-list value");
}

} // namespace platform
