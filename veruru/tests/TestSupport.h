#pragma once
// Helpers for Veruru's tests: hexadecimal fixtures read without the
// library's own reader, buffers that end at an inaccessible page so a
// read past the data faults at once, and bytes to and from platform data.

#include "platform/core/Data.h"
#include "platform/core/Exception.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace VeruruTest {

inline std::vector<uint8_t> unhex(std::string_view hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

inline std::vector<uint8_t> pattern(size_t n, unsigned seed = 0)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i * 7 + 3 + seed * 31) ^ (i >> 8));
    return v;
}

inline platform::Ref<platform::Data> dataOf(const std::vector<uint8_t>& bytes)
{
    return platform::Data::withBytes(bytes.data(), bytes.size());
}

inline std::vector<uint8_t> bytesOf(const platform::Ref<platform::Data>& data)
{
    return { data->bytes(), data->bytes() + data->length() };
}

// The name of the platform exception f throws, or "none".
std::string exceptionName(auto f)
{
    try {
        f();
    } catch (const platform::Exception& e) {
        return e.name();
    }
    return "none";
}

// bytes copied so that their last byte is the last one before a PROT_NONE page.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<uint8_t>& bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_mapLength = (bytes.size() + page - 1) / page * page + page;
        m_map = static_cast<uint8_t*>(mmap(nullptr, m_mapLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_map == MAP_FAILED)
            throw std::runtime_error("mmap");
        mprotect(m_map + m_mapLength - page, page, PROT_NONE);
        m_data = m_map + m_mapLength - page - bytes.size();
        if (!bytes.empty())
            std::memcpy(m_data, bytes.data(), bytes.size());
        m_length = bytes.size();
    }
    ~GuardedBytes() { munmap(m_map, m_mapLength); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_length; }

private:
    uint8_t* m_map;
    size_t m_mapLength;
    uint8_t* m_data;
    size_t m_length;
};

} // namespace VeruruTest
