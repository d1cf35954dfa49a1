/*
 * Gives scripts access to named pasteboards. Reads and writes first open the pasteboard through
 * fr_getpboard, and typed reads then go through fr_pboard_listing, which insists that the type is
 * among those listed. Arrays and dictionaries share one property-list path in both directions. The
 * int results are 0 whether or not anything was stored; only fr_pboard_store_property_list reports
 * a value that cannot be converted, by throwing.
 */
#include "bridges/common/FRPasteboardOperations.h"

#include "platform/core/Exception.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/plist/PropertyList.h"

#include <stdexcept>

namespace bridges {

using platform::Pasteboard;

Ref<Pasteboard> fr_getpboard(const Ref<String>& name)
{
    // A null name is answered quietly, without a message on stderr.
    if (!name)
        return {};
    try {
        return Pasteboard::pasteboardWithName(*name);
    } catch (const platform::Exception& e) {
        // A store that cannot be used (another user's runtime directory) is
        // the one failure a script could not otherwise see.
        std::fprintf(stderr, "ERROR: pasteboard %s: %s\n", name->utf8().c_str(), e.reason().c_str());
        return {};
    }
}

Ref<Pasteboard> fr_pboard_listing(const Ref<String>& name, const Ref<String>& type)
{
    auto pb = fr_getpboard(name);
    if (!pb || !type)
        return {};
    auto types = pb->types();
    // Returns the opened pasteboard rather than a flag, so the caller reads from the object that
    // was just checked. An unlisted type gives none, the same as a pasteboard that could not be
    // opened.
    return types && types->containsObject(type.get()) ? pb : Ref<Pasteboard>();
}

Ref<Array> fr_pboard_get_types(const Ref<String>& name)
{
    auto pb = fr_getpboard(name);
    auto types = pb ? pb->types() : Ref<Array>();
    // Callers get an array in every case, empty when the pasteboard or its type list is missing.
    return types ? types : Array::empty();
}

int fr_pboard_set_types(const Ref<String>& name, const Ref<Array>& types)
{
    if (auto pb = fr_getpboard(name))
        pb->declareTypes_owner(types ? *types : *Array::empty(), nullptr);
    return 0;
}

Ref<String> fr_pboard_read_string(const Ref<String>& name, const Ref<String>& type)
{
    auto pb = fr_pboard_listing(name, type);
    if (!pb)
        return {};
    // A pasteboard from fr_pboard_listing implies a type that is not null, so it can be
    // dereferenced here.
    return pb->stringForType(*type);
}

Ref<Data> fr_pboard_read_data(const Ref<String>& name, const Ref<String>& type)
{
    auto pb = fr_pboard_listing(name, type);
    if (!pb)
        return {};
    return pb->dataForType(*type);
}

Ref<Object> fr_pboard_read_array(const Ref<String>& name, const Ref<String>& type)
{
    auto pb = fr_pboard_listing(name, type);
    if (!pb)
        return {};
    // The kind of the result is not checked: whatever property list is stored comes back, which is
    // why the dictionary read can share this function.
    return pb->propertyListForType(*type);
}

Ref<Object> fr_pboard_read_dictionary(const Ref<String>& name, const Ref<String>& type)
{
    return fr_pboard_read_array(name, type);
}

int fr_pboard_write_string(const Ref<String>& name, const Ref<String>& type, const Ref<String>& value)
{
    auto pb = fr_getpboard(name);
    if (pb && type && value)
        pb->setString_forType(*value, *type);
    return 0;
}

int fr_pboard_write_data(const Ref<String>& name, const Ref<String>& type, const Ref<Data>& value)
{
    auto pb = fr_getpboard(name);
    if (pb && type && value)
        pb->setData_forType(*value, *type);
    return 0;
}

int fr_pboard_write_array(const Ref<String>& name, const Ref<String>& type, const Ref<Object>& value)
{
    auto pb = fr_getpboard(name);
    // Any outcome of the conversion is ignored here; fr_pboard_store_property_list is the form
    // that reports a refusal.
    if (pb && type && value)
        pb->setPropertyList_forType(*value, *type);
    return 0;
}

int fr_pboard_write_dictionary(const Ref<String>& name, const Ref<String>& type, const Ref<Object>& value)
{
    return fr_pboard_write_array(name, type, value);
}

void fr_pboard_store_property_list(const Ref<String>& name, const Ref<String>& type, const Ref<Object>& value)
{
    if (!value)
        return;
    // The pasteboard keeps property lists in XML form (setPropertyList_forType);
    // made here, the refusal keeps its reason.
    platform::PropertyListError error;
    // Converted before the pasteboard is opened, so an unsuitable value throws even when the name
    // or type is missing.
    auto data = platform::PropertyListSerialization::dataFromPropertyList(*value, platform::PropertyListFormat::XML, &error);
    // Callers have to catch this exception themselves; nothing in this layer does.
    if (!data)
        throw std::invalid_argument("the value cannot be stored as a property list: " + error.message);
    auto pb = fr_getpboard(name);
    // A missing pasteboard or type ends quietly, in contrast to a value that cannot be converted.
    if (pb && type)
        pb->setData_forType(*data, *type);
}

// Gives the index of the first element that is not a string, or -1 when there is none. A string
// followed by a number gives 1; an empty array gives -1.
long fr_pboard_first_bad_type(const Array& types)
{
    for (size_t i = 0; i < types.count(); ++i) {
        if (!platform::as<String>(types.objectAtIndex(i)))
            return long(i);
    }
    return -1;
}

} // namespace bridges
