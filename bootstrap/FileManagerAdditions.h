#pragma once
// QuoinObj file-manager operations: unique files, directory tests and
// paths, listings by extension, newest modification, emptying and deleting
// directories, and reading text files. Each takes the file manager it is
// sent to (as a rule the shared one) as its first argument.

#include "platform/core/Array.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/String.h"
#include "platform/io/FileManager.h"

namespace QuoinObj {

/// Creates the file exclusively under name, else "base k.ext" for k = 1, 2,
/// ... and answers its standardised path (also when the directory does not
/// exist and nothing could be made).
platform::Ref<platform::String> createUniqueFileWithName_inDirectory(platform::FileManager& self, const platform::String& name, const platform::String& directory);

/// Something exists at path and, with links followed, is a directory.
bool isDirectoryAtPath(platform::FileManager& self, const platform::String& path);
bool directoryExistsAtPath(platform::FileManager& self, const platform::String& path);

/// True unless the directory lists an entry other than ".DS_Store"; a
/// directory that cannot be listed counts as empty.
bool directoryIsEmpty(platform::FileManager& self, const platform::String& path);

/// Makes every missing directory of path; NSInvalidArgumentException
/// ("Name collision while trying to create directory path.") when a
/// component exists and is not a directory, before anything is created.
void ensureDirectoryExists(platform::FileManager& self, const platform::String& path);
void ensureDirectoryExists_attributes(platform::FileManager& self, const platform::String& path, const platform::Dictionary* attributes);

/// "directory/name" for every entry whose extension equals extension,
/// letter case ignored.
platform::Ref<platform::Array> filesWithExtension_inDirectory(platform::FileManager& self, const platform::String& extension, const platform::String& directory);

/// The latest modification date among the entries (of that type, when one
/// is given); the distant past when there are none.
platform::Ref<platform::Date> lastModificationInDirectory_forFileType(platform::FileManager& self, const platform::String& directory, const platform::Ref<platform::String>& type);

/// Removes every entry of the directory, hidden ones and trees included.
void deleteContentsOfDirectory(platform::FileManager& self, const platform::String& path);

/// Removes the directory and everything in it; NSInvalidArgumentException
/// when path is not a directory.
void deleteDirectory(platform::FileManager& self, const platform::String& path);

/// The file's text as UTF-8, or none when unreadable or not UTF-8.
platform::Ref<platform::String> stringContentsAtPath(platform::FileManager& self, const platform::String& path);
platform::Ref<platform::MutableString> mutableStringContentsAtPath(platform::FileManager& self, const platform::String& path);

} // namespace QuoinObj
