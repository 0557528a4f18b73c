#pragma once
// WebP for wx 3.2, which has no handler of its own: a wxImageHandler over libwebp, plus the plain
// decoding and encoding the picture cache and its tests use off the UI thread.

#include <wx/image.h>

#include <string>

namespace sonvela::ui {

/// The bitmap type our WebP handler registers under.
inline constexpr wxBitmapType kBitmapTypeWebp = static_cast<wxBitmapType>(wxBITMAP_TYPE_ANY + 1);

class WebpImageHandler final : public wxImageHandler {
public:
    WebpImageHandler();
    bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true, int index = -1) override;
    bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;

protected:
    bool DoCanRead(wxInputStream& stream) override;
};

/// Registers the handler once (start-up, before the picture cache).
void registerWebpHandler();
/// Decodes WebP bytes; an invalid image for anything that is not a complete WebP picture or that
/// declares more pixels than any screen shows.
wxImage decodeWebp(const std::string& bytes);
/// Encodes an image as lossless WebP; empty on failure.
std::string encodeWebp(const wxImage& image);

} // namespace sonvela::ui
