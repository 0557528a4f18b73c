// What a screen reader hears from accessibles it still holds after their widgets went: a state set
// that says "defunct", never nothing, and no toolkit critical (the test runner fails on those). The
// program installs the answer at start-up, as the test runner does.

#include "gui_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>

using sonvela::test::pumpPending;

namespace {

// An owned reference to an accessible, as the accessibility bridge keeps one.
using HeldAccessible = std::unique_ptr<AtkObject, decltype(&g_object_unref)>;

HeldAccessible hold(AtkObject* accessible) {
    return {ATK_OBJECT(g_object_ref(accessible)), &g_object_unref};
}

AtkObject* accessibleOf(wxWindow* window) {
    GtkWidget* widget = window->GetConnectWidget();
    return gtk_widget_get_accessible(widget ? widget : window->GetHandle());
}

bool saysDefunct(AtkObject* accessible) {
    AtkStateSet* states = atk_object_ref_state_set(accessible);
    if (!states)
        return false;
    const bool defunct = atk_state_set_contains_state(states, ATK_STATE_DEFUNCT);
    g_object_unref(states);
    return defunct;
}

TEST(GoneWidgetStates, ControlsThatWentSayDefunctAndLiveOnesDoNot) {
    wxFrame* frame = kittest::showFrame("gone widgets");
    // The kinds GTK answered with no state set once their widget went.
    std::vector<std::pair<const char*, std::function<wxWindow*()>>> kinds = {
        {"button", [&] { return new wxButton(frame, wxID_ANY, "Send"); }},
        {"label", [&] { return new wxStaticText(frame, wxID_ANY, "Caption"); }},
        {"entry", [&] { return new wxTextCtrl(frame, wxID_ANY, "typed"); }},
        {"text view", [&] { return new wxTextCtrl(frame, wxID_ANY, "lines", {}, {}, wxTE_MULTILINE); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        wxWindow* control = make();
        pumpPending();
        const HeldAccessible held = hold(accessibleOf(control));
        EXPECT_FALSE(saysDefunct(held.get()));
        delete control;
        pumpPending();
        EXPECT_TRUE(saysDefunct(held.get()));
    }
    frame->Destroy();
    pumpPending();
}

// While a page is taken out of its notebook, GTK tells listeners the page accessible lost its parent,
// and a listener that asks it its state and name then (as the bridge does for a screen reader) made
// GTK look for the tab of a page the notebook no longer had.
void askStateAndName(GObject* object, GParamSpec*, gpointer asked) {
    auto* accessible = ATK_OBJECT(object);
    if (AtkStateSet* states = atk_object_ref_state_set(accessible))
        g_object_unref(states);
    (void)atk_object_get_name(accessible);
    ++*static_cast<int*>(asked);
}

TEST(GoneWidgetStates, APageLeavingItsNotebookAnswersWithoutAskingForItsTab) {
    wxFrame* frame = kittest::showFrame("notebook");
    auto* notebook = new wxNotebook(frame, wxID_ANY);
    notebook->AddPage(new wxPanel(notebook), "First");
    notebook->AddPage(new wxPanel(notebook), "Second");
    pumpPending();
    AtkObject* book = accessibleOf(notebook);
    ASSERT_EQ(atk_object_get_n_accessible_children(book), 2);
    const HeldAccessible page(atk_object_ref_accessible_child(book, 1), &g_object_unref);
    ASSERT_NE(page.get(), nullptr);
    EXPECT_STREQ(atk_object_get_name(page.get()), "Second");
    EXPECT_FALSE(saysDefunct(page.get()));

    int asked = 0;
    g_signal_connect(page.get(), "notify::accessible-parent", G_CALLBACK(askStateAndName), &asked);
    notebook->DeletePage(1);
    pumpPending();
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(saysDefunct(page.get()));
    g_signal_handlers_disconnect_by_func(page.get(), reinterpret_cast<gpointer>(askStateAndName), &asked);
    frame->Destroy();
    pumpPending();
}

} // namespace
