#include "a11y/accessible_object.h"
#include "gui_fixture.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

class ListView final : public kit::ViewPanel {
public:
    explicit ListView(wxWindow* parent) : ViewPanel(parent), source(200) {}
    wxWindow* focusTarget() override { return m_list->window(); }
    kit::VirtualList& list() { return *m_list; }
    kittest::CountingSource source;

protected:
    void initUi() override {
        m_list = addList({.caption = "People", .source = &source});
        addButton({.label = "Load more"});
    }

private:
    kit::VirtualList* m_list = nullptr;
};

class FormView final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    wxTextCtrl* box() { return m_box; }
    wxButton* send() { return m_send; }
    wxButton* close() { return m_close; }
    int escapes = 0;
    bool handleEscape = false;
    bool keep = false; ///< refuses to leave, as a page holding unsent text whose member keeps it
    int leaveAsks = 0;
    bool confirmLeave() override {
        ++leaveAsks;
        return !keep;
    }

protected:
    void initUi() override {
        m_box = addTextbox({.caption = "&Message:"});
        m_send = addButton({.label = "Send", .onClick = [] {}, .focusable = false});
        m_close = addButton({.label = "Close", .onClick = [this] { closed = kit::closeIfTop(this); }});
        if (handleEscape)
            onEscape([this] { ++escapes; });
    }

public:
    bool closed = false;

private:
    wxTextCtrl* m_box = nullptr;
    wxButton* m_send = nullptr;
    wxButton* m_close = nullptr;
};

class StackGui : public ::testing::Test {
protected:
    void SetUp() override {
        frame = kittest::showFrame("stack");
        page = new kit::StackPage(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
    }
    void TearDown() override {
        frame->Destroy();
        pumpPending();
    }
    template <typename View> View* make(const wxString& title) {
        auto* view = new View(page->stack);
        view->init();
        view->setTitle(title);
        return view;
    }

    wxFrame* frame = nullptr;
    kit::StackPage* page = nullptr;
};

} // namespace

TEST_F(StackGui, PushAndPopRestoreTheFocusToTheRowLeft) {
    auto* root = make<ListView>("Home");
    page->stack->reset(root);
    root->list().focus();
    pumpUntil([&] { return wxWindow::FindFocus() == root->list().window(); });
    for (int i = 0; i < 5; ++i)
        kittest::press(WXK_DOWN);
    pumpUntil([&] { return root->list().selection() == 5u; });
    ASSERT_EQ(root->list().selection(), 5u);

    auto* form = make<FormView>("Voxlet");
    page->stack->push(form);
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == form->box(); }));
    EXPECT_FALSE(root->IsShown());
    EXPECT_TRUE(page->header->IsShown());

    auto* third = make<FormView>("");
    page->stack->push(third);
    auto* last = make<FormView>("Comments");
    page->stack->push(last);
    EXPECT_EQ(page->titleText->GetLabelText(),
              wxString::FromUTF8("Home  \xE2\x80\xBA  Voxlet  \xE2\x80\xBA  Comments"));

    ASSERT_TRUE(page->stack->pop());
    ASSERT_TRUE(page->stack->pop());
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == form->box(); }));

    kittest::press(WXK_ESCAPE); // Escape on a page above the root goes back
    EXPECT_TRUE(pumpUntil([&] { return page->stack->top() == root; }));
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == root->list().window(); }));
    EXPECT_EQ(root->list().selection(), 5u);
    EXPECT_EQ(root->list().selectedKey(), "k5");
    EXPECT_FALSE(page->header->IsShown());
    EXPECT_FALSE(page->stack->pop()); // the root stays
}

TEST_F(StackGui, PushWithTheFocusOutsideForgetsAndFallsBackToTheFocusTarget) {
    auto* root = make<ListView>("Home");
    page->stack->reset(root);
    auto* outside = new wxTextCtrl(frame, wxID_ANY);
    frame->GetSizer()->Add(outside);
    frame->Layout();
    outside->SetFocus();
    pumpUntil([&] { return wxWindow::FindFocus() == outside; });
    page->stack->push(make<FormView>("Next"));
    page->stack->rememberFocus();
    ASSERT_TRUE(page->stack->pop());
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == root->list().window(); }));
}

TEST_F(StackGui, AViewClosesItselfFromItsOwnHandlerAndIsDestroyedAfterwards) {
    page->stack->reset(make<ListView>("Home"));
    auto* form = make<FormView>("Form");
    page->stack->push(form);
    wxWeakRef<wxWindow> alive(form);
    wxCommandEvent click(wxEVT_BUTTON, form->close()->GetId());
    click.SetEventObject(form->close());
    form->close()->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(form->closed);
    EXPECT_TRUE(alive); // still there while its handler runs
    EXPECT_TRUE(pumpUntil([&] {
        wxTheApp->ProcessIdle(); // scheduled destruction happens at idle time
        return !alive;
    }));
    EXPECT_EQ(page->stack->pages().size(), 1u);
}

// A root swapped out while it holds the focus stays, hidden, until a moment after the focus has
// landed on a live control, so a screen reader that handles that focus late still finds the control
// it read last and says the way to the new one; one swapped out without the focus, and a page
// popped (whose own menu or question may still be open), go at the next idle time.
TEST_F(StackGui, ARootSwappedOutWithTheFocusGoesAMomentAfterTheFocusLandedElsewhere) {
    const auto wait = std::chrono::milliseconds(400);
    kit::ViewStack::setParkedWait(wait);
    auto* root = make<ListView>("Home");
    page->stack->reset(root);
    root->list().focus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == root->list().window(); }));
    wxWeakRef<wxWindow> held(root);
    auto* next = make<ListView>("Hangouts");
    page->stack->reset(next);
    const auto left = std::chrono::steady_clock::now();
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(held) << "gone at the idle time right after it left";
    EXPECT_FALSE(root->IsShown());
    page->stack->restoreFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == next->list().window(); }));
    ASSERT_TRUE(pumpUntil([&] {
        wxTheApp->ProcessIdle();
        return !held;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - left, wait) << "gone before the focus had settled";

    // Without the focus, at the next idle time as ever.
    auto* outside = new wxTextCtrl(frame, wxID_ANY);
    frame->GetSizer()->Add(outside);
    frame->Layout();
    outside->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == outside; }));
    wxWeakRef<wxWindow> plain(next);
    page->stack->reset(make<ListView>("Notifications"));
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(plain);

    // A popped page holding the focus goes at once too.
    auto* form = make<FormView>("Form");
    page->stack->push(form);
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == form->box(); }));
    wxWeakRef<wxWindow> popped(form);
    ASSERT_TRUE(page->stack->pop());
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(popped);
    kit::ViewStack::setParkedWait(std::chrono::milliseconds(0));
}

TEST_F(StackGui, EscapeHandledByTheViewDoesNotGoBack) {
    page->stack->reset(make<ListView>("Home"));
    auto* form = new FormView(page->stack);
    form->handleEscape = true;
    form->init();
    page->stack->push(form);
    pumpUntil([&] { return wxWindow::FindFocus() == form->box(); });
    kittest::press(WXK_ESCAPE);
    pumpUntil([&] { return form->escapes > 0; });
    EXPECT_EQ(form->escapes, 1);
    EXPECT_EQ(page->stack->top(), form);
    kittest::press(WXK_ESCAPE, wxMOD_SHIFT);
    pumpPending();
    EXPECT_EQ(page->stack->top(), form);
}

TEST_F(StackGui, BackAsksThePageAndAPageThatKeepsItselfStays) {
    auto* root = make<ListView>("Home");
    page->stack->reset(root);
    auto* form = make<FormView>("Comment");
    page->stack->push(form);
    pumpUntil([&] { return wxWindow::FindFocus() == form->box(); });
    form->keep = true;
    const auto clickBack = [&] {
        wxCommandEvent click(wxEVT_BUTTON, page->backButton->GetId());
        click.SetEventObject(page->backButton);
        page->backButton->ProcessWindowEvent(click);
    };
    kittest::press(WXK_ESCAPE);
    pumpPending();
    clickBack();
    pumpPending();
    EXPECT_TRUE(page->stack->back()) << "the key or command was taken, though the page stays";
    EXPECT_EQ(form->leaveAsks, 3);
    EXPECT_EQ(page->stack->top(), form);

    form->keep = false;
    clickBack();
    EXPECT_EQ(form->leaveAsks, 4);
    EXPECT_EQ(page->stack->top(), root);
    EXPECT_FALSE(page->stack->back()) << "nothing under the root";

    // A page that closes itself (its voxlet deleted) is not asked.
    auto* closing = make<FormView>("Gone");
    closing->keep = true;
    page->stack->push(closing);
    EXPECT_TRUE(page->stack->pop());
    EXPECT_EQ(closing->leaveAsks, 0);
}

TEST_F(StackGui, PanelBuildersNameCaptionAndPlaceControls) {
    auto* form = make<FormView>("Form");
    page->stack->reset(form);
    // The caption comes right before its control among the parent's children.
    const auto& children = form->GetChildren();
    auto it = std::find(children.begin(), children.end(), form->box());
    ASSERT_NE(it, children.begin());
    auto* caption = dynamic_cast<wxStaticText*>(*std::prev(it));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetLabelText(), "Message:");
    EXPECT_EQ(form->focusTarget(), form->box());
    // A button kept out of keyboard navigation still exists and works by name.
    EXPECT_FALSE(form->send()->AcceptsFocusFromKeyboard());
    EXPECT_EQ(kit::findViewStack(form->box()), page->stack);
    EXPECT_FALSE(kit::closeIfTop(form)); // the only page cannot close
}

namespace {
class LayoutView final : public kit::ViewPanel {
public:
    using ViewPanel::layout;
    using ViewPanel::ViewPanel;
    kittest::CountingSource first{3};
    kittest::CountingSource second{4};
    wxWeakRef<wxWindow> firstList;
    wxWeakRef<wxWindow> secondList;
    wxChoice* output = nullptr;
    wxButton* play = nullptr;
    wxTextCtrl* search = nullptr;

protected:
    void initUi() override {
        addSection({.title = "Audio"});
        output = addChoice({.caption = "&Output:", .section = "audio"});
        play = addButton({.label = "Play", .section = "controls"});
        search = addTextbox({.caption = "Search", .section = "controls"});
        firstList = addList({.caption = "Results", .source = &first, .section = "audio"})->window();
        secondList = addList({.caption = "Results", .source = &second, .section = "audio"})->window();
    }
};
} // namespace

TEST_F(StackGui, SectionsRowsAndCaptions) {
    auto* view = new LayoutView(page->stack);
    view->init();
    page->stack->reset(view);
    pumpPending();
    // Controls of a section are children of its box; a choice without items selects nothing.
    auto* output = view->output;
    EXPECT_EQ(output->GetParent(), view->layout.boxes.at("audio"));
    EXPECT_EQ(output->GetSelection(), wxNOT_FOUND);
    // A name used for the first time becomes a row in the root column; a caption there loses its
    // top border and is centred.
    auto* row = dynamic_cast<wxBoxSizer*>(view->layout.sizers.at("controls"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetOrientation(), wxHORIZONTAL);
    auto* item = row->GetItem(view->captionOf(view->search));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetFlag() & wxTOP, 0);
    EXPECT_NE(item->GetFlag() & wxALIGN_CENTER_VERTICAL, 0);
    auto* columnCaption = view->layout.sizers.at("audio")->GetItem(view->captionOf(output));
    ASSERT_NE(columnCaption, nullptr);
    EXPECT_NE(columnCaption->GetFlag() & wxTOP, 0);
    // Two lists with one caption are two lists: the panel keeps each, and each keeps its caption.
    ASSERT_TRUE(view->firstList && view->secondList);
    EXPECT_NE(view->captionOf(view->firstList.get()), view->captionOf(view->secondList.get()));
    // Controls in sections are not direct children, so the first focus target is the row's button
    // (rows belong to the panel itself).
    EXPECT_EQ(view->focusTarget(), view->play);
    EXPECT_EQ(sonvela::a11y::accessibleName(page->backButton), "Back");
}

TEST_F(StackGui, OpeningAPageAlreadyOnTheStackGoesBackToItInsteadOfStackingACopy) {
    auto* root = make<ListView>("Home");
    page->stack->reset(root);
    int built = 0;
    auto open = [&](const std::string& key, const wxString& title) {
        return kit::openPage(*page->stack, key, [&] {
            ++built;
            auto* view = new ListView(page->stack);
            view->setTitle(title);
            return view;
        });
    };
    auto* voxlet = static_cast<ListView*>(open(kit::pageKey("voxlet", "vx-1"), "Voxlet"));
    ASSERT_NE(voxlet, nullptr);
    voxlet->list().select(7);
    voxlet->list().focus();
    pumpUntil([&] { return wxWindow::FindFocus() == voxlet->list().window(); });
    ASSERT_NE(open(kit::pageKey("profile", "u-1"), "Profile"), nullptr);
    ASSERT_NE(open(kit::pageKey("voxlet", "vx-2"), "Other voxlet"), nullptr);
    ASSERT_EQ(page->stack->pages().size(), 4u);

    // The first voxlet again: the two pages above it go, as Back twice would, and it is not rebuilt.
    EXPECT_EQ(open(kit::pageKey("voxlet", "vx-1"), "Voxlet"), nullptr);
    EXPECT_EQ(built, 3);
    EXPECT_EQ(page->stack->pages(), (std::vector<kit::ViewPanel*>{root, voxlet}));
    EXPECT_EQ(page->titleText->GetLabelText(), wxString::FromUTF8("Home  \xE2\x80\xBA  Voxlet"));
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == voxlet->list().window(); }));
    EXPECT_EQ(voxlet->list().selectedKey(), "k7") << "the page keeps its place";

    // The page on top asked for again stays; pages without a key never match.
    EXPECT_EQ(open(kit::pageKey("voxlet", "vx-1"), "Voxlet"), nullptr);
    EXPECT_FALSE(page->stack->bringBack(""));
    EXPECT_FALSE(page->stack->bringBack(kit::pageKey("profile", "u-1"))) << "the profile page has gone";
    EXPECT_EQ(page->stack->pages().size(), 2u);
}
