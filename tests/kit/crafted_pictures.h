#pragma once
// Small files that declare huge pictures, as a hostile server would send them.

#include <cstdint>
#include <string>

namespace sonvela::test {

/// A complete lossless WebP of one colour: every Huffman code has a single symbol, so the pixels take
/// no bits and a dozen bytes decode to width × height pixels.
inline std::string solidLosslessWebp(std::uint32_t width, std::uint32_t height) {
    std::string bits;
    std::uint64_t acc = 0;
    int used = 0;
    const auto put = [&](std::uint32_t value, int count) {
        acc |= std::uint64_t(value) << used;
        used += count;
        while (used >= 8) {
            bits.push_back(char(acc & 0xFF));
            acc >>= 8;
            used -= 8;
        }
    };
    put(0x2F, 8); // signature
    put(width - 1, 14);
    put(height - 1, 14);
    put(0, 1); // no alpha
    put(0, 3); // version 0
    put(0, 1); // no transform
    put(0, 1); // no colour cache
    put(0, 1); // no meta Huffman codes
    for (int code = 0; code < 5; ++code)
        put(0b0001, 4); // a simple code of one 1-bit symbol, 0
    if (used > 0)
        put(0, 8 - used);
    if (bits.size() % 2)
        bits.push_back('\0');
    const auto le32 = [](std::uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    };
    const std::string chunk = "VP8L" + le32(std::uint32_t(bits.size())) + bits;
    return "RIFF" + le32(std::uint32_t(4 + chunk.size())) + "WEBP" + chunk;
}

inline std::string be(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
}

/// A PNG signature and header chunk declaring the size (no picture data follows).
inline std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(width, 4) + be(height, 4) +
           std::string("\x08\x02\x00\x00\x00", 5) + be(0, 4);
}

/// A JPEG start, an APP0 segment and a baseline frame header declaring the size.
inline std::string jpegDeclaring(std::uint32_t width, std::uint32_t height) {
    const std::string app0 =
        std::string("\xFF\xE0", 2) + be(16, 2) + std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
    const std::string frame = std::string("\xFF\xC0", 2) + be(17, 2) + "\x08" + be(height, 2) + be(width, 2) +
                              std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    return std::string("\xFF\xD8", 2) + app0 + frame;
}

} // namespace sonvela::test
