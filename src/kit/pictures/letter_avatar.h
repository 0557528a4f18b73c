#pragma once
// Every round picture of the program: letter avatars (a disc in one of eight colour pairs with the
// first letter) and round, square-cropped photos. Pure image functions: no state, no disk, no network.
// Colours are ints 0xRRGGBB.

#include <wx/image.h>
#include <wx/settings.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class wxColour;

namespace sonvela::ui {

struct LetterStyle {
    wxString letter; ///< upper-cased first character; may be empty
    int background = 0;
    int foreground = 0;
};

/// A decoded square photo as plain buffers, so it can cross threads.
struct DecodedPhoto {
    int size = 0; ///< edge in pixels; 0 or less: nothing decoded
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> alpha;
};

/// Letter and colours of a letter avatar; an empty key draws no letter. UI thread.
LetterStyle letterStyleFor(const std::string& key, const std::optional<std::string>& name,
                           const std::string& fallbackName);
/// The first character of the name (or fallback), upper-cased when that keeps its length.
wxString upperCaseLetter(const std::optional<std::string>& name, std::string_view fallbackName);
/// A size × size letter avatar with a transparent surround. UI thread.
wxImage letterImage(const LetterStyle& style, int size);
/// WebP bytes decoded, cropped to a square and scaled to `size`; size 0 for anything else, and for a
/// picture of any format whose header declares more pixels than the caps allow. Any thread.
DecodedPhoto decodePhoto(const std::string& bytes, int size);
/// The largest centred square, scaled to size × size.
wxImage cropToSquare(const wxImage& image, int size);
/// The photo scaled to size × size with everything outside the inscribed circle transparent.
wxImage roundPhoto(const wxImage& photo, int size);
wxColour colourFromRgb(int rgb);
int rgbOfSystemColour(wxSystemColour index);

} // namespace sonvela::ui
