#pragma once
// FrameReader: collects the bytes arriving on a socket and cuts them into
// length-prefixed message bodies. Memory grows with the bytes that actually
// arrived, never with the length a peer merely announces.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::ipc {

class FrameReader {
public:
    enum class Status { NeedMore, Ready, TooLarge };

    explicit FrameReader(size_t maxBody)
        : m_maxBody(maxBody)
    {
    }

    // Room for the next read; commit() says how much of it was filled.
    std::span<uint8_t> space();
    void commit(size_t n) { m_size += n; }

    Status status() const;
    // The body of the complete frame at the front (status() == Ready).
    std::span<const uint8_t> body() const { return { m_buffer.data() + 4, announced() }; }
    // Drops the frame at the front.
    void consume();
    bool isEmpty() const { return m_size == 0; }
    // The memory held for frames, which a large one leaves no larger than
    // a few reads once it is consumed.
    size_t capacity() const { return m_buffer.capacity(); }

private:
    size_t announced() const;

    size_t m_maxBody;
    std::vector<uint8_t> m_buffer;
    size_t m_size = 0;
};

} // namespace platform::ipc
