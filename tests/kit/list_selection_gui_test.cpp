// Two lists on one window, each with its first row selected: only the list that holds the focus
// draws that row as selected; the other draws it as any other row, and draws it selected again as
// soon as the focus comes to it. Read from the pixels the toolkit drew.

#include "gui_fixture.h"
#include "kit/virtual_list.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/sizer.h>

#include <array>
#include <memory>

using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

using Pixel = std::array<guchar, 3>;

// The colour drawn a few pixels into the row's background, left of any text.
Pixel pixelOfRow(kit::VirtualList& list, int row) {
    auto* view = GTK_TREE_VIEW(static_cast<wxDataViewCtrl*>(list.window())->GtkGetTreeView());
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle area{};
    gtk_tree_view_get_background_area(view, path, nullptr, &area);
    gtk_tree_path_free(path);
    gdk_display_sync(gdk_display_get_default());
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(gtk_tree_view_get_bin_window(view), 2, area.y + area.height / 2, 1, 1);
    Pixel pixel{};
    if (picture) {
        const guchar* data = gdk_pixbuf_get_pixels(picture);
        pixel = {data[0], data[1], data[2]};
        g_object_unref(picture);
    }
    return pixel;
}

bool looksSelected(kit::VirtualList& list) {
    return pixelOfRow(list, 0) != pixelOfRow(list, 3);
}

} // namespace

TEST(ListSelection, OnlyTheFocusedListDrawsItsSelectedRow) {
    wxFrame* frame = kittest::showFrame("lists");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    kittest::CountingSource pinsSource(6);
    kittest::CountingSource voxletsSource(6);
    auto pins =
        std::make_unique<kit::VirtualList>(frame, pinsSource, kit::VirtualListOptions{.name = "Pinned"});
    auto voxlets = std::make_unique<kit::VirtualList>(frame, voxletsSource,
                                                      kit::VirtualListOptions{.name = "Your voxlets"});
    sizer->Add(pins->window(), 1, wxEXPAND);
    sizer->Add(voxlets->window(), 1, wxEXPAND);
    frame->Layout();
    ASSERT_TRUE(pins->select(0));
    ASSERT_TRUE(voxlets->select(0));

    struct Case {
        kit::VirtualList* focused;
        kit::VirtualList* other;
        const char* what;
    };
    for (const Case c : {Case{pins.get(), voxlets.get(), "Pinned focused"},
                         Case{voxlets.get(), pins.get(), "Your voxlets focused"},
                         Case{pins.get(), voxlets.get(), "Pinned focused again"}}) {
        SCOPED_TRACE(c.what);
        c.focused->focus();
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == c.focused->window(); }));
        EXPECT_TRUE(pumpUntil([&] { return looksSelected(*c.focused) && !looksSelected(*c.other); }))
            << "focused list drawn selected: " << looksSelected(*c.focused)
            << ", the other drawn selected: " << looksSelected(*c.other);
        EXPECT_EQ(c.other->selection(), 0u) << "the other list keeps its place";
    }
    pins.reset();
    voxlets.reset();
    frame->Destroy();
    pumpPending();
}
