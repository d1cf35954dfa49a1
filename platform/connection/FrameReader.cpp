/*
 * Keeps the bytes not yet handled at the front of one buffer, m_size of them valid: space() offers
 * room behind them, commit() adds what was read, status() judges the 4-byte length, and consume()
 * moves the rest forward.
 */
#include "platform/connection/FrameReader.h"

#include <algorithm>
#include <cstring>

namespace platform::ipc {

namespace {
constexpr size_t MinRead = 64 * 1024;
constexpr size_t MaxRead = 4 * 1024 * 1024;
}

// Needs m_size >= 4, which status() and space() check first.
size_t FrameReader::announced() const
{
    return size_t(m_buffer[0]) | size_t(m_buffer[1]) << 8 | size_t(m_buffer[2]) << 16 | size_t(m_buffer[3]) << 24;
}

FrameReader::Status FrameReader::status() const
{
    if (m_size < 4)
        return Status::NeedMore;
    size_t length = announced();
    if (length > m_maxBody)
        return Status::TooLarge;
    return m_size - 4 >= length ? Status::Ready : Status::NeedMore;
}

std::span<uint8_t> FrameReader::space()
{
    size_t want = MinRead;
    // With 4 bytes held and 10 MiB announced and allowed, want is 4 MiB; with 100 bytes announced
    // it stays 64 KiB.
    if (m_size >= 4) {
        size_t total = 4 + std::min(announced(), m_maxBody);
        if (total > m_size)
            want = std::clamp(total - m_size, MinRead, MaxRead);
    }
    if (m_buffer.size() < m_size + want)
        m_buffer.resize(m_size + want);
    return { m_buffer.data() + m_size, want };
}

void FrameReader::consume()
{
    size_t frame = 4 + announced();
    std::memmove(m_buffer.data(), m_buffer.data() + frame, m_size - frame);
    m_size -= frame;
    if (m_buffer.capacity() > 2 * MaxRead && m_size < MinRead) {
        // Give a large message's memory back: resize keeps the capacity,
        // so the rest moves to a fresh buffer.
        std::vector<uint8_t> fresh(MinRead);
        std::memcpy(fresh.data(), m_buffer.data(), m_size);
        m_buffer.swap(fresh);
    }
}

} // namespace platform::ipc
