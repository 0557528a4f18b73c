// A read-only field whose text the program changes while it may hold the focus: the field shows the
// new text, and its accessible sends no text or caret events for it (a screen reader that handled
// such events after the focus took the field silently). A plain change, for contrast, sends both,
// so the test would see them.

#include "gui_fixture.h"
#include "kit/field_text.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include <tuple>

using sonvela::test::pumpPending;

namespace {

struct Heard {
    int caretMoves = 0;
    int textChanges = 0;
};

void onCaret(AtkObject*, gint, gpointer data) {
    ++static_cast<Heard*>(data)->caretMoves;
}

void onText(AtkObject*, gint, gint, gpointer data) {
    ++static_cast<Heard*>(data)->textChanges;
}

// What the field's accessible tells while `change` runs.
template <typename Change> Heard heardDuring(wxTextCtrl& field, Change change) {
    AtkObject* accessible = gtk_widget_get_accessible(field.GetConnectWidget());
    Heard heard;
    const gulong caret = g_signal_connect(accessible, "text-caret-moved", G_CALLBACK(onCaret), &heard);
    const gulong inserted = g_signal_connect(accessible, "text-changed::insert", G_CALLBACK(onText), &heard);
    const gulong deleted = g_signal_connect(accessible, "text-changed::delete", G_CALLBACK(onText), &heard);
    change();
    pumpPending();
    g_signal_handler_disconnect(accessible, caret);
    g_signal_handler_disconnect(accessible, inserted);
    g_signal_handler_disconnect(accessible, deleted);
    return heard;
}

} // namespace

TEST(FieldText, AQuietChangeShowsTheTextAndTellsNothingWhereAPlainOneTellsBoth) {
    wxFrame* frame = kittest::showFrame("prompt");
    auto* field = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY);
    frame->Layout();
    field->SetFocus();
    ASSERT_TRUE(sonvela::test::pumpUntil([&] { return gtk_widget_get_mapped(field->GetConnectWidget()); }));
    pumpPending();

    const Heard plain =
        heardDuring(*field, [&] { field->ChangeValue(wxString::FromUTF8("Opening the table\u2026")); });
    EXPECT_GT(plain.textChanges, 0);
    EXPECT_GT(plain.caretMoves, 0);

    for (const wxString text : {"Your turn. Roll the dice.", "", "River Okafor's turn."}) {
        SCOPED_TRACE(text.utf8_string());
        const Heard quiet = heardDuring(*field, [&] { kit::replaceFieldText(*field, text); });
        EXPECT_EQ(field->GetValue(), text);
        EXPECT_EQ(quiet.textChanges, 0);
        EXPECT_EQ(quiet.caretMoves, 0);
    }

    // A page's summary filled with the reader's place kept, or held within a shorter text, as quietly.
    kit::replaceFieldText(*field, "Book club, week seven");
    field->SetInsertionPoint(5);
    for (const auto& [text, caret, lands] : {std::tuple{"Book club, week seven: the lighthouse", 5L, 5L},
                                             std::tuple{"Book", 12L, 4L}, std::tuple{"", 3L, 0L}}) {
        SCOPED_TRACE(text);
        const Heard quiet = heardDuring(*field, [&] { kit::replaceFieldText(*field, text, caret); });
        EXPECT_EQ(field->GetValue(), text);
        EXPECT_EQ(field->GetInsertionPoint(), lands);
        EXPECT_EQ(quiet.textChanges, 0);
        EXPECT_EQ(quiet.caretMoves, 0);
    }

    // The field still tells of changes the program makes otherwise, and of the member's own.
    const Heard after = heardDuring(*field, [&] { field->ChangeValue("Game over."); });
    EXPECT_GT(after.textChanges, 0);
    frame->Destroy();
    pumpPending();
}

TEST(FieldText, AOneLineFieldTakesItsValueAsUsual) {
    wxFrame* frame = kittest::showFrame("one line");
    auto* field = new wxTextCtrl(frame, wxID_ANY, "before", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    kit::replaceFieldText(*field, "after");
    EXPECT_EQ(field->GetValue(), "after");
    frame->Destroy();
    pumpPending();
}
