// A read-only box fitted to its text shows the whole text as the toolkit draws it: the last
// wrapped line ends inside the box at its width, whatever the text's length, and the box is not
// made taller than the text and a line's spare room.

#include "gui_fixture.h"
#include "kit/text_fit.h"
#include "support/text_view_fit.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

// Builds one read-only multi-line box per case in a shared frame, fits its height to the text at
// the case's width, and measures the result once GTK has laid it out. The fitted minimum size
// passes from the box to its sizer item and on to the frame, so the measurement comes last.
TEST(TextFit, AFittedBoxShowsItsWholeTextAndLittleMore) {
    struct Case {
        const char* what;
        const char* text;
        int width;
    };
    const Case cases[] = {
        {"one short line", "Enter your email address.", 460},
        {"a sentence over two lines",
         "Link sent to river@sonvela.test. Open it in a browser on this computer, or type the 6-digit "
         "code from the email.",
         460},
        {"the same sentence narrow",
         "Link sent to river@sonvela.test. Open it in a browser on this computer, or type the 6-digit "
         "code from the email.",
         220},
        {"a long address as one word",
         "Link sent to a.very.long.address.of.someone@an-even-longer-domain.example.org. Type the 6-digit "
         "code from the email.",
         300},
        {"lines of its own", "First line\nSecond line\nThird line", 460},
    };
    wxFrame* frame = kittest::showFrame("fit");
    // SetSizer hands the sizer to the frame, which deletes it, so the test only destroys the
    // frame.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* box = new wxTextCtrl(frame, wxID_ANY, wxString::FromUTF8(c.text), wxDefaultPosition,
                                   wxSize(c.width, -1), wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL);
        sizer->Add(box, 0, wxALL, 4);
        kit::fitHeightToText(*box, 1, c.width);
        box->SetSize(box->GetMinSize());
        sizer->SetItemMinSize(box, box->GetMinSize());
        // The frame takes the size its sizer needs first, so that Layout has room to give the box
        // its full fitted height.
        frame->SetClientSize(frame->GetSizer()->ComputeFittingClientSize(frame));
        frame->Layout();
        // GTK allocates sizes while events run, so measuring at once could read a stale layout.
        // The width may fall 20 short: a box of 460 counts as laid out from 440.
        ASSERT_TRUE(sonvela::test::pumpUntil([&] {
            GtkAllocation allocation{};
            gtk_widget_get_allocation(box->GetConnectWidget(), &allocation);
            return gtk_widget_get_mapped(box->GetConnectWidget()) && allocation.width >= c.width - 20 &&
                   sonvela::test::textViewFit(*box).lineHeight > 0;
        }));
        sonvela::test::pumpPending();
        const auto d = sonvela::test::textViewFit(*box);
        EXPECT_LE(d.textBottom, d.visible) << "the text ends below what the box shows";
        // With a line height of 18 and text ending at 54, a visible height from 54 to 89 passes
        // both checks.
        EXPECT_LT(d.visible - d.textBottom, 2 * d.lineHeight) << "more than a spare line";
        // Destroying the box also takes it out of the sizer, so the next case is laid out alone.
        box->Destroy();
    }
    frame->Destroy();
    sonvela::test::pumpPending();
}
