/*
 * Draws letter avatars and turns downloaded bytes into round photos. For a letter, letterStyleFor
 * chooses the letter and colours and letterImage paints them on a transparent square. For a photo,
 * decodePhoto runs on a worker and yields a cropped square as plain bytes, and roundPhoto later
 * scales it and cuts the circle on the UI thread. The letter functions read system settings and
 * fonts, so they belong on the UI thread too.
 */
#include "kit/pictures/letter_avatar.h"

#include "kit/menus.h"
#include "kit/pictures/avatar_text.h"
#include "kit/pictures/picture_size.h"
#include "kit/pictures/webp_handler.h"

#include <glib.h>
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace sonvela::ui {

namespace {

// Both colours are 0xRRGGBB numbers, the form colourFromRgb unpacks.
struct Pair {
    int background;
    int foreground;
};

// Slots 0 to 7 light, slots 0 to 7 dark, neutral light, neutral dark.
constexpr Pair kPalette[18] = {
    {0xdcfce7, 0x166534}, {0xd1fae5, 0x065f46}, {0xccfbf1, 0x115e59}, {0xcffafe, 0x155e75},
    {0xe0f2fe, 0x075985}, {0xdbeafe, 0x1e40af}, {0xe0e7ff, 0x3730a3}, {0xede9fe, 0x5b21b6},
    {0x14532d, 0xdcfce7}, {0x064e3b, 0xd1fae5}, {0x134e4a, 0xccfbf1}, {0x164e63, 0xcffafe},
    {0x0c4a6e, 0xe0f2fe}, {0x1e3a8a, 0xdbeafe}, {0x312e81, 0xe0e7ff}, {0x4c1d95, 0xede9fe},
    {0xe2e8f0, 0x475569}, {0x334155, 0xcbd5e1},
};

} // namespace

wxColour colourFromRgb(int rgb) {
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

// Packs a colour the way colourFromRgb unpacks it, so system and palette colours fit the same
// LetterStyle fields.
int rgbOfSystemColour(wxSystemColour index) {
    const wxColour c = wxSystemSettings::GetColour(index);
    return (c.Red() << 16) | (c.Green() << 8) | c.Blue();
}

wxString upperCaseLetter(const std::optional<std::string>& name, std::string_view fallbackName) {
    const std::string first = format::leadingCharacter(name, fallbackName);
    const wxString text = wxString::FromUTF8(first);
    if (text.empty())
        return text;
    // Unicode case mapping independent of the C library's locale; a mapping that changes the
    // length (ß to SS) keeps the letter as it was.
    gchar* upper = g_utf8_strup(first.c_str(), static_cast<gssize>(first.size()));
    if (!upper)
        return text;
    const wxString mapped = wxString::FromUTF8(upper);
    // g_utf8_strup returns a new string that the caller must free; `mapped` already holds its own
    // copy.
    g_free(upper);
    return mapped.length() == text.length() ? mapped : text;
}

LetterStyle letterStyleFor(const std::string& key, const std::optional<std::string>& name,
                           const std::string& fallbackName) {
    LetterStyle style;
    // Without a key there is no letter even when a name is given, and the neutral colours follow
    // from that.
    if (!key.empty())
        style.letter = upperCaseLetter(name, fallbackName);
    // High contrast overrides the palette, so every avatar then has the window's own two colours
    // and people differ by letter alone.
    if (kit::isHighContrast()) {
        style.background = rgbOfSystemColour(wxSYS_COLOUR_WINDOW);
        style.foreground = rgbOfSystemColour(wxSYS_COLOUR_WINDOWTEXT);
        return style;
    }
    const int dark = wxSystemSettings::GetAppearance().IsDark() ? 1 : 0;
    // Slot 3 in dark mode is entry 1 * 8 + 3 = 11; without a letter the entry is 16 or 17.
    const Pair pair =
        style.letter.empty() ? kPalette[16 + dark] : kPalette[dark * 8 + format::colourSlotOf(key)];
    style.background = pair.background;
    style.foreground = pair.foreground;
    return style;
}

wxImage letterImage(const LetterStyle& style, int n) {
    wxImage image(n, n, true);
    image.InitAlpha();
    // Starting fully transparent keeps the corners outside the circle clear, and gives an
    // invisible picture if no graphics context can be made.
    std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    {
        // The context writes its drawing back to the image when it is destroyed, so this block
        // must close before the image is returned.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (!gc)
            return image;
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(colourFromRgb(style.background)));
        gc->DrawEllipse(0, 0, n, n);
        if (!style.letter.empty()) {
            wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
            // The letter is 45% of the edge: 32 pixels give 14.4, rounded to 14. The lower bound
            // of 1 keeps tiny pictures from asking for a font of height 0.
            font.SetPixelSize(wxSize(0, std::max(1L, std::lround(n * 0.45))));
            font.SetNumericWeight(500);
            gc->SetFont(font, colourFromRgb(style.foreground));
            double w = 0;
            double h = 0;
            gc->GetTextExtent(style.letter, &w, &h);
            gc->DrawText(style.letter, (n - w) * 0.5, (n - h) * 0.5);
        }
    }
    return image;
}

// Keeps the middle of the longer side: from 200 × 100 it takes the 100 × 100 square at x = 50, y =
// 0, then scales that to n.
wxImage cropToSquare(const wxImage& image, int n) {
    const int m = std::min(image.GetWidth(), image.GetHeight());
    const wxImage square =
        image.GetSubImage(wxRect((image.GetWidth() - m) / 2, (image.GetHeight() - m) / 2, m, m));
    return square.Scale(n, n, wxIMAGE_QUALITY_HIGH);
}

// Every failure returns a photo whose size is still 0, which is how the worker tells that it must
// download or give up.
DecodedPhoto decodePhoto(const std::string& bytes, int size) {
    DecodedPhoto photo;
    if (bytes.empty() || size <= 0)
        return photo;
    // Outside data: a picture whose header declares too many pixels is unreadable, whatever its format.
    if (const auto declared = declaredPictureSize(bytes); declared && !pictureSizeAllowed(*declared))
        return photo;
    const wxImage image = decodeWebp(bytes);
    if (!image.IsOk())
        return photo;
    wxImage square = cropToSquare(image, size);
    // The copy below needs an alpha channel, which a picture without transparency does not have.
    if (!square.HasAlpha())
        square.InitAlpha();
    const int edge = square.GetWidth();
    const std::size_t pixels = static_cast<std::size_t>(edge) * static_cast<std::size_t>(square.GetHeight());
    photo.size = edge;
    // Three colour bytes and one alpha byte per pixel: an edge of 96 gives 27648 and 9216 bytes,
    // the layout photoArrived copies back.
    photo.rgb.assign(square.GetData(), square.GetData() + pixels * 3);
    photo.alpha.assign(square.GetAlpha(), square.GetAlpha() + pixels);
    return photo;
}

wxImage roundPhoto(const wxImage& photo, int n) {
    wxImage image = photo.Scale(n, n, wxIMAGE_QUALITY_HIGH);
    if (!image.HasAlpha())
        image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    const double r = n * 0.5;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            // Coverage falls from 1 to 0 across one pixel at the rim, which smooths the edge. With
            // n = 32, pixel (0, 16) lies 15.51 from the centre and keeps 0.99; the corner pixel
            // lies 21.9 away and gets 0.
            const double c = std::clamp(r - d + 0.5, 0.0, 1.0);
            auto& a = alpha[static_cast<std::size_t>(y) * n + x];
            // Multiplying, rather than replacing, keeps the photo's own transparent parts.
            a = static_cast<unsigned char>(std::lround(a * c));
        }
    }
    return image;
}

} // namespace sonvela::ui
