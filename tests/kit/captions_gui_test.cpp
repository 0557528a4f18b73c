// What the kit tells assistive technology about a form, read back from the ATK objects: captioned
// controls are named by their captions and tied to them both ways, also once realised and after a
// caption changes; status lines carry the status role and speak only news about a screen on view;
// a slider's live value follows its position.

#include "a11y/accessible_object.h"
#include "a11y/recording_announcer.h"
#include "context/app_context.h"
#include "gui_fixture.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/view_panel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

namespace kittest {

using sonvela::a11y::accessibleDescription;
using sonvela::a11y::accessibleName;
using sonvela::a11y::labelledByNames;
using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

class Form final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    std::vector<std::pair<wxWindow*, std::string>> captioned; ///< each control and what names it
    wxTextCtrl* uncaptioned = nullptr;
    wxButton* button = nullptr;
    wxCheckBox* check = nullptr;
    wxSlider* slider = nullptr;
    wxSlider* position = nullptr;
    wxStaticText* status = nullptr;
    wxSlider* afterStatus = nullptr; ///< a control of the screen's own, right after the status line
    CountingSource rows{3};

protected:
    void initUi() override {
        captioned.emplace_back(addTextbox({.caption = "&Title:"}), "Title:");
        captioned.emplace_back(addTextbox({.caption = "Notes", .multiline = true}), "Notes");
        captioned.emplace_back(addChoice({.caption = "Who can see it", .items = {"Everyone", "Followers"}}),
                               "Who can see it");
        slider = addSlider({.caption = "Volume", .value = 40});
        captioned.emplace_back(slider, "Volume");
        captioned.emplace_back(addCheckList({.caption = "Playlists", .items = {"Walks", "Rain"}}),
                               "Playlists");
        captioned.emplace_back(addList({.caption = "People", .source = &rows})->window(), "People");
        uncaptioned = addTextbox({.caption = ""});
        position = addSlider({.caption = "", .maximum = 94});
        kit::setAccessibleName(uncaptioned, "Named by its screen");
        button = addButton({.label = "Send"});
        check = addCheckbox({.label = "Explicit content"});
        addHint({.text = "Only for voxlets that need a warning.", .control = check});
        status = addStatus({.text = "Loading"});
        afterStatus = new wxSlider(this, wxID_ANY, 0, 0, 10);
        layout.add("main", afterStatus, 0, wxALL, 4);
        kit::setAccessibleName(afterStatus, "Seek");
    }
};

class TitledStatus final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    wxStaticText* status = nullptr;

protected:
    void initUi() override { status = addStatus({.text = "R&B night & friends"}); }
};

class CaptionsGui : public ::testing::Test {
protected:
    void SetUp() override {
        frame = showFrame("captions");
        form = new Form(frame);
        form->init();
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(form, 1, wxEXPAND);
        frame->Layout();
        context.announcer = &announcer;
    }
    void TearDown() override {
        frame->Destroy();
        pumpPending();
        sonvela::test::deleteClosedWindows();
    }

    void checkNames(const std::string& when) {
        for (const auto& [control, caption] : form->captioned) {
            EXPECT_EQ(accessibleName(control), caption) << when;
            EXPECT_EQ(labelledByNames(control), std::vector<std::string>{caption}) << when;
        }
    }

    wxFrame* frame = nullptr;
    Form* form = nullptr;
    sonvela::a11y::RecordingAnnouncer announcer;
    sonvela::app::AppContext context;
};

TEST_F(CaptionsGui, CaptionsNameTheirControlsBeforeAndAfterTheyAreRealised) {
    checkNames("when built");
    frame->Layout();
    pumpUntil([&] { return form->IsShownOnScreen(); });
    pumpPending();
    checkNames("once shown");
    // The caption labels its control in turn, as a screen reader walking the texts finds.
    EXPECT_EQ(accessibleName(form->captionOf(form->slider)), "Volume");

    // Controls without a caption keep their own name; a button and a check box are their labels.
    EXPECT_EQ(accessibleName(form->uncaptioned), "Named by its screen");
    EXPECT_TRUE(labelledByNames(form->uncaptioned).empty());
    EXPECT_EQ(accessibleName(form->button), "Send");
    EXPECT_EQ(accessibleName(form->check), "Explicit content");
    EXPECT_EQ(accessibleDescription(form->check), "Only for voxlets that need a warning.");
    // The hint and the status line before the next control caption nothing. The toolkit ties each
    // text to the control after it when it lays out the focus chain, on idle, and GTK would report
    // the status line as that control's label.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(accessibleName(form->afterStatus), "Seek");
    EXPECT_TRUE(labelledByNames(form->afterStatus).empty());
}

TEST_F(CaptionsGui, AChangedCaptionRenamesItsControl) {
    auto* list = form->captioned.back().first;
    form->captionOf(list)->SetLabel("Invites (2)");
    EXPECT_EQ(accessibleName(list), "Invites (2)");
    EXPECT_EQ(labelledByNames(list), std::vector<std::string>{"Invites (2)"});
    form->captionOf(form->slider)->SetLabelText("Hangout & room volume");
    EXPECT_EQ(accessibleName(form->slider), "Hangout & room volume");
    // Emptied, the caption leaves the last name in place rather than none.
    form->captionOf(list)->SetLabel("");
    EXPECT_EQ(accessibleName(list), "Invites (2)");
    EXPECT_TRUE(labelledByNames(list).empty()) << "an empty label names nothing";
}

TEST_F(CaptionsGui, AStatusLineSpeaksNewsOnlyWhileItsScreenShows) {
    EXPECT_TRUE(sonvela::a11y::isStatusBar(form->status)) << "found by screen readers by its role";
    EXPECT_EQ(form->status->GetName(), "status");

    form->Hide();
    kit::reportStatus(context, form->status, "Couldn't load: resting", sonvela::a11y::kInterrupt);
    EXPECT_EQ(form->status->GetLabel(), "Couldn't load: resting") << "it waits in the line";
    EXPECT_TRUE(announcer.spoken.empty()) << "a hidden screen says nothing";

    form->Show();
    frame->Layout();
    ASSERT_TRUE(pumpUntil([&] { return sonvela::a11y::isShowing(form->status); }));
    kit::reportStatus(context, form->status, "Nothing here yet", sonvela::a11y::kQueue);
    ASSERT_EQ(announcer.spoken.size(), 1u);
    EXPECT_EQ(announcer.spoken[0].text, "Nothing here yet");
    EXPECT_EQ(announcer.spoken[0].mode, sonvela::a11y::kQueue);
    kit::reportStatus(context, form->status, "Nothing here yet", sonvela::a11y::kQueue);
    EXPECT_EQ(announcer.spoken.size(), 1u) << "the same empty result is no news";
}

// A failure that comes again (the member pressed F5 and it still fails) is said again: otherwise the
// key seems to do nothing.
TEST_F(CaptionsGui, AFailureSaidAgainIsSpokenAgain) {
    ASSERT_TRUE(pumpUntil([&] { return sonvela::a11y::isShowing(form->status); }));
    for (int attempt = 1; attempt <= 2; ++attempt)
        kit::reportStatus(context, form->status, "Couldn't load: resting", sonvela::a11y::kInterrupt);
    ASSERT_EQ(announcer.spoken.size(), 2u);
    EXPECT_EQ(announcer.spoken[1].text, "Couldn't load: resting");
    EXPECT_EQ(announcer.spoken[1].mode, sonvela::a11y::kInterrupt);
}

// What the service and members write reaches the line as written: an ampersand is no mnemonic there.
TEST_F(CaptionsGui, AStatusLineShowsAndNamesAnAmpersand) {
    const wxString title = "R&B night & friends";
    kit::reportStatus(context, form->status, "Couldn't open " + title, sonvela::a11y::kInterrupt);
    EXPECT_EQ(form->status->GetLabelText(), "Couldn't open " + title);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(form->status->GetHandle())),
                 "Couldn't open R&B night & friends");
    EXPECT_EQ(accessibleName(form->status), "Couldn't open R&B night & friends");

    // A line made with its first text takes it the same way.
    auto* panel = new TitledStatus(frame);
    panel->init();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(panel->status->GetHandle())), "R&B night & friends");
}

TEST_F(CaptionsGui, ASlidersLiveValueFollowsItsPosition) {
    int seconds = 0;
    auto* slider = form->position;
    // A screen reader reads the value text in place of the slider's number.
    auto valueText = [&] { return sonvela::a11y::accessibleAttribute(slider, "valuetext"); };
    kit::setAccessibleValue(slider, "Position", [&] { return wxString::Format("0:%02d of 1:34", seconds); });
    EXPECT_EQ(accessibleName(slider), "Position");
    EXPECT_EQ(valueText(), "0:00 of 1:34");
    EXPECT_EQ(accessibleDescription(slider), "") << "said once, as the value";
    // Moved from code, as a playing voxlet moves it, without a word from the caller.
    seconds = 37;
    slider->SetValue(37);
    EXPECT_EQ(valueText(), "0:37 of 1:34");
    seconds = 38;
    slider->SetValue(38);
    EXPECT_EQ(valueText(), "0:38 of 1:34");
    pumpUntil([&] { return slider->IsShownOnScreen(); });
    pumpPending();
    EXPECT_EQ(accessibleName(slider), "Position") << "realising it keeps the name";
    EXPECT_EQ(valueText(), "0:38 of 1:34");
}

} // namespace
} // namespace kittest
