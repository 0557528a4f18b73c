/*
 * Runs modal form dialogs and their controls in real windows, with the clicks made from code. A
 * dialog's run() holds the test until the dialog ends, so the steps are queued with CallAfter
 * beforehand, execute inside the modal loop, and finish with a click or a completion that lets
 * run() return the id to check. Submitting is asynchronous: the submit handler receives a
 * completion callback, which the tests mostly store and call later with true or false to choose
 * the outcome. The last two tests need no dialog and put a panel or a list straight into the frame
 * to read back what assistive technology is told.
 */
#include "a11y/accessible_object.h"
#include "a11y/recording_announcer.h"
#include "gui_fixture.h"
#include "kit/accessibility.h"
#include "kit/form_dialog.h"
#include "kit/questions.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "kit/virtual_list.h"
#include "support/screen_reader.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

// The pointers stay null until initUi has run. The test that reads them calls init() itself; the
// dialog tests only hand the panel over and never touch its fields.
class Body final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    wxCheckBox* box = nullptr;
    wxSlider* slider = nullptr;
    wxTextCtrl* text = nullptr;

protected:
    void initUi() override {
        box = addCheckbox({.label = "Keep me signed in"});
        // The bare ampersand has to reach the check box's accessible description unchanged, which
        // a test below compares word for word.
        addHint({.text = "You stay signed in on this computer & nowhere else.", .control = box});
        slider = addSlider({.caption = "Volume", .value = 3, .minimum = 0, .maximum = 10});
        text = addTextbox({.caption = "Name"});
    }
};

// Handlers run synchronously, so their effects can be checked as soon as this returns. A missing
// button fails the test but leaves only this helper: the caller's later steps still run.
void click(wxWindow* dialog, int id) {
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

class FormGui : public ::testing::Test {
protected:
    void SetUp() override { frame = kittest::showFrame("form"); }
    // Destroy only queues a top-level window for deletion; pumping the loop lets it really go
    // before the next test opens its own.
    void TearDown() override {
        frame->Destroy();
        pumpPending();
    }
    wxFrame* frame = nullptr;
};

} // namespace

TEST_F(FormGui, WithoutSubmitTheButtonClosesAtOnce) {
    kit::FormDialog dialog(frame, {.title = "About", .affirmativeLabel = "Close"});
    // The dialog is the body's parent and deletes it, so the test must not.
    dialog.body = new Body(&dialog);
    wxTheApp->CallAfter([&] {
        EXPECT_GE(dialog.GetSize().GetWidth(), dialog.FromDIP(460));
        // No cancelLabel was given, so there is no cancel button to find.
        EXPECT_EQ(dialog.FindWindow(wxID_CANCEL), nullptr);
        click(&dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.run(), wxID_OK);
}

TEST_F(FormGui, SubmitRunsOnceAtATimeAndClosesOnlyOnSuccess) {
    int submits = 0;
    std::function<void(bool)> pending;
    kit::FormDialog dialog(frame, {.title = "Profile",
                                   .affirmativeLabel = "Save",
                                   .cancelLabel = "Cancel",
                                   .submit =
                                       [&](std::function<void(bool)> done) {
                                           ++submits;
                                           pending = std::move(done);
                                       },
                                   .busyText = "Saving"});
    dialog.body = new Body(&dialog);
    wxTheApp->CallAfter([&] {
        auto* ok = dialog.FindWindow(wxID_OK);
        click(&dialog, wxID_OK);
        // This click comes while the first submit is still unanswered and must be swallowed, so
        // the count stays at 1.
        click(&dialog, wxID_OK);
        EXPECT_EQ(submits, 1);
        EXPECT_EQ(ok->GetLabel(), "Saving");
        // A refusal gives the button its label back, keeps the dialog open and lets the next click
        // submit again; only the later true ends run().
        pending(false);
        EXPECT_EQ(ok->GetLabel(), "Save");
        EXPECT_TRUE(dialog.IsModal());
        click(&dialog, wxID_OK);
        EXPECT_EQ(submits, 2);
        pending(true);
    });
    EXPECT_EQ(dialog.run(), wxID_OK);
}

// A screen reader reads a rename of the focused button late, after the outcome the program said: the
// button keeps its name for it, and only work that plainly takes a while is said to be busy.
TEST_F(FormGui, TheBusyStateIsSaidOnlyWhileSlowWorkRuns) {
    sonvela::a11y::RecordingAnnouncer announcer;
    // The voice is a bare pointer to a local object, so it is set back to null before the
    // announcer goes out of scope.
    kit::setQuestionVoice(&announcer);
    bool refuse = true;
    std::function<void(bool)> pending;
    kit::FormDialog dialog(frame, {.title = "New playlist",
                                   .affirmativeLabel = "Create",
                                   .cancelLabel = "Cancel",
                                   .submit =
                                       [&](std::function<void(bool)> done) {
                                           if (refuse)
                                               done(false); // refused before anything is sent
                                           else
                                               pending = std::move(done);
                                       },
                                   .busyText = "Saving",
                                   .busyAfter = std::chrono::milliseconds(30)});
    dialog.body = new Body(&dialog);
    wxTheApp->CallAfter([&] {
        auto* ok = dialog.FindWindow(wxID_OK);
        click(&dialog, wxID_OK);
        // The refusal came from within the submit handler, before click returned, so the label is
        // already back without any pumping.
        EXPECT_EQ(ok->GetLabel(), "Create");
        refuse = false;
        click(&dialog, wxID_OK);
        EXPECT_EQ(ok->GetLabel(), "Saving");
        EXPECT_EQ(sonvela::a11y::accessibleName(ok), "Create");
        EXPECT_TRUE(pumpUntil([&] { return !announcer.spoken.empty(); }));
        // Said once, for the slow try alone: the refused one's wait never ran out.
        EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Saving"});
        pending(false);
        EXPECT_EQ(ok->GetLabel(), "Create");
        EXPECT_EQ(sonvela::a11y::accessibleName(ok), "Create");
        // This try is answered at once, before its 30 ms can run out, so the list of spoken texts
        // must still hold a single "Saving" at the end.
        click(&dialog, wxID_OK);
        pending(true);
    });
    EXPECT_EQ(dialog.run(), wxID_OK);
    pumpPending();
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Saving"}) << "nothing of a wait after its outcome";
    kit::setQuestionVoice(nullptr);
}

TEST_F(FormGui, ACompletionAfterCancelOrAfterTheDialogIsGoneDoesNothing) {
    // Declared outside the inner block so that the completion outlives the dialog and can still be
    // called after it.
    std::function<void(bool)> pending;
    {
        kit::FormDialog dialog(frame,
                               {.title = "Report",
                                .affirmativeLabel = "Send",
                                .cancelLabel = "Cancel",
                                .submit = [&](std::function<void(bool)> done) { pending = std::move(done); },
                                .busyText = "Sending"});
        dialog.body = new Body(&dialog);
        wxTheApp->CallAfter([&] {
            click(&dialog, wxID_OK);
            // Cancel has to work while a submit is unanswered; run() then returns wxID_CANCEL.
            click(&dialog, wxID_CANCEL);
        });
        EXPECT_EQ(dialog.run(), wxID_CANCEL);
        pending(true); // no longer modal: nothing happens
        EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetLabel(), "Send");
        // If the submit handler runs here, it stores a fresh, unanswered completion, which is then
        // the one called after the dialog is destroyed.
        click(&dialog, wxID_OK);
    }
    pending(true); // the dialog is gone
}

TEST_F(FormGui, HintsDescribeTheirControlAndValuesAreLive) {
    auto* body = new Body(frame);
    body->init();
    // A sizer is set only if the frame has none, so the next line can count on GetSizer() and an
    // existing one is not replaced.
    frame->GetSizer() ? void() : frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->GetSizer()->Add(body, 1, wxEXPAND);
    frame->Layout();
    EXPECT_EQ(sonvela::a11y::accessibleDescription(body->box),
              "You stay signed in on this computer & nowhere else.");
    int volume = 3;
    // A slider's live value is what a screen reader reads as its value.
    kit::setAccessibleValue(body->slider, "Volume", [&] { return wxString::Format("%d of 10", volume); });
    EXPECT_EQ(sonvela::a11y::accessibleName(body->slider), "Volume");
    EXPECT_EQ(sonvela::a11y::accessibleAttribute(body->slider, "valuetext"), "3 of 10");
    // The callback holds volume by reference and reads it afresh: the text goes from "3 of 10" to
    // "7 of 10" although the slider itself stays at 3.
    volume = 7;
    kit::notifyValueChanged(body->slider);
    EXPECT_EQ(sonvela::a11y::accessibleAttribute(body->slider, "valuetext"), "7 of 10");
    // Any other control describes it.
    int count = 3;
    kit::setAccessibleValue(body->text, "Name", [&] { return wxString::Format("%d people", count); });
    EXPECT_EQ(sonvela::a11y::accessibleDescription(body->text), "3 people");
    count = 7;
    kit::notifyValueChanged(body->text);
    EXPECT_EQ(sonvela::a11y::accessibleDescription(body->text), "7 people");
    kit::setAccessibleDescription(body->text, "Loudness");
    count = 9;
    kit::notifyValueChanged(body->text); // the description replaced the live value
    EXPECT_EQ(sonvela::a11y::accessibleDescription(body->text), "Loudness");

    // An empty field takes the text as it is, with the caret after its 5 characters. A filled one
    // gets a space between: "@ann" before "hello" gives "@ann hello", caret at the end.
    kit::prependText(*body->text, "hello");
    EXPECT_EQ(body->text->GetValue(), "hello");
    EXPECT_EQ(body->text->GetInsertionPoint(), 5);
    kit::prependText(*body->text, "@ann");
    EXPECT_EQ(body->text->GetValue(), "@ann hello");
    EXPECT_EQ(body->text->GetInsertionPoint(), body->text->GetLastPosition());
    // Blank text counts as nothing to take: the result is empty and the field keeps its three
    // spaces. Real text comes back trimmed, "  word " as "word", and the field is emptied.
    body->text->ChangeValue("   ");
    EXPECT_EQ(kit::takeText(*body->text), "");
    EXPECT_EQ(body->text->GetValue(), "   ");
    body->text->ChangeValue("  word ");
    EXPECT_EQ(kit::takeText(*body->text), "word");
    EXPECT_TRUE(body->text->IsEmpty());
}

// The row a screen reader hears, read from outside the program over AT-SPI.
TEST_F(FormGui, ScreenReaderReadsTheFocusedRowOverAtSpi) {
    if (!sonvela::test::accessibleTreeReadable())
        GTEST_SKIP() << sonvela::test::whyTreeUnreadable();
    kittest::CountingSource source(12);
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    kit::VirtualList list(frame, source, {.name = "Comments"});
    frame->GetSizer()->Add(list.window(), 1, wxEXPAND);
    frame->Layout();
    list.focus();
    // Rows are selected from zero but spoken from one, so index 4 is read as "Row 5 of 12".
    list.select(4);
    // Focus arrives through the event loop, so it is awaited before the tree is read; the row is
    // expected to be marked as focused there.
    pumpUntil([&] { return wxWindow::FindFocus() == list.window(); });
    pumpPending();

    const std::string output = sonvela::test::readAccessibleTree();
    EXPECT_NE(output.find("[table] 'Comments'"), std::string::npos) << output;
    EXPECT_NE(output.find("'Row 5 of 12' *focused*"), std::string::npos) << output;
}
