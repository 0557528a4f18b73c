// A form that refuses what was typed sends the member to the field the refusal is about, which
// carries it as its description. A running screen reader says it there as the focus arrives, so the
// program does not say it as well; with the focus already on the field the reader reads the field's
// changed description; without a screen reader the program says it. Over the program's own forms, against
// the local service.

#include "a11y/accessible_object.h"
#include "context/command_ids.h"
#include "kit/form_dialog.h"
#include "kit/virtual_list.h"
#include "program_fixture.h"
#include "ui/compose/compose_frame.h"
#include "ui/compose/compose_view.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/people_picker/people_picker.h"
#include "ui/playlists/playlist_form.h"
#include "ui/profile/profile_view.h"
#include "ui/settings/account_actions.h"
#include "ui/voxlet_menu.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace sonvela::app {
namespace {

using namespace std::chrono_literals;

/// The first control under `root` that takes the focus and that a screen reader names `name`.
wxWindow* namedControl(wxWindow* root, const std::string& name) {
    for (auto* child : root->GetChildren()) {
        if (child->AcceptsFocus() && a11y::accessibleName(child) == name)
            return child;
        if (auto* found = namedControl(child, name))
            return found;
    }
    return nullptr;
}

/// True when a text under `root` shows `text`, where a screen reader can read it again.
bool shows(wxWindow* root, const std::string& text) {
    for (auto* child : root->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child);
            label && label->IsShown() && label->GetLabelText().utf8_string() == text)
            return true;
        if (shows(child, text))
            return true;
    }
    return false;
}

class FormRefusals : public ProgramFixture {
protected:
    /// Runs `inside` with the dialog that `open` brings up, from inside its modal loop.
    void inDialog(const std::function<void()>& open, const std::function<void(wxWindow*)>& inside) {
        test::ModalWatch watch([&](GtkWidget* window) {
            auto* dialog = test::wxDialogOf(window);
            ASSERT_NE(dialog, nullptr);
            test::pumpUntil([&] { return settled(dialog); });
            inside(dialog);
        });
        open();
        EXPECT_TRUE(test::pumpUntil([&] { return watch.finished(); }, 45s));
        EXPECT_TRUE(watch.ran) << "the form did not come up";
    }

    /// Runs `inside` with the composer's window, then closes it.
    void inComposer(const std::function<void(wxWindow*)>& inside) {
        auto* composer = openComposer();
        ASSERT_NE(composer, nullptr);
        inside(composer);
        composer->closeWithoutAsking();
        test::pumpPending();
    }

    bool said(const std::string& text) const {
        for (const auto& spoken : announcer.texts())
            if (spoken.find(text) != std::string::npos)
                return true;
        return false;
    }

    /// The focus on `from`, the form sent with `send`: where the focus ends and what was said. The
    /// focus reaches the field the refusal is about as the window system hands it over, which on a
    /// busy machine comes after the events already waiting: the checks wait for it.
    void refuse(wxWindow* from, wxButton* send) {
        from->SetFocus();
        ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == from; }));
        announcer.spoken.clear();
        press(send);
        test::pumpPending();
    }
};

struct Form {
    const char* name;
    std::string refusal;
    std::string field; ///< the accessible name of the field it is about
    /// Opens the form and runs its argument with the form up.
    std::function<void(const std::function<void(wxWindow*)>&)> open;
    /// Makes what the form refuses, in the open form.
    std::function<void(wxWindow*)> fill = [](wxWindow*) {};
    /// The button that sends it; by default the dialog's own.
    std::function<wxButton*(wxWindow*)> send = [](wxWindow* form) {
        return dynamic_cast<wxButton*>(form->FindWindow(wxID_OK));
    };
};

TEST_F(FormRefusals, TheFieldThatTakesTheFocusSaysTheRefusalAndTheProgramOnlyWhereItCannot) {
    auto* voxletPage = openVoxletPage(kCanal);
    ASSERT_NE(voxletPage, nullptr);
    const auto voxlet = voxletPage->voxlet();
    const std::vector<Form> forms = {
        {"the composer without audio", "Add audio first", "Audio from",
         [this](const auto& inside) { inComposer(inside); }, [](wxWindow*) {},
         [](wxWindow* form) { return dynamic_cast<wxButton*>(form->FindWindow("publish")); }},
        {"a username refused", "A username needs 3 to 20 letters, numbers or underscores.", "Username",
         [this](const auto& inside) {
             command(cmd::kProfile);
             auto* profile = top<ui::ProfileView>();
             ASSERT_NE(profile, nullptr);
             test::pumpUntil([&] { return settled(frame.get()); });
             inDialog([&] { profile->editOwnProfile(); }, inside);
         },
         [](wxWindow* form) {
             dynamic_cast<wxTextCtrl*>(namedControl(form, "Username"))->ChangeValue("x!");
         }},
        {"a playlist without a name", "Add a name", "Name",
         [this](const auto& inside) {
             inDialog([&] { ui::editPlaylist(frame.get(), context, nullptr, {}); }, inside);
         }},
        {"a voxlet's title emptied", "Add a title", "Title",
         [this, &voxlet](const auto& inside) {
             inDialog([&] { ui::editVoxlet(frame.get(), context, voxlet, {}); }, inside);
         },
         [](wxWindow* form) { dynamic_cast<wxTextCtrl*>(namedControl(form, "Title"))->ChangeValue(" "); }},
        {"a group without a name", "Name the group first", "Group name",
         [this](const auto& inside) {
             frame->selectTab(Tab::Messages);
             inDialog([&] { command(cmd::kNewConversation); }, inside);
         },
         [](wxWindow* form) {
             // Two people chosen make a group, which needs a name.
             auto* picker = dynamic_cast<ui::PeoplePicker*>(dynamic_cast<kit::FormDialog*>(form)->body);
             ASSERT_NE(picker, nullptr);
             ASSERT_NO_FATAL_FAILURE(ProgramFixture::chooseTwoPeople(*picker));
         }},
        {"an email address refused", "Enter a valid email address.", "New email address",
         [this](const auto& inside) {
             inDialog([&] { ui::accountActions::changeEmail(frame.get(), context); }, inside);
         },
         [](wxWindow* form) {
             dynamic_cast<wxTextCtrl*>(namedControl(form, "New email address"))->ChangeValue("river at home");
         }},
        {"a hangout without a title", "A title is required.", "Title",
         [this](const auto& inside) {
             frame->selectTab(Tab::Hangouts);
             auto* hangouts = top<ui::HangoutsView>();
             ASSERT_NE(hangouts, nullptr);
             inDialog([&] { hangouts->startHangout(); }, inside);
         }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        bool ran = false;
        form.open([&](wxWindow* window) {
            ran = true;
            form.fill(window);
            wxButton* send = form.send(window);
            wxWindow* field = namedControl(window, form.field);
            ASSERT_NE(send, nullptr);
            ASSERT_NE(field, nullptr);

            announcer.screenReader = false;
            refuse(send, send);
            EXPECT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == field; }));
            EXPECT_TRUE(said(form.refusal)) << "with no screen reader the program says it";
            EXPECT_TRUE(shows(window, form.refusal)) << "the form shows it, to be read again";

            announcer.screenReader = true;
            refuse(send, send);
            EXPECT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == field; }));
            EXPECT_NE(a11y::accessibleDescription(field).find(form.refusal), std::string::npos)
                << "the field carries it: " << a11y::accessibleDescription(field);
            EXPECT_FALSE(said(form.refusal)) << "the screen reader says it with the field";

            // The focus stays on the field: a running reader reads the field's new description (Orca
            // does), so the program stays quiet there too.
            refuse(field, send);
            EXPECT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == field; }));
            EXPECT_NE(a11y::accessibleDescription(field).find(form.refusal), std::string::npos);
            EXPECT_FALSE(said(form.refusal)) << "Orca reads the field's new description";

            announcer.screenReader = false;
            refuse(field, send);
            EXPECT_TRUE(said(form.refusal)) << "without a reader the program says it, the focus staying";
        });
        EXPECT_TRUE(ran);
        announcer.screenReader = false;
    }
}

// A refusal goes as soon as the member changes the field it is about, without a word: a screen reader
// coming back to the mended field reads no stale "Add a title", and a hint the field had comes back
// once the focus leaves it (a focused field's new description is read out).
TEST_F(FormRefusals, ARefusalGoesQuietlyWhenItsFieldIsChanged) {
    auto* voxletPage = openVoxletPage(kCanal);
    ASSERT_NE(voxletPage, nullptr);
    const auto voxlet = voxletPage->voxlet();
    const std::vector<Form> forms = {
        {"a playlist without a name", "Add a name", "Name",
         [this](const auto& inside) {
             inDialog([&] { ui::editPlaylist(frame.get(), context, nullptr, {}); }, inside);
         },
         [](wxWindow* form) { dynamic_cast<wxTextCtrl*>(namedControl(form, "Name"))->ChangeValue(""); }},
        {"a voxlet's title emptied", "Add a title", "Title",
         [this, &voxlet](const auto& inside) {
             inDialog([&] { ui::editVoxlet(frame.get(), context, voxlet, {}); }, inside);
         },
         [](wxWindow* form) { dynamic_cast<wxTextCtrl*>(namedControl(form, "Title"))->ChangeValue(" "); }},
        {"a username refused", "A username needs 3 to 20 letters, numbers or underscores.", "Username",
         [this](const auto& inside) {
             command(cmd::kProfile);
             auto* profile = top<ui::ProfileView>();
             ASSERT_NE(profile, nullptr);
             test::pumpUntil([&] { return settled(frame.get()); });
             inDialog([&] { profile->editOwnProfile(); }, inside);
         },
         [](wxWindow* form) {
             dynamic_cast<wxTextCtrl*>(namedControl(form, "Username"))->ChangeValue("x!");
         }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        bool ran = false;
        form.open([&](wxWindow* window) {
            ran = true;
            form.fill(window);
            wxButton* send = form.send(window);
            auto* field = dynamic_cast<wxTextCtrl*>(namedControl(window, form.field));
            ASSERT_NE(send, nullptr);
            ASSERT_NE(field, nullptr);
            const std::string hint = a11y::accessibleDescription(field);
            announcer.screenReader = true;

            for (const bool focusOnField : {true, false}) {
                SCOPED_TRACE(focusOnField ? "typed in the field" : "changed from elsewhere");
                refuse(send, send);
                ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == field; }));
                ASSERT_TRUE(shows(window, form.refusal));
                if (!focusOnField) {
                    send->SetFocus();
                    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == send; }));
                }
                announcer.spoken.clear();
                field->AppendText("a"); // a change the member makes, as typing does
                test::pumpPending();
                EXPECT_FALSE(shows(window, form.refusal)) << "the error line is emptied";
                EXPECT_EQ(a11y::accessibleDescription(field).find(form.refusal), std::string::npos)
                    << a11y::accessibleDescription(field);
                if (focusOnField) {
                    // Only an empty description is new while it has the focus: nothing is read.
                    EXPECT_EQ(a11y::accessibleDescription(field), "");
                    send->SetFocus();
                    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == send; }));
                }
                EXPECT_EQ(a11y::accessibleDescription(field), hint) << "its hint is back";
                EXPECT_TRUE(announcer.spoken.empty()) << "the refusal goes quietly";
                form.fill(window);
            }
        });
        EXPECT_TRUE(ran);
        announcer.screenReader = false;
    }
}

} // namespace
} // namespace sonvela::app
