#pragma once
// The file-backed store of every pasteboard of the user:
//   <runtime directory>/pasteboards/<folder per pasteboard>/
//       lock                 flock'd by every operation on the pasteboard
//       state                name, generation, type list (PasteboardState)
//       v.<generation>.<i>   the value of type i of that generation
// Folders appear whole (prepared as ".new.*", then renamed into place) and go
// whole (renamed to ".dead.*", then emptied). The runtime directory and the
// store are 0700 and the user's; anything else is refused.

#include "platform/pasteboard/FileSystem.h"
#include "platform/pasteboard/PasteboardState.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::pasteboard::PasteboardStore {

// The store of the current runtime directory, created when missing. Raises
// NSPasteboardCommunicationException with the reason when it is refused.
Fd open();

struct Folder {
    std::string name;
    Fd dir;
    Fd lock;
    dev_t device = 0;
    ino_t inode = 0;
};

// The folder of the pasteboard called `name`, created when missing.
Folder openFolder(int storeFd, std::u16string_view name);

// Whether `folder` in the store is still the directory `dir` was opened on.
bool isCurrent(int storeFd, const Folder& folder);

std::optional<PasteboardState> readState(int dirFd);
// Replaces the state file whole; raises on failure.
void writeState(int dirFd, const PasteboardState& state);

// Deletes value files of other generations and the leftovers of writers
// that were killed. Call with the pasteboard's lock held exclusively.
void removeStaleFiles(int dirFd, uint64_t generation);

// Takes the folder out of the store at once, then deletes its files.
void removeFolder(int storeFd, const std::string& folder);

// The names of every pasteboard in the store (and a sweep of leftovers of
// processes that died while creating or removing one).
std::vector<std::u16string> names(int storeFd);

} // namespace platform::pasteboard::PasteboardStore
