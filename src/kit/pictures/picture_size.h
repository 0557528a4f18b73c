#pragma once
// The size a picture says it has, read from its header before anything is decoded: a tiny file can
// declare 16383 × 16383 pixels, and a decoder would allocate all of them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace sonvela::ui {

/// Width and height as the header gives them.
struct DeclaredSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// No picture the screens show is larger than a few megapixels (photos are drawn at 96 DIP at most).
inline constexpr std::uint32_t kMaxPictureEdge = 8192;
inline constexpr std::uint64_t kMaxPicturePixels = 4u * 1024 * 1024;

/// The declared size of a WebP, PNG or JPEG file; none for other formats or a damaged header.
std::optional<DeclaredSize> declaredPictureSize(std::string_view bytes);
/// True when the size is not empty and within the edge and pixel caps.
bool pictureSizeAllowed(const DeclaredSize& size);

} // namespace sonvela::ui
