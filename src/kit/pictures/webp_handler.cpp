/*
 * Converts between WebP bytes and wxImage, and plugs both directions into wx's image loading and
 * saving. LoadFile gathers the stream and gives it to decodeWebp; SaveFile writes what encodeWebp
 * returns. wx keeps colour and alpha in separate planes while libwebp is used here with
 * interleaved RGBA, so both directions copy pixel by pixel.
 */
#include "kit/pictures/webp_handler.h"

#include "kit/pictures/picture_size.h"

#include <webp/decode.h>
#include <webp/encode.h>
#include <wx/stream.h>

#include <cstring>
#include <vector>

namespace sonvela::ui {

wxImage decodeWebp(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int width = 0;
    int height = 0;
    if (bytes.empty() || !WebPGetInfo(data, bytes.size(), &width, &height) || width <= 0 || height <= 0)
        return {};
    // Checked before the decoder allocates what the header claims.
    if (!pictureSizeAllowed({std::uint32_t(width), std::uint32_t(height)}))
        return {};
    // libwebp allocates this buffer, so it has to go back through WebPFree once the pixels are
    // copied.
    uint8_t* rgba = WebPDecodeRGBA(data, bytes.size(), &width, &height);
    if (!rgba)
        return {};
    // false skips clearing the pixels, as the loop below writes every one. GetAlpha has a plane to
    // return only after InitAlpha.
    wxImage image(width, height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Pixel 2, for example, moves from rgba bytes 8 to 11 into rgb bytes 6 to 8 and alpha byte 2.
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
        alpha[i] = rgba[i * 4 + 3];
    }
    WebPFree(rgba);
    return image;
}

std::string encodeWebp(const wxImage& image) {
    if (!image.IsOk())
        return {};
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<uint8_t> rgba(pixels * 4);
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::memcpy(&rgba[i * 4], &rgb[i * 3], 3);
        // An image without an alpha plane is encoded as fully opaque.
        rgba[i * 4 + 3] = alpha ? alpha[i] : 255;
    }
    uint8_t* out = nullptr;
    // The stride is in bytes, hence width × 4. On failure the size is 0 and the result stays
    // empty.
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    std::string bytes;
    if (size > 0 && out)
        bytes.assign(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

WebpImageHandler::WebpImageHandler() {
    SetName("WebP file");
    SetExtension("webp");
    SetType(kBitmapTypeWebp);
    SetMimeType("image/webp");
}

bool WebpImageHandler::LoadFile(wxImage* image, wxInputStream& stream, bool, int) {
    std::string bytes;
    char buffer[16384];
    // The decoder wants the whole file in one block. The end may show only as a read of 0 bytes,
    // so that ends the loop too.
    while (stream.CanRead()) {
        stream.Read(buffer, sizeof buffer);
        const auto got = stream.LastRead();
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    wxImage decoded = decodeWebp(bytes);
    // The caller's image is replaced only after a successful decode.
    if (!decoded.IsOk())
        return false;
    *image = decoded;
    return true;
}

bool WebpImageHandler::SaveFile(wxImage* image, wxOutputStream& stream, bool) {
    const std::string bytes = encodeWebp(*image);
    if (bytes.empty())
        return false;
    stream.Write(bytes.data(), bytes.size());
    return stream.IsOk();
}

// Looks for "RIFF", skips the four size bytes and looks for "WEBP". wx's base class restores the
// stream position around this call.
bool WebpImageHandler::DoCanRead(wxInputStream& stream) {
    unsigned char head[12];
    if (!stream.Read(head, sizeof head) || stream.LastRead() != sizeof head)
        return false;
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;
}

void registerWebpHandler() {
    // wxImage takes ownership of the handler. The lookup makes a second call do nothing.
    if (!wxImage::FindHandler(kBitmapTypeWebp))
        wxImage::AddHandler(new WebpImageHandler());
}

} // namespace sonvela::ui
