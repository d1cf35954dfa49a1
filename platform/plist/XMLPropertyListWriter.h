#pragma once
// XMLPropertyListWriter: the XML form, version 1.0, with the standard
// header, tabs for indentation, dates in UTC and data in base64 lines.

#include "platform/core/Object.h"
#include "platform/plist/PropertyList.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace platform {

class XMLPropertyListWriter {
public:
    // false, with *error filled, for an object that is no property list.
    bool write(const Object& plist, std::string& out, PropertyListError* error);

    static constexpr int MaxDepth = 512;

private:
    bool writeValue(const Object& object, int depth);
    // Elements the XML will hold, each shared container counted as often as
    // it appears; false for a cycle or nesting past MaxDepth.
    bool measure(const Object& object, int depth, uint64_t& expanded);
    void indent(int depth) { m_out->append(size_t(depth), '\t'); }
    bool appendEscaped(const class String& text);
    bool fail(std::string message);
    bool failedInside(std::string step);

    std::unordered_map<const Object*, uint64_t> m_sizes; // of containers
    uint64_t m_distinct = 0;
    std::string m_where; // of a failure, built as the writer unwinds
    std::string* m_out = nullptr;
    PropertyListError* m_error = nullptr;
};

} // namespace platform
