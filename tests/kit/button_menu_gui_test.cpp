// A menu a button opens shows just below that button, whether the button was pressed from the
// keyboard (the pointer far away) or clicked (the pointer on the button's middle, away from its
// left edge), never at the pointer.

#include "gui_fixture.h"
#include "kit/menus.h"
#include "menu_shown_at.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <optional>

using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

TEST(ButtonMenu, AButtonsMenuShowsBelowTheButtonNotAtThePointer) {
    wxFrame* frame = kittest::showFrame("menus");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* button = new wxButton(frame, wxID_ANY, "A button with a long label to open its menu");
    // The border keeps the frame's lower right corner clear of the button, which the keyboard case
    // relies on when it parks the pointer there.
    sizer->Add(button, 0, wxALL, 40);
    frame->SetSizer(sizer);
    frame->Layout();

    std::optional<wxPoint> shownAt;
    // The menu lives on the handler's stack, and the recording is set up before popupBelow, so
    // that the showing is caught.
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        wxMenu menu;
        menu.Append(wxID_ANY, "Like");
        kittest::noteWhereItShows(menu, shownAt);
        kit::popupBelow(*button, menu);
    });

    struct Case {
        const char* how;
        bool fromKeys;
    };
    for (const Case c : {Case{"Space on the focused button", true}, Case{"a click in its middle", false}}) {
        SCOPED_TRACE(c.how);
        // Without the reset, the position from the previous case would satisfy the wait below at
        // once.
        shownAt.reset();
        button->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == button; }));
        const wxRect area = button->GetScreenRect();
        wxUIActionSimulator sim;
        if (c.fromKeys) {
            const wxRect window = frame->GetScreenRect();
            sim.MouseMove(window.GetRight() - 5, window.GetBottom() - 5);
            pumpPending();
            kittest::press(WXK_SPACE);
        } else {
            sim.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2);
            pumpPending();
            sim.MouseClick();
        }
        ASSERT_TRUE(pumpUntil([&] { return shownAt.has_value(); })) << "the menu showed";
        // The 8 pixel tolerance is small next to half the button's width: for a button from 40 to
        // 340 the click lands at 190, so a menu opened at the pointer would miss 40 by 150.
        EXPECT_NEAR(shownAt->x, area.GetLeft(), 8)
            << "the button spans " << area.GetLeft() << "+" << area.GetWidth();
        EXPECT_NEAR(shownAt->y, area.GetBottom(), 8)
            << "the button spans " << area.GetTop() << "+" << area.GetHeight();
        // Waiting for the focus ends this case before the next one moves the pointer or presses
        // again.
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == button; })) << "the focus came back";
    }
    frame->Destroy();
    pumpPending();
}
