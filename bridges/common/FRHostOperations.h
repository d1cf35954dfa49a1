#pragma once
// The script side of the host operations, shared by the Ruby, Perl and
// Python bridges. Each bridge links its own copy (its own connection state).
//
// Finder and panel operations check their arguments and fill in defaults
// first; an operation decided by its checks never contacts the host. The
// others find the host under the registered connection name (fr_proxy) and
// send it one operation. Nothing here raises for an operational failure:
// flags answer 0, panels -2 or none.

#include "platform/core/Array.h"
#include "platform/core/Object.h"
#include "platform/core/String.h"

namespace platform {
class DistantObject;
}

namespace bridges {

using platform::Array;
using platform::Object;
using platform::Ref;
using platform::String;

// The host's application object, or none when no host serves the name.
// Kept for the process once found; looked up again only after the host went
// away.
Ref<platform::DistantObject> fr_proxy();

// The registered connection name: the defaults setting
// "Ferrule:ConnectionName", else "Ferrule".
Ref<String> fr_connection_name();

// Trace hook of the layer: writes nothing anywhere.
template<typename... Args>
inline void LOG(const char*, const Args&...)
{
}

// Finder: flags (0 or 1).
int fr_finder_copy_files(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination);
int fr_finder_move_files(const Ref<Array>& files, const Ref<String>& source, const Ref<String>& destination);
int fr_finder_recycle_files(const Ref<Array>& files, const Ref<String>& directory);
int fr_finder_delete_files(const Ref<Array>& files, const Ref<String>& directory);
int fr_finder_select_file(const Ref<String>& file, const Ref<String>& directory);
int fr_finder_open_file(const Ref<String>& file, const Ref<String>& application);
int fr_finder_open_url(const Ref<String>& url);
int fr_finder_launch_app(const Ref<String>& application);

// Panels. info and alert answer 1, 0, -1, or -2 when no host answers.
int fr_panel_info(const Ref<String>& title, const Ref<String>& message, const Ref<String>& defaultButton, const Ref<String>& alternateButton,
    const Ref<String>& otherButton);
int fr_panel_alert(const Ref<String>& title, const Ref<String>& message, const Ref<String>& defaultButton, const Ref<String>& alternateButton,
    const Ref<String>& otherButton);
Ref<Object> fr_panel_prompt(const Ref<String>& title);
Ref<Object> fr_panel_dir_open(const Ref<String>& directory, bool multiple);
Ref<Object> fr_panel_file_open(const Ref<String>& directory, const Ref<Array>& fileTypes, bool multiple);
Ref<Object> fr_panel_file_save(const Ref<String>& directory, const Ref<String>& fileName);
Ref<Object> fr_panel_select(const Ref<String>& title, const Ref<Array>& items);
Ref<Object> fr_panel_select_indices(const Ref<String>& title, const Ref<Array>& items);

} // namespace bridges
