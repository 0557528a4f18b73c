#pragma once
// What the fuzz targets share: quiet logs, and a reader that takes a few choices off the front of
// an input and leaves the rest as the text under test.

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sonvela::fuzz {

/// Logging off: a target runs millions of inputs, and the readers log what they refuse.
inline void quietLogs() {
    spdlog::set_level(spdlog::level::off);
}

/// The input as choices (single bytes) followed by the rest.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    /// The next byte, or 0 when none is left.
    std::uint8_t choice() {
        if (m_at >= m_size)
            return 0;
        return m_data[m_at++];
    }
    std::string_view rest() const { return {reinterpret_cast<const char*>(m_data + m_at), m_size - m_at}; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace sonvela::fuzz
