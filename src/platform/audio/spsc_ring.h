#pragma once
// A lock-free ring with one producer thread and one consumer thread. Each index is written by one side
// only and published with release order after the elements it covers, so neither side ever waits.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace sonvela::audio {

/// Fixed-capacity single-producer single-consumer ring of trivially copyable elements.
template <typename T> class SpscRing {
public:
    /// Capacity is raised to a power of two; one place always stays empty. `ok()` tells whether the
    /// allocation succeeded.
    explicit SpscRing(uint32_t minCapacity) {
        uint32_t cap = 2;
        while (cap < minCapacity && cap < (1u << 31))
            cap <<= 1;
        m_data.reset(new (std::nothrow) T[cap]());
        m_capacity = m_data ? cap : 0;
    }
    bool ok() const { return m_capacity != 0; }
    uint32_t capacity() const { return m_capacity; }
    /// Elements the consumer can take now.
    uint32_t used() const {
        return (m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire)) &
               (m_capacity - 1);
    }
    /// Room the producer can fill now.
    uint32_t freeRoom() const { return m_capacity ? m_capacity - 1 - used() : 0; }

    /// Producer: copies up to n elements in; returns how many were taken.
    uint32_t write(const T* src, uint32_t n) {
        if (!m_capacity)
            return 0;
        const uint32_t w = m_write.load(std::memory_order_relaxed);
        const uint32_t r = m_read.load(std::memory_order_acquire);
        const uint32_t room = m_capacity - 1 - ((w - r) & (m_capacity - 1));
        if (n > room)
            n = room;
        for (uint32_t i = 0; i < n; ++i)
            m_data[(w + i) & (m_capacity - 1)] = src[i];
        m_write.store((w + n) & (m_capacity - 1), std::memory_order_release);
        return n;
    }
    /// Consumer: copies up to n elements out; returns how many were copied.
    uint32_t read(T* dst, uint32_t n) {
        if (!m_capacity)
            return 0;
        const uint32_t r = m_read.load(std::memory_order_relaxed);
        const uint32_t w = m_write.load(std::memory_order_acquire);
        const uint32_t avail = (w - r) & (m_capacity - 1);
        if (n > avail)
            n = avail;
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = m_data[(r + i) & (m_capacity - 1)];
        m_read.store((r + n) & (m_capacity - 1), std::memory_order_release);
        return n;
    }

private:
    std::unique_ptr<T[]> m_data;
    uint32_t m_capacity = 0;
    std::atomic<uint32_t> m_write{0};
    std::atomic<uint32_t> m_read{0};
};

} // namespace sonvela::audio
