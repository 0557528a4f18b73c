/*
 * Reads a picture's width and height from its leading bytes without decoding it, and judges them
 * against the caps. declaredPictureSize goes by signature: WebP is left to libwebp, PNG has its
 * size at a fixed place, and JPEG needs a walk over its segments. The PNG and JPEG readers check
 * the length before they touch a byte, so truncated input gives nothing.
 */
#include "kit/pictures/picture_size.h"

#include <webp/decode.h>

#include <cstring>

namespace sonvela::ui {

namespace {

// The caller must have checked that at + count lies within the bytes. The cast stops bytes from
// 0x80 up from sign-extending; 0x01 0x2C gives 1 × 256 + 44 = 300.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<DeclaredSize> pngSize(std::string_view bytes) {
    // The signature, then the IHDR chunk, which must come first.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    // Signature (8), chunk length (4) and "IHDR" (4) put the width at 16 and the height at 20,
    // hence the 24 bytes asked for above.
    return DeclaredSize{bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
}

bool isFrameHeader(unsigned char marker) {
    // SOF0 to SOF15; C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) are not.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<DeclaredSize> jpegSize(std::string_view bytes) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    // Each round starts with `at` on the 0xFF that opens a marker; any other byte there means a
    // damaged file.
    while (at + 1 < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return std::nullopt;
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // segments without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // the end, or scan data, before any frame header
            return std::nullopt;
        if (at + 4 > bytes.size())
            return std::nullopt;
        // The length counts its own two bytes but not the marker: less than 2 is impossible, and a
        // length of 16 moves on by 18.
        const std::size_t length = bigEndian(bytes, at + 2, 2);
        if (length < 2)
            return std::nullopt;
        if (isFrameHeader(marker)) {
            // After marker and length come one precision byte, the height, then the width, so the
            // height sits at +5, the width at +7, and 9 bytes must be there.
            if (length < 7 || at + 9 > bytes.size())
                return std::nullopt;
            return DeclaredSize{bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2)};
        }
        at += 2 + length; // at most 65537 past a position inside the bytes: no overflow
    }
    return std::nullopt;
}

} // namespace

std::optional<DeclaredSize> declaredPictureSize(std::string_view bytes) {
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0) {
        int width = 0;
        int height = 0;
        if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &width, &height) ||
            width <= 0 || height <= 0)
            return std::nullopt;
        return DeclaredSize{std::uint32_t(width), std::uint32_t(height)};
    }
    if (auto png = pngSize(bytes))
        return png;
    return jpegSize(bytes);
}

// Edges within their cap can still fail on pixels: 8192 × 512 is exactly 4194304 and passes, 8192
// × 513 does not.
bool pictureSizeAllowed(const DeclaredSize& size) {
    return size.width > 0 && size.height > 0 && size.width <= kMaxPictureEdge &&
           size.height <= kMaxPictureEdge && std::uint64_t(size.width) * size.height <= kMaxPicturePixels;
}

} // namespace sonvela::ui
