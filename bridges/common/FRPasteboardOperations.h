#pragma once
// The script side of pasteboard access: reads and writes of a named
// pasteboard done directly in the script's process; the host is not
// involved. The pasteboard is looked up by name on every call and the name is
// passed on unchanged.

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/String.h"

namespace platform {
class Pasteboard;
}

namespace bridges {

using platform::Array;
using platform::Data;
using platform::Object;
using platform::Ref;
using platform::String;

// none when the name is none or the pasteboard store cannot be used.
Ref<platform::Pasteboard> fr_getpboard(const Ref<String>& name);
Ref<Array> fr_pboard_get_types(const Ref<String>& name);
int fr_pboard_set_types(const Ref<String>& name, const Ref<Array>& types);

// The read rule: the pasteboard of that name when it lists the type, else
// none (and the pasteboard is not asked for the value).
Ref<platform::Pasteboard> fr_pboard_listing(const Ref<String>& name, const Ref<String>& type);

// Reads answer none unless the type is in the pasteboard's current list.
Ref<String> fr_pboard_read_string(const Ref<String>& name, const Ref<String>& type);
Ref<Data> fr_pboard_read_data(const Ref<String>& name, const Ref<String>& type);
Ref<Object> fr_pboard_read_array(const Ref<String>& name, const Ref<String>& type);
Ref<Object> fr_pboard_read_dictionary(const Ref<String>& name, const Ref<String>& type);

// Writes do not declare the type and always answer 0.
int fr_pboard_write_string(const Ref<String>& name, const Ref<String>& type, const Ref<String>& value);
int fr_pboard_write_data(const Ref<String>& name, const Ref<String>& type, const Ref<Data>& value);
int fr_pboard_write_array(const Ref<String>& name, const Ref<String>& type, const Ref<Object>& value);
int fr_pboard_write_dictionary(const Ref<String>& name, const Ref<String>& type, const Ref<Object>& value);

// fr_pboard_write_array for a script that is told when its value cannot be
// kept: a value that the pasteboard's form of property lists cannot hold (a
// date outside the years 1 to 9999, the null object, a key that is no
// string) throws std::invalid_argument saying what and where, and nothing is
// written. A refusal of the pasteboard itself (a type not declared) is not
// reported, as for every write. A none value writes nothing.
void fr_pboard_store_property_list(const Ref<String>& name, const Ref<String>& type, const Ref<Object>& value);

// The index of the first element of a type list that is not a string (a
// declaration would refuse it), or -1.
long fr_pboard_first_bad_type(const Array& types);

} // namespace bridges
