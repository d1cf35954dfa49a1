/*
 * Creates, lists, reads and deletes files and directories through the FileManager it is given,
 * except that a unique file is claimed with open(2) directly. Directory listings hold bare names,
 * which are joined to the directory before any further call. Several operations build on others
 * here: the date search on the extension filter, deleteDirectory on the directory test, and the
 * mutable read on the plain one.
 */
#include "bootstrap/FileManagerAdditions.h"

#include "bootstrap/StringAdditions.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/RetryOnInterrupt.h"
#include "platform/core/Set.h"
#include "platform/io/Path.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace platform;

namespace QuoinObj {

namespace {

std::string entryPath(const String& directory, const String& name)
{
    return formatUTF8("%@/%@", directory, name);
}

enum class Creation { Made, Taken, Failed };

// O_EXCL makes the test for a free name and the creation one step, so two
// processes are never handed the same file.
Creation createExclusively(const std::string& path)
{
    int fd = platform::retryOnInterrupt([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0) {
        ::close(fd);
        return Creation::Made;
    }
    // Taken tells the caller to try another name; any other error ends its search.
    return errno == EEXIST ? Creation::Taken : Creation::Failed;
}

} // namespace

Ref<String> createUniqueFileWithName_inDirectory(FileManager& self, const String& name, const String& directory)
{
    std::string path = standardizePath(entryPath(directory, name));
    // Only a taken name is worth another try. Any other failure, such as a missing directory,
    // would recur for every number and the loop below would never end, so the path is returned
    // then too; a returned path does not prove that the file was made.
    if (createExclusively(path) != Creation::Taken)
        return String::with(path);
    auto extension = name.pathExtension();
    auto base = name.stringByDeletingPathExtension();
    // The number goes before the extension: if "report.txt" is taken, "report 1.txt" and "report
    // 2.txt" follow, while "notes" becomes "notes 1".
    for (int k = 1;; ++k) {
        auto candidate = format("%@ %d", base, k);
        if (!extension->isEmpty())
            candidate = format("%@.%@", candidate, extension);
        path = standardizePath(entryPath(directory, *candidate));
        if (createExclusively(path) != Creation::Taken)
            return String::with(path);
    }
}

bool isDirectoryAtPath(FileManager& self, const String& path)
{
    bool isDirectory = false;
    return self.fileExistsAtPath_isDirectory(path, &isDirectory) && isDirectory;
}

bool directoryExistsAtPath(FileManager& self, const String& path)
{
    return isDirectoryAtPath(self, path);
}

bool directoryIsEmpty(FileManager& self, const String& path)
{
    auto names = self.directoryContentsAtPath(path);
    // A path that gives no listing counts as empty, so true does not prove that the directory
    // exists.
    if (!names)
        return true;
    for (const auto& name : *names) {
        // The file that the macOS Finder leaves in folders it has shown does not count as content.
        if (!as<String>(name)->isEqualToString(".DS_Store"))
            return false;
    }
    return true;
}

void ensureDirectoryExists(FileManager& self, const String& path)
{
    ensureDirectoryExists_attributes(self, path, nullptr);
}

void ensureDirectoryExists_attributes(FileManager& self, const String& path, const Dictionary* attributes)
{
    std::string standardized = standardizePath(path.utf8());
    // The prefixes from the root down; every one begins with "/".
    std::vector<std::string> prefixes;
    std::string prefix;
    size_t at = 0;
    // For "/a/b" the empty piece before the first slash is skipped, then "/a" and "/a/b" are
    // added. The last piece has no slash after it, so the end of the string closes it and moves
    // the position past the size, which ends the loop.
    while (at <= standardized.size()) {
        size_t slash = standardized.find('/', at);
        if (slash == std::string::npos)
            slash = standardized.size();
        if (slash > at) {
            prefix += "/" + standardized.substr(at, slash - at);
            prefixes.push_back(prefix);
        }
        at = slash + 1;
    }
    size_t first = 0;
    // This finds the first prefix that does not exist; nothing below it can exist either, so the
    // next loop creates the rest untested, parents before children. A collision is raised before
    // anything has been created.
    for (; first < prefixes.size(); ++first) {
        bool isDirectory = false;
        if (!self.fileExistsAtPath_isDirectory(prefixes[first], &isDirectory))
            break;
        if (!isDirectory)
            Exception::raise(NSInvalidArgumentException, "Name collision while trying to create directory path.");
    }
    for (size_t i = first; i < prefixes.size(); ++i)
        self.createDirectoryAtPath_attributes(prefixes[i], attributes);
}

Ref<Array> filesWithExtension_inDirectory(FileManager& self, const String& extension, const String& directory)
{
    auto result = MutableArray::array();
    auto names = self.directoryContentsAtPath(directory);
    if (!names)
        return result;
    // Both sides are put in upper case, so "jpg" also finds "PHOTO.JPG".
    auto wanted = extension.uppercaseString();
    for (const auto& name : *names) {
        auto* text = as<String>(name);
        if (text->pathExtension()->uppercaseString()->isEqualToString(*wanted))
            result->addObject(format("%@/%@", directory, *text));
    }
    return result;
}

Ref<Date> lastModificationInDirectory_forFileType(FileManager& self, const String& directory, const Ref<String>& type)
{
    // This is also the result when no file yields a modification date.
    Ref<Date> latest = Date::distantPast();
    Ref<Array> paths;
    if (type && isNonEmpty(*type)) {
        paths = filesWithExtension_inDirectory(self, *type, directory);
    } else {
        auto all = MutableArray::array();
        if (auto names = self.directoryContentsAtPath(directory)) {
            for (const auto& name : *names)
                all->addObject(format("%@/%@", directory, name));
        }
        paths = all;
    }
    // Comparing before decrementing lets the unsigned index run from count - 1 down to 0 and skips
    // an empty list. Only a strictly later date replaces the current one.
    for (size_t i = paths->count(); i-- > 0;) {
        auto attributes = self.fileAttributesAtPath_traverseLink(*as<String>(paths->objectAtIndex(i)), true);
        if (!attributes)
            continue;
        auto modified = attributes->get<Date>(NSFileModificationDate);
        if (modified && modified->compare(*latest) == OrderedDescending)
            latest = modified;
    }
    return latest;
}

void deleteContentsOfDirectory(FileManager& self, const String& path)
{
    auto names = self.directoryContentsAtPath(path);
    if (!names)
        return;
    for (const auto& name : *names)
        self.removeFileAtPath_handler(entryPath(path, *as<String>(name)));
}

void deleteDirectory(FileManager& self, const String& path)
{
    // A plain file is refused as well as a missing path, so this call cannot delete a single file
    // by mistake.
    if (!directoryExistsAtPath(self, path)) {
        // The path goes into the reason as it is, never as a format.
        Exception::raise(NSInvalidArgumentException, "Unable to delete " + path.utf8() + " because it is not a valid directory.");
    }
    self.removeFileAtPath_handler(path);
}

Ref<String> stringContentsAtPath(FileManager& self, const String& path)
{
    if (!self.isReadableFileAtPath(path))
        return {};
    auto bytes = self.contentsAtPath(path);
    // The read can fail even after the test above, for example when the file is removed in
    // between.
    if (!bytes)
        return {};
    return String::fromUTF8(bytes->stringView());
}

Ref<MutableString> mutableStringContentsAtPath(FileManager& self, const String& path)
{
    auto text = stringContentsAtPath(self, path);
    return text ? text->mutableCopy() : Ref<MutableString>();
}

} // namespace QuoinObj
