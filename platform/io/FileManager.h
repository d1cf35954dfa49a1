#pragma once
// FileManager: the shared file manager. Tests on paths, listing, attributes,
// creation, removal, whole-file reads and atomic writes, copies and moves.
// Failures are results (false or none); the reason of the last failure on
// the calling thread is lastError().

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/io/FileAttributes.h"
#include "platform/io/Path.h"

#include <cstddef>
#include <string>

namespace platform {

class FileManager : public Object {
public:
    static const Ref<FileManager>& defaultManager();

    // Largest file contentsAtPath reads unless told otherwise.
    static constexpr size_t DefaultMaximumReadLength = size_t(1) << 30;

    // Tests. Links are followed: a dangling link does not exist.
    bool fileExistsAtPath(const PathArg& path) const;
    bool fileExistsAtPath_isDirectory(const PathArg& path, bool* isDirectory) const;
    bool isReadableFileAtPath(const PathArg& path) const;
    bool isWritableFileAtPath(const PathArg& path) const;
    // The platform's executable test: a searchable directory passes.
    bool isExecutableFileAtPath(const PathArg& path) const;
    // The entry (not followed) exists and its parent lets us unlink it:
    // writable and searchable, and with the sticky bit set we own the entry
    // or the parent.
    bool isDeletableFileAtPath(const PathArg& path) const;

    // Names of every entry but "." and "..", hidden ones too, in readdir
    // order; none when the directory cannot be listed.
    Ref<Array> directoryContentsAtPath(const PathArg& path);

    // NSFileType, NSFileSize, NSFileModificationDate, NSFilePosixPermissions,
    // NSFileOwnerAccountID/Name, NSFileGroupOwnerAccountID/Name,
    // NSFileReferenceCount, NSFileSystemNumber, NSFileSystemFileNumber
    // (NSFileDeviceIdentifier for devices); none when the path cannot be read.
    Ref<Dictionary> fileAttributesAtPath_traverseLink(const PathArg& path, bool traverseLink);
    // The NSFileModificationDate of those attributes alone, without the
    // account lookups the others need; none when the path cannot be read.
    Ref<Date> modificationDateAtPath_traverseLink(const PathArg& path, bool traverseLink);
    // Applies NSFilePosixPermissions, NSFileOwnerAccountID/Name,
    // NSFileGroupOwnerAccountID/Name and NSFileModificationDate.
    bool changeFileAttributes_atPath(const Dictionary& attributes, const PathArg& path);

    // Writes contents (none: empty) atomically, replacing a file there, then
    // applies the attributes.
    bool createFileAtPath_contents_attributes(const PathArg& path, const Data* contents, const Dictionary* attributes);
    // One directory; fails when something exists there. Attributes as for
    // changeFileAttributes_atPath (permissions are not masked by the umask).
    bool createDirectoryAtPath_attributes(const PathArg& path, const Dictionary* attributes);
    bool createSymbolicLinkAtPath_pathContent(const PathArg& path, const PathArg& destination);
    Ref<String> pathContentOfSymbolicLinkAtPath(const PathArg& path);

    // A file, a link (not what it points to) or a whole tree; links inside
    // the tree are removed, never followed. The handler, when it answers
    // "fileManager:shouldProceedAfterError:" with a true value, lets the
    // removal go on past an entry that cannot be removed.
    bool removeFileAtPath_handler(const PathArg& path, Object* handler = nullptr);

    // The whole file; none for a missing file, a directory or a special file
    // (it would block or never end), and for one longer than maxLength.
    Ref<Data> contentsAtPath(const PathArg& path, size_t maxLength = DefaultMaximumReadLength);

    // Atomically: into a new file in the same folder, synced, then renamed
    // over the path, so a reader sees the old file or the new one whole and a
    // failure leaves the old file as it was. A link at path is written
    // through (the link stays); a replaced file keeps its permissions.
    bool writeToFile_atomically(const Data& data, const PathArg& path, bool atomically = true);
    bool writeToFile_atomically(std::string_view bytes, const PathArg& path, bool atomically = true);

    // Copies a file, link or tree to a destination that must not exist,
    // keeping permissions and modification dates; a failed copy leaves
    // nothing at the destination.
    bool copyPath_toPath(const PathArg& source, const PathArg& destination, Object* handler = nullptr);
    // rename, else (another file system) a copy and the removal of the source.
    bool movePath_toPath(const PathArg& source, const PathArg& destination, Object* handler = nullptr);

    Ref<String> currentDirectoryPath() const;
    bool changeCurrentDirectoryPath(const PathArg& path);

    // The reason the last failing call on this thread failed.
    const std::string& lastError() const;

private:
    bool fail(std::string reason) const;
    bool askHandler(Object* handler, const std::string& path, const std::string& reason);
    bool removeEntryAt(int dirfd, const std::string& name, const std::string& path, Object* handler, int depth);
    // *created (when given) turns true once `to` itself has been made.
    bool copyEntry(const std::string& from, const std::string& to, int depth, bool* created = nullptr);
};

} // namespace platform
