#pragma once
// XMLPropertyListWriter: the XML form, version 1.0, with the standard
// header, tabs for indentation, dates in UTC and data in base64 lines.

#include "platform/core/Object.h"
#include "platform/plist/PropertyList.h"

#include <string>

namespace platform {

class XMLPropertyListWriter {
public:
    // false, with *error filled, for an object that is no property list.
    bool write(const Object& plist, std::string& out, PropertyListError* error);

    static constexpr int MaxDepth = 512;

private:
    bool writeValue(const Object& object, int depth);
    void indent(int depth) { m_out->append(size_t(depth), '\t'); }
    bool appendEscaped(const class String& text);
    bool fail(std::string message);

    std::string* m_out = nullptr;
    PropertyListError* m_error = nullptr;
};

} // namespace platform
