/*
 * Draws the badge in memory at five sizes and shares one bundle, built on the first call, which
 * must come after the toolkit is running.
 */
#include "app/app_icon.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>

namespace sonvela::app {

namespace {

wxIcon drawIcon(int size) {
    wxBitmap bitmap(size, size, 32);
    bitmap.UseAlpha();
    {
        // The inner block destroys the DC, which releases the bitmap before the icon copies from
        // it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(wxColour(20, 70, 140)));
        dc.SetBrush(wxBrush(wxColour(30, 100, 190)));
        dc.DrawEllipse(0, 0, size, size);
        // The letter scales with the badge: size 16 gives a 10-point font, size 64 gives 40.
        wxFont font(wxFontInfo(size * 5 / 8).Bold());
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        const wxSize extent = dc.GetTextExtent("S");
        dc.DrawText("S", (size - extent.x) / 2, (size - extent.y) / 2);
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

} // namespace

const wxIconBundle& appIcons() {
    static const wxIconBundle bundle = [] {
        wxIconBundle icons;
        for (int size : {16, 24, 32, 48, 64})
            icons.AddIcon(drawIcon(size));
        return icons;
    }();
    return bundle;
}

} // namespace sonvela::app
