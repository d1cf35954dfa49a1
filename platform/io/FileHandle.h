#pragma once
// FileHandle: an open file descriptor with the platform's operations. Every
// failure raises NSFileHandleOperationException with a reason. A handle made
// for a descriptor it does not own (the standard streams among them) never
// closes it: not when it goes away, and not on closeFile, so fd 1 stays
// valid for the rest of the process.

#include "platform/core/Data.h"
#include "platform/io/Path.h"

#include <cstdint>

namespace platform {

class FileHandle : public Object {
public:
    // Largest read readDataToEndOfFile answers before it raises.
    static constexpr size_t MaximumReadLength = size_t(1) << 30;

    static Ref<FileHandle> fileHandleWithStandardInput();
    static Ref<FileHandle> fileHandleWithStandardOutput();
    static Ref<FileHandle> fileHandleWithStandardError();
    // none when the file cannot be opened; none of them creates a file.
    static Ref<FileHandle> fileHandleForReadingAtPath(const PathArg& path);
    static Ref<FileHandle> fileHandleForWritingAtPath(const PathArg& path);
    static Ref<FileHandle> fileHandleForUpdatingAtPath(const PathArg& path);
    static Ref<FileHandle> withFileDescriptor(int fd, bool closeOnDealloc);

    FileHandle(int fd, bool ownsDescriptor);
    ~FileHandle() override;

    int fileDescriptor() const { return m_fd; }

    // From the current position to the end (bounded by MaximumReadLength).
    Ref<Data> readDataToEndOfFile();
    // Up to length bytes; fewer only at the end of the file.
    Ref<Data> readDataOfLength(size_t length);
    void writeData(const Data& data);
    void writeData(std::string_view bytes);

    uint64_t offsetInFile();
    uint64_t seekToEndOfFile();
    void seekToFileOffset(uint64_t offset);
    void truncateFileAtOffset(uint64_t offset);
    // fsync; a pipe or terminal, which cannot be synced, is no failure.
    void synchronizeFile();
    void closeFile();

private:
    int openDescriptor(const char* operation) const;
    [[noreturn]] void raise(const char* operation, int code) const;

    int m_fd;
    bool m_owns;
    bool m_closed = false;
};

} // namespace platform
