#pragma once
// A list row's picture and text in one cell that a screen reader reads as text. GTK reads a cell by
// its renderer's kind: a text renderer's cell says its text, a picture renderer's cell says "image",
// and the toolkit's combined icon-and-text cell says nothing. This renderer is a text renderer that
// also draws the picture before the text, so the row is one text cell and the picture still shows.

#include <wx/bitmap.h>
#include <wx/dataview.h>
#include <wx/variant.h>

namespace kit {

/// The value a picture-text cell shows: the row's text and its picture (an invalid bitmap: none).
wxVariant pictureText(const wxString& text, const wxBitmap& picture);

class PictureTextRenderer final : public wxDataViewTextRenderer {
public:
    /// `picture` is the room kept for every row's picture, in pixels; `gap` the space before the text.
    PictureTextRenderer(wxSize picture, int gap);

    bool SetValue(const wxVariant& value) override;
    bool GetValue(wxVariant& value) const override;
    bool IsCompatibleVariantType(const wxString& type) const override;
};

} // namespace kit
