#pragma once
// Pasteboard: a named, typed store shared by every process of the user. It
// holds a list of type names and at most one value per type: bytes, with
// strings as UTF-8 and property lists in XML form. A pasteboard is found by
// name and created when missing; the object is a handle, every call reads or
// writes the store (PasteboardStore.h), so another process's changes are seen
// at once.
//
// Writes are atomic: a reader sees the value before or after a write, never
// part of one, also when the writer is killed. A write succeeds only for a
// type in the current list, and, once this process has declared types on the
// pasteboard (through any handle), only while that declaration is still the
// current one: a value meant for a list that another process has since
// replaced is refused, not mixed in. The bridges look a pasteboard up afresh
// for every call, so the declaration belongs to the process, not the handle.
//
// A handle belongs to one thread at a time; processes and handles share
// pasteboards freely.

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/String.h"
#include "platform/pasteboard/PasteboardStore.h"

#include <functional>

namespace platform {

class Pasteboard : public Object {
public:
    // These raise NSPasteboardCommunicationException when the store cannot
    // be used (the runtime directory is another user's or open to others).
    static Ref<Pasteboard> pasteboardWithName(const String& name);
    static Ref<Pasteboard> generalPasteboard();
    // A new pasteboard with a name no other has had.
    static Ref<Pasteboard> pasteboardWithUniqueName();
    static Ref<Array> allNames(); // sorted

    Ref<String> name() const { return m_name; }

    Ref<Array> types();
    // Replaces the type list and drops every value; answers the new change
    // count. Repeated types are listed once. The owner is kept until the next
    // declaration (values are never asked of it: they are written at once).
    int declareTypes_owner(const Array& types, Ref<Object> owner);
    int changeCount();

    // false when the write is refused (type not listed, or the list was
    // replaced since this object declared it).
    bool setData_forType(const Data& data, const String& type);
    bool setString_forType(const String& string, const String& type);
    // false too when the value is not a property list.
    bool setPropertyList_forType(const Object& plist, const String& type);

    // none when the type is not listed or has no value yet. A large value
    // comes back mapped from the store, not copied.
    Ref<Data> dataForType(const String& type);
    // none also when the bytes are not UTF-8.
    Ref<String> stringForType(const String& type);
    // none also when the bytes are not a property list.
    Ref<Object> propertyListForType(const String& type);

    // Streams for values of any size, one copy at most in flight: the value
    // is read from `fd` to its end, or written to `fd` whole. The write
    // answers like setData_forType; the read answers false when there is no
    // value. Failures of the descriptors or the store raise.
    bool writeFromFileDescriptor_forType(int fd, const String& type);
    bool readForType_toFileDescriptor(const String& type, int fd);

    // Removes the pasteboard from the store; the name then finds a new,
    // empty pasteboard.
    void releaseGlobally();

    Pasteboard(Ref<String> name, pasteboard::Fd store);

private:
    class TemporaryValue;

    void attach();
    std::string declarationKey() const;
    template<typename Body>
    auto withLock(bool exclusive, Body&& body);
    bool storeValue(const String& type, const std::function<int(int)>& fill);
    pasteboard::Fd openValue(const String& type);

    Ref<String> m_name;
    pasteboard::Fd m_store;
    std::string m_storeIdentity;
    pasteboard::PasteboardStore::Folder m_folder;
    Ref<Object> m_owner;
};

} // namespace platform
