/*
 * Runs the modal form that creates or edits a bubble, and the archive step that can follow an
 * edit. createBubble and editBubble both go through runBubbleForm, which builds the dialog, sends
 * the save and hands back an end code with the saved bubble. A failed save is worded inside the
 * form, so the member's entries stay in place. Archiving ends the form with its own code first,
 * and only then does editBubble ask for confirmation and send the request.
 */
#include "ui/bubbles/bubble_form.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/models/subscription.h"
#include "sdk/requests/bubble_requests.h"
#include "sdk/requests/compose_requests.h"
#include "text/bubble_text.h"
#include "text/voxlet_text.h"
#include "ui/bubbles/bubble_rules.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <optional>

namespace sonvela::ui {

namespace {

/// The edit form's end code for "Archive bubble…".
constexpr int kArchiveCode = 6001;

// The fields and messages of the form. A null bubble means a new one is being created; otherwise
// the fields start from that bubble, and the change notice and archive section are added.
class BubbleFormBody final : public kit::ViewPanel {
public:
    BubbleFormBody(wxWindow* parent, const sdk::models::Bubble* bubble, a11y::Announcer& announcer)
        : kit::ViewPanel(parent), m_bubble(bubble), m_announcer(announcer) {}

    void showError(const std::string& text) {
        m_error->SetLabelText(kit::fromUtf8(text));
        // Wrap puts line breaks into the current label, so it has to follow each SetLabelText,
        // which replaces them.
        m_error->Wrap(FromDIP(440));
        m_error->Show();
        // A shown or longer message needs more room: the panel is laid out again first, then the
        // window is grown to fit it.
        layout.relayout();
        kit::growToFit(this);
        m_announcer.speak(text, a11y::kInterrupt);
    }

    bool checkName() {
        // Tests the trimmed text, so a name of blanks alone is refused. Focus goes to the box
        // after the message, ready for typing.
        if (!fieldText(m_name).empty())
            return true;
        showError("A name is required.");
        m_name->SetFocus();
        return false;
    }

    std::string fieldText(const wxTextCtrl* box) const {
        wxString value = box->GetValue();
        // Trim(true) strips the right end and Trim(false) the left. Validation and the request
        // both read the fields through here, so they see the same text.
        value.Trim(true).Trim(false);
        return value.utf8_string();
    }
    std::string name() const { return fieldText(m_name); }
    std::string description() const { return fieldText(m_description); }
    std::string visibility() const { return std::string(selectedVisibility().key); }
    wxTextCtrl* nameBox() const { return m_name; }

protected:
    void initUi() override {
        if (!m_bubble)
            addLabel(
                {.text = "A bubble is a community with its own feed of voxlets. You will be its owner."});
        m_name =
            addTextbox({.caption = "&Name", .value = m_bubble ? kit::fromUtf8(m_bubble->name) : wxString()});
        m_name->SetMaxLength(80);
        m_description =
            addTextbox({.caption = "&Description (optional)",
                        .value = m_bubble ? kit::fromUtf8(m_bubble->description.value_or("")) : wxString(),
                        .multiline = true});
        kit::limitMultilineLength(*m_description, 1000);
        m_description->SetMinSize(FromDIP(wxSize(-1, 70)));
        addHint({.text = "Shown to anyone who finds the bubble, including people who cannot see its posts.",
                 .control = m_description});
        std::vector<wxString> labels;
        for (const auto& row : format::bubbleVisibilities)
            labels.push_back(kit::fromUtf8(std::string(row.word)));
        // The handler uses the hint and notice labels created further down, which is fine because
        // it runs only on a later change.
        m_visibility = addChoice({.caption = "&Visibility",
                                  .items = labels,
                                  .selection = m_bubble ? bubbleVisibilityIndex(m_bubble->visibility) : 0,
                                  .onChange = [this](int) {
                                      const std::string said = refreshVisibility();
                                      layout.relayout();
                                      kit::growToFit(this);
                                      m_announcer.speak(said, a11y::kQueue);
                                  }});
        // Must come after the choice is created, since the text is that of its current selection.
        m_tierAbout = addHint(
            {.text = kit::fromUtf8(std::string(selectedVisibility().explanation)), .control = m_visibility});
        if (m_bubble)
            m_notice = addLabel({});
        m_error = addLabel({});
        m_error->Hide();
        if (m_bubble) {
            addSection({.title = "Archive this bubble", .name = "archive_group"});
            auto* about = addLabel(
                {.text =
                     "Archiving hides the bubble from everyone, its members included, along with everything "
                     "posted in it. This is how a bubble ends: there is no delete, and it cannot be undone "
                     "from here. The bubble stops counting against your plan.",
                 .section = "archive_group"});
            about->Wrap(FromDIP(440));
            addButton({.label = kit::fromUtf8("&Archive bubble…"),
                       .onClick =
                           [this] {
                               // Ending the modal loop with this code leaves the form without
                               // submitting, so unsaved edits are dropped. editBubble recognises
                               // the code and goes on to the archive question.
                               if (auto* dialog = dynamic_cast<wxDialog*>(wxGetTopLevelParent(this)))
                                   dialog->EndModal(kArchiveCode);
                           },
                       .section = "archive_group"});
        }
        // Brings the labels and the accessible description into line with the initial selection,
        // and hides the notice if it is empty. The returned text is ignored, so nothing is
        // announced on opening.
        refreshVisibility();
    }

private:
    const format::VisibilityInfo& selectedVisibility() const {
        // GetSelection gives -1 when nothing is selected; that, like a choice not yet created,
        // becomes the first row. The upper bound below keeps the index inside the table.
        const int index = m_visibility ? std::max(0, m_visibility->GetSelection()) : 0;
        return format::bubbleVisibilities[static_cast<std::size_t>(
            std::min(index, static_cast<int>(format::bubbleVisibilities.size()) - 1))];
    }

    // Updates what is shown and returns what should be spoken, so the change handler announces the
    // same wording that is on screen: the explanation, followed by the notice if there is one.
    std::string refreshVisibility() {
        const auto& row = selectedVisibility();
        const std::string description(row.explanation);
        m_tierAbout->SetLabelText(kit::fromUtf8(description));
        m_tierAbout->Wrap(FromDIP(440));
        kit::setAccessibleDescription(m_visibility, kit::fromUtf8(description));
        std::string notice;
        if (m_bubble && m_notice) {
            // Compares with the bubble's stored visibility, not the previous selection, so going
            // back to the original choice clears the notice.
            if (row.key != m_bubble->visibility)
                notice = format::visibilityChangeText(std::string(row.key));
            m_notice->SetLabelText(kit::fromUtf8(notice));
            m_notice->Wrap(FromDIP(440));
            m_notice->Show(!notice.empty());
        }
        return notice.empty() ? description : description + " " + notice;
    }

    // Borrowed from the caller of the form, which must keep the bubble alive while the dialog
    // runs.
    const sdk::models::Bubble* m_bubble;
    a11y::Announcer& m_announcer;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_description = nullptr;
    wxChoice* m_visibility = nullptr;
    wxStaticText* m_tierAbout = nullptr;
    wxStaticText* m_notice = nullptr;
    wxStaticText* m_error = nullptr;
};

/// A failed save, worded in the form; a plan limit is looked up first so the sentence names it.
void bubbleSaveFailed(app::AppContext& context, CancelToken token, BubbleFormBody* body, const Error& error,
                      const std::string& fallback, const std::function<void(bool)>& done) {
    if (error.code == "BUBBLE_LIMIT_REACHED" || error.code == "BUBBLE_PRIVATE_LIMIT_REACHED") {
        // The lookup shares the form's token, so closing the dialog also drops this second reply
        // before it can touch body.
        context.api->call<sdk::models::MySubscriptionResponse>(
            sdk::mySubscriptionRequest(), token,
            [body, error, done](Result<sdk::models::MySubscriptionResponse> plan) {
                if (!plan.ok()) {
                    // If the plan can't be read, the message from the failed save is shown instead
                    // of a sentence with the limit.
                    body->showError(error.message);
                } else {
                    const auto& s = plan.value().data;
                    const auto limit =
                        error.code == "BUBBLE_PRIVATE_LIMIT_REACHED" ? s.max_private_bubbles : s.max_bubbles;
                    body->showError(format::planLimitText(error.code, limit));
                }
                // The press is reported as finished only now, after the message is in place; the
                // return below keeps it from being reported a second time.
                done(false);
            });
        return;
    }
    body->showError(bubbleSaveError(error.status, error.message, fallback));
    done(false);
}

void archiveBubble(wxWindow* parent, app::AppContext& context, CancelToken token,
                   const sdk::models::Bubble& bubble, std::function<void()> archived) {
    // The question comes before any request, so declining leaves the bubble as it was.
    if (!kit::askYesNo(parent, {.title = "Archive bubble",
                                .message = kit::fromUtf8("Archive " + format::trim(bubble.name) +
                                                         "? It will be hidden from everyone, and this cannot "
                                                         "be undone from here."),
                                .okLabel = "Archive",
                                .cancelLabel = "Cancel",
                                .warning = true}))
        return;
    context.api->call<sdk::models::BubbleOkResponse>(
        sdk::archiveBubbleRequest(bubble.public_id), token,
        [&context, archived = std::move(archived)](Result<sdk::models::BubbleOkResponse> reply) {
            if (!reply.ok()) {
                const auto& e = reply.error();
                // Only a 403 with a message passes on the service's own words; other failures get
                // the general sentence.
                kit::speak(context,
                           e.status == 403 && !e.message.empty()
                               ? e.message
                               : "Failed to archive the bubble. Please try again.",
                           a11y::kInterrupt);
                return;
            }
            kit::speak(context, "Bubble archived", a11y::kQueue);
            if (archived)
                archived();
        });
}

/// Runs one form; gives the dialog's end code and the saved bubble.
int runBubbleForm(wxWindow* parent, app::AppContext& context, const sdk::models::Bubble* bubble,
                  std::optional<sdk::models::Bubble>& result) {
    CancelToken token;
    // Set only after the dialog exists, because the body needs it as parent while the dialog needs
    // the options first. The submit handler captures this variable by reference and so sees the
    // later value.
    BubbleFormBody* body = nullptr;
    kit::FormDialog::Options options;
    options.title = bubble ? "Edit bubble" : "New bubble";
    options.affirmativeLabel = bubble ? "&Save changes" : "C&reate bubble";
    options.cancelLabel = "Cancel";
    options.busyText = kit::fromUtf8(bubble ? "Saving…" : "Creating…");
    // The dialog is modal: body, bubble, result and token outlive every press; a reply after it
    // closed is dropped by the token.
    options.submit = [&](std::function<void(bool)> done) {
        // A missing name ends the press here, before a request is built; checkName has already
        // told the member why.
        if (!body->checkName()) {
            done(false);
            return;
        }
        const std::string fallback = bubble ? "Failed to update the bubble. Please try again."
                                            : "Failed to create the bubble. Please try again.";
        auto onReply = [&context, &result, token, body, done,
                        fallback](Result<sdk::models::BubbleResponse> reply) {
            if (!reply.ok()) {
                bubbleSaveFailed(context, token, body, reply.error(), fallback, done);
                return;
            }
            // Stored before success is reported, so the saved bubble is in place by the time the
            // form's end code is examined.
            result = reply.value().data;
            done(true);
        };
        auto request = bubble ? sdk::updateBubbleRequest(
                                    bubble->public_id,
                                    bubbleUpdateBody(body->name(), body->description(), body->visibility()))
                              : sdk::createBubbleRequest(
                                    bubbleCreateBody(body->name(), body->description(), body->visibility()));
        context.api->call<sdk::models::BubbleResponse>(std::move(request), token, std::move(onReply));
    };
    kit::FormDialog dialog(parent, std::move(options));
    // A wxWidgets child window is destroyed by its parent, so the body is not deleted here and
    // must not be used once dialog is gone.
    body = new BubbleFormBody(&dialog, bubble, *context.announcer);
    dialog.body = body;
    // Called when the dialog is complete but not yet running, so a hook can act on the finished
    // form.
    if (auto& hook = bubbleFormHook())
        hook(dialog);
    const int code = dialog.run();
    // Cancelled before body and result go out of reach, since the reply handlers refer to both.
    token.cancel();
    return code;
}

} // namespace

// One hook shared by every form, created on the first call. It is returned by reference so that it
// can be assigned, and while it is empty runBubbleForm skips it.
BubbleFormHook& bubbleFormHook() {
    static BubbleFormHook hook;
    return hook;
}

void createBubble(wxWindow* parent, app::AppContext& context,
                  std::function<void(const sdk::models::Bubble&)> created) {
    std::optional<sdk::models::Bubble> result;
    // Both conditions are needed: the end code shows how the form closed, and result is filled
    // only by a successful reply.
    if (runBubbleForm(parent, context, nullptr, result) == wxID_OK && result) {
        kit::speak(context, "Bubble created", a11y::kQueue);
        if (created)
            created(*result);
    }
}

// The bubble is taken by value, so the pointer given to the form stays valid even if the caller's
// list changes while the dialog is open.
void editBubble(wxWindow* parent, app::AppContext& context, CancelToken token, sdk::models::Bubble bubble,
                std::function<void(const sdk::models::Bubble&)> saved, std::function<void()> archived) {
    std::optional<sdk::models::Bubble> result;
    const int code = runBubbleForm(parent, context, &bubble, result);
    if (code == kArchiveCode) {
        // Uses the caller's token, because the form's own was cancelled when it closed and would
        // drop the archive reply.
        archiveBubble(parent, context, std::move(token), bubble, std::move(archived));
        return;
    }
    if (code == wxID_OK && result) {
        kit::speak(context, "Changes saved", a11y::kQueue);
        if (saved)
            saved(*result);
    }
}

} // namespace sonvela::ui
