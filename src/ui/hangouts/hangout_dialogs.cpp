/*
 * Runs the modal hangout dialogs: a look at who is on stage before joining, and the forms that
 * create or edit a hangout. Each dialog lives in its own block, with a body panel made as its
 * child, and runs through runHangoutForm. What the caller still needs is kept outside the block,
 * so joining or opening a profile happens once the dialog is gone. The two forms report a
 * request's outcome through done(bool) and cancel their token after the run. The peek body loads
 * by itself and can end its dialog with a result of its own.
 */
#include "ui/hangouts/hangout_dialogs.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "hangout/session/hangout_session.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/models/create_requests.h"
#include "sdk/models/hangout.h"
#include "sdk/requests/hangout_requests.h"
#include "text/hangout_text.h"
#include "text/voxlet_text.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/navigation.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

namespace sonvela::ui {

namespace {

/// Of two peeks (the first load and each "Try again"), only the newest answer sets the text.
enum DialogReply { PeekReply };

constexpr const char* kTitleRequired = "A title is required.";
// Used both as the hint under the form and in showProblem, which rebuilds the title box's
// description.
constexpr const char* kPublicNote = "Hangouts are currently public for everyone.";

// Works on the UTF-8 bytes, so only the six ASCII blanks are cut; a no-break space stays. A text
// of nothing but blanks comes back empty, which the forms treat as not filled in.
std::string asciiTrimmed(const wxString& text) {
    std::string s = text.utf8_string();
    const char* blanks = " \t\n\r\v\f";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // The last search can't fail, because a non-blank was already found. With "  Hi \n" first is 2
    // and last is 3, so the length is 3 - 2 + 1 = 2.
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// List rows over a plain vector that PeekBody replaces with each good answer; the list must be
// refreshed after that. A row past the end gives empty text, not an error.
class SpeakerSource final : public kit::ListSource {
public:
    std::size_t count() const override { return profiles.size(); }
    std::string key(std::size_t row) const override { return row < profiles.size() ? profiles[row].id : ""; }
    wxString text(std::size_t row) const override {
        return row < profiles.size() ? kit::fromUtf8(format::displayNameOf(profiles[row])) : wxString();
    }
    wxString cellText(std::size_t row, std::size_t column) const override {
        return column == 0 ? text(row) : wxString();
    }
    std::vector<sdk::models::Profile> profiles;
};

// The peek dialog's content. A load ends in show(), which rewrites the status, the list and the
// retry button together, so they agree on one answer.
class PeekBody final : public kit::ViewPanel {
public:
    PeekBody(wxWindow* parent, app::AppContext& ctx, sdk::models::HangoutInfo info)
        : kit::ViewPanel(parent), m_ctx(ctx), m_info(std::move(info)) {}

    // The status box takes the focus because the list stays hidden until speakers arrive. Before
    // initUi there is no box, and the base class decides.
    wxWindow* focusTarget() override { return m_status ? m_status : kit::ViewPanel::focusTarget(); }
    // Empty until a speaker is activated. It refers to a member of this panel, so the caller
    // copies it while the dialog still exists.
    const std::string& chosenProfileId() const { return m_chosen; }

protected:
    void initUi() override {
        addLabel({.text = kit::fromUtf8(format::hangoutTitle(m_info.title))});
        m_status = addTextbox({.caption = "&Who is on stage",
                               .value = "Checking who is on stage",
                               .multiline = true,
                               .readOnly = true});
        m_status->SetMinSize(wxSize(-1, FromDIP(60)));
        m_status->SetName("status");
        m_list = addList({.caption = "&On stage",
                          .source = &m_speakers,
                          .columns = {{"Speaker", 300}},
                          .header = false,
                          .backend = kit::kDefaultBackend,
                          .section = "main",
                          .proportion = 0});
        // The id is stored before the dialog ends, since peek() reads it as soon as the modal run
        // returns. EndModal is valid only on a dialog that is running modally, hence the check.
        m_list->onActivate = [this](std::size_t row) {
            if (row >= m_speakers.profiles.size())
                return;
            m_chosen = m_speakers.profiles[row].id;
            if (auto* dialog = dynamic_cast<wxDialog*>(GetParent()); dialog && dialog->IsModal())
                dialog->EndModal(kPeekChoseSpeaker);
        };
        m_retry = addButton({.label = "&Try again", .onClick = [this] { load(); }});
        m_retry->SetName("retry");
        // List and retry button start hidden, as neither has a use before the first answer. load()
        // comes last because its answer touches all three controls.
        showList(false);
        m_retry->Hide();
        load();
    }

private:
    // The caption is a separate window, so it has to be shown and hidden along with the list.
    void showList(bool shown) {
        if (auto* caption = captionOf(m_list->window()))
            caption->Show(shown);
        m_list->window()->Show(shown);
    }

    // Serves the first load and the retry button alike. Resetting the status first keeps an old
    // failure from standing there while the new request runs.
    void load() {
        m_status->ChangeValue("Checking who is on stage");
        m_ctx.api->call<sdk::models::HangoutPeekResponse>(
            sdk::hangoutPeekRequest(m_info.id), replies().token(),
            replies().latest(PeekReply,
                             [this](Result<sdk::models::HangoutPeekResponse> reply) { show(reply); }));
    }

    void show(const Result<sdk::models::HangoutPeekResponse>& reply) {
        if (!reply.ok()) {
            m_status->ChangeValue("Couldn't check who is on stage.");
        } else {
            const auto& peek = reply.value().data;
            // The rows must be in place before the refresh, which makes the list read them again.
            m_speakers.profiles = peek.on_stage;
            m_list->refresh(false);
            const std::string audience = std::to_string(peek.audience_count) + " in audience";
            std::string text;
            // With 3 on stage and 12 listening the text is "3 on stage" and "12 in audience" on
            // two lines. An empty stage with 12 listening starts with "No one on stage"; an empty
            // stage and no audience gives "No one here yet".
            if (!peek.on_stage.empty())
                text = std::to_string(peek.on_stage_count) + " on stage\n" + audience;
            else if (peek.audience_count != 0)
                text = "No one on stage\n" + audience;
            else
                text = "No one here yet";
            m_status->ChangeValue(kit::fromUtf8(text));
            if (!m_speakers.profiles.empty())
                m_list->select(0);
        }
        // A failed reload leaves the earlier speakers in the source, so the list is also tied to
        // the reply being good.
        showList(reply.ok() && !m_speakers.profiles.empty());
        // Read before the button is hidden, because hiding a focused window takes the focus from
        // it. The status box then takes over, so keyboard users keep their place.
        const bool retryHadFocus = wxWindow::FindFocus() == m_retry;
        m_retry->Show(!reply.ok());
        if (retryHadFocus && reply.ok())
            m_status->SetFocus();
        // The list and button coming or going changes the height needed, so the panel is laid out
        // first and the dialog then fitted around it.
        Layout();
        if (auto* top = wxGetTopLevelParent(this))
            top->Fit();
        kit::speak(m_ctx, m_status->GetValue().utf8_string(), a11y::kQueue);
    }

    app::AppContext& m_ctx;
    sdk::models::HangoutInfo m_info;
    std::string m_chosen;
    SpeakerSource m_speakers;
    kit::VirtualList* m_list = nullptr;
    wxTextCtrl* m_status = nullptr;
    wxButton* m_retry = nullptr;
};

/// The title and description boxes of both forms.
class HangoutDetailsBody final : public kit::ViewPanel {
public:
    // The starting texts are only kept here; initUi puts them into the boxes. title() and
    // description() read the boxes, so they need initUi to have run.
    HangoutDetailsBody(wxWindow* parent, std::string title, std::string description, bool showPublicNote)
        : kit::ViewPanel(parent), m_title(std::move(title)), m_description(std::move(description)),
          m_publicNote(showPublicNote) {}

    std::string title() const { return asciiTrimmed(m_titleBox->GetValue()); }
    std::string description() const { return asciiTrimmed(m_descriptionBox->GetValue()); }
    /// A title left empty: shown and set on the title box, which takes the focus, and said there.
    void refuseEmptyTitle(app::AppContext& ctx) {
        showProblem(kTitleRequired);
        kit::focusAndSay(ctx, m_titleBox, kTitleRequired, a11y::kInterrupt);
    }
    /// Shows why the form was not sent under the title box, and adds it to what the box says, so it
    /// can be read again after it was spoken.
    void showProblem(const std::string& text) {
        // An empty text clears the problem: the label is hidden and the title box's description
        // falls back to the public note, if the form has one.
        m_problem->SetLabelText(kit::fromUtf8(text));
        m_problem->Show(!text.empty());
        std::string said = text;
        // In the "New hangout" form an empty title makes this "A title is required. Hangouts are
        // currently public for everyone."; the edit form says the first sentence only.
        if (m_publicNote)
            said += (said.empty() ? "" : " ") + std::string(kPublicNote);
        kit::setAccessibleDescription(m_titleBox, kit::fromUtf8(said));
        Layout();
        if (auto* top = wxGetTopLevelParent(this))
            top->Fit();
    }

protected:
    void initUi() override {
        m_titleBox = addTextbox({.caption = "&Title", .value = kit::fromUtf8(m_title)});
        m_titleBox->SetName("title");
        m_titleBox->SetMaxLength(kTitleLimit);
        // Added between the two boxes so the problem appears right under the title. It stays
        // hidden until showProblem has something to show.
        m_problem = addLabel({});
        m_problem->SetName("problem");
        m_problem->Hide();
        m_descriptionBox = addTextbox(
            {.caption = "&Description (optional)", .value = kit::fromUtf8(m_description), .multiline = true});
        m_descriptionBox->SetName("description");
        kit::limitMultilineLength(*m_descriptionBox, kDescriptionLimit);
        m_descriptionBox->SetMinSize(wxSize(-1, FromDIP(70)));
        // Said with the title box, where the focus lands, and shown under the form.
        if (m_publicNote)
            addHint({.text = kPublicNote, .control = m_titleBox});
    }

private:
    std::string m_title;
    std::string m_description;
    bool m_publicNote;
    wxTextCtrl* m_titleBox = nullptr;
    wxStaticText* m_problem = nullptr;
    wxTextCtrl* m_descriptionBox = nullptr;
};

// The hook has to come first, because run() returns only when the dialog has closed.
int runHangoutForm(kit::FormDialog& dialog) {
    if (auto& hook = hangoutDialogHook())
        hook(dialog);
    return dialog.run();
}

} // namespace

// One hook for the whole program, made on first use. The reference lets a caller assign it in
// place.
HangoutDialogHook& hangoutDialogHook() {
    static HangoutDialogHook hook;
    return hook;
}

// The result and the chosen id are declared outside the block, because the body that holds the id
// is destroyed with the dialog. Any result other than the two handled below, such as Close, does
// nothing.
void HangoutsView::peek(const sdk::models::HangoutInfo& info) {
    int result = 0;
    std::string chosen;
    {
        kit::FormDialog dialog(this, {.title = "Who is on stage",
                                      .affirmativeLabel = "&Join hangout",
                                      .cancelLabel = "&Close",
                                      .busyText = kit::fromUtf8("Working…")});
        auto* body = new PeekBody(&dialog, m_ctx, info);
        dialog.body = body;
        result = runHangoutForm(dialog);
        chosen = body->chosenProfileId();
    }
    if (result == wxID_OK)
        m_onJoin(info.id, info.title);
    else if (result == kPeekChoseSpeaker)
        openProfile(m_ctx, chosen);
}

void HangoutsView::startHangout() {
    if (!kit::signedIn(m_ctx)) {
        kit::speak(m_ctx, "Sign in to start a hangout", a11y::kQueue);
        return;
    }
    CancelToken token;
    // Shared with the reply handler, which fills it in. The optional stays empty until the service
    // has answered with a hangout.
    auto created = std::make_shared<std::optional<sdk::models::Hangout>>();
    // Declared before the dialog because submit captures it by reference, while the panel can only
    // be made once its parent dialog exists. It is set before the dialog runs, so submit finds it
    // filled.
    HangoutDetailsBody* body = nullptr;
    int result = 0;
    {
        kit::FormDialog dialog(
            this, {.title = "New hangout",
                   .affirmativeLabel = "C&reate hangout",
                   .cancelLabel = "Cancel",
                   .submit =
                       [this, &body, token, created](std::function<void(bool)> done) {
                           const auto title = body->title();
                           if (title.empty()) {
                               body->refuseEmptyTitle(m_ctx);
                               done(false);
                               return;
                           }
                           // Takes away the problem of an earlier try before the new request goes
                           // out.
                           body->showProblem("");
                           sdk::models::CreateHangoutRequest request;
                           request.title = title;
                           // An empty description is left out of the request altogether.
                           if (const auto description = body->description(); !description.empty())
                               request.description = description;
                           request.visibility = "public";
                           m_ctx.api->call<sdk::models::HangoutSuccessResponse>(
                               sdk::createHangoutRequest(request), token,
                               [ctx = &m_ctx, created, done,
                                body](Result<sdk::models::HangoutSuccessResponse> reply) {
                                   // The reason is spoken and also written under the title box,
                                   // then done(false) reports the failure; what was typed stays in
                                   // the boxes.
                                   if (!reply.ok()) {
                                       const auto problem =
                                           "Couldn't start the hangout: " + reply.error().message;
                                       kit::speak(*ctx, problem, a11y::kInterrupt);
                                       body->showProblem(problem);
                                       done(false);
                                       return;
                                   }
                                   *created = reply.value().data;
                                   done(true);
                               });
                       },
                   .busyText = kit::fromUtf8("Creating…")});
        body = new HangoutDetailsBody(&dialog, {}, {}, true);
        dialog.body = body;
        result = runHangoutForm(dialog);
        // A late answer finds its token cancelled and touches neither `created` nor the dialog.
        token.cancel();
    }
    // Both are checked, since only a filled result has an id and title to join with.
    if (result == wxID_OK && *created)
        m_onJoin((*created)->id, (*created)->title);
}

// Leaves silently without a session, while it is idle, or when the member does not moderate.
// Otherwise the form opens with the session's current texts.
void editHangout(wxWindow* parent, app::AppContext& ctx) {
    auto* session = ctx.hangout;
    if (!session || session->state() == hangout::HangoutState::Idle || !session->isModerator())
        return;
    CancelToken token;
    HangoutDetailsBody* body = nullptr;
    {
        kit::FormDialog dialog(
            parent, {.title = "Edit hangout",
                     .affirmativeLabel = "&Save changes",
                     .cancelLabel = "Cancel",
                     .submit =
                         [&ctx, session, &body, token](std::function<void(bool)> done) {
                             const auto title = body->title();
                             if (title.empty()) {
                                 body->refuseEmptyTitle(ctx);
                                 done(false);
                                 return;
                             }
                             body->showProblem("");
                             // The description is passed even when empty, so clearing the box
                             // reaches the session as an empty text. The token keeps a late answer
                             // from calling back into a closed dialog.
                             session->edit(title, body->description(), token, [ctx = &ctx, done](bool ok) {
                                 if (ok)
                                     kit::speak(*ctx, "Hangout updated", a11y::kQueue);
                                 done(ok);
                             });
                         },
                     .busyText = kit::fromUtf8("Saving…")});
        body = new HangoutDetailsBody(&dialog, session->title(), session->description(), false);
        dialog.body = body;
        // The result is not needed: the change was already made through the session by the time
        // the form reports success.
        runHangoutForm(dialog);
        token.cancel();
    }
}

} // namespace sonvela::ui
