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

} // namespace bridges
