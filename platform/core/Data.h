#pragma once
// Data and MutableData: bytes. Data may own a malloc'd buffer or wrap memory
// owned elsewhere (a mapped file) with a deallocator, so large values need
// not be copied.

#include "platform/core/Object.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class Data : public Object {
public:
    using Deallocator = void (*)(void* context, uint8_t* bytes, size_t length);

    Data() = default;
    Data(const void* bytes, size_t length);
    ~Data() override;

    static Ref<Data> empty();
    static Ref<Data> withBytes(const void* bytes, size_t length) { return make<Data>(bytes, length); }
    static Ref<Data> withBytes(std::string_view bytes) { return make<Data>(bytes.data(), bytes.size()); }
    // Takes ownership of a malloc'd buffer.
    static Ref<Data> withMallocBuffer(uint8_t* bytes, size_t length);
    // Wraps memory owned elsewhere; dealloc (may be null) runs when the data goes.
    static Ref<Data> withBytesNoCopy(uint8_t* bytes, size_t length, Deallocator dealloc, void* context);

    const uint8_t* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }
    std::span<const uint8_t> span() const { return { m_bytes, m_length }; }
    std::string_view stringView() const { return { reinterpret_cast<const char*>(m_bytes), m_length }; }
    bool isEqualToData(const Data& other) const;
    Ref<Data> subdataWithRange(size_t location, size_t length) const; // NSRangeException past the end

    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    // "<0102abff>" in the platform's manner; a process that loads Zerazovov
    // replaces it with its dump through setDescriptionHook.
    Ref<class String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

    using DescriptionHook = Ref<class String> (*)(const Data&);
    static void setDescriptionHook(DescriptionHook hook);
    static DescriptionHook descriptionHook();
    // The platform's own description, whatever the hook.
    Ref<class String> plainDescription() const;

protected:
    uint8_t* m_bytes = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0; // of a malloc'd buffer; 0 for wrapped memory
    Deallocator m_dealloc = nullptr;
    void* m_deallocContext = nullptr;
    bool m_owned = false; // malloc'd by us
};

class MutableData : public Data {
public:
    MutableData() = default;
    MutableData(const void* bytes, size_t length)
        : Data(bytes, length)
    {
    }
    // length bytes, not initialised: for a writer that fills them at once.
    static Ref<MutableData> withUninitializedLength(size_t length);
    static Ref<MutableData> withCapacity(size_t capacity);

    uint8_t* mutableBytes() { return m_bytes; }
    void setLength(size_t length); // new bytes are zeroed
    void appendBytes(const void* bytes, size_t length);
    void appendData(const Data& other) { appendBytes(other.bytes(), other.length()); }
    void reserve(size_t capacity);
    void replaceBytesInRange(size_t location, size_t length, const void* bytes, size_t replacementLength);

private:
    void growTo(size_t capacity);
};

} // namespace platform
