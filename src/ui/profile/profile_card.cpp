// The profile card: a read-only summary of one person in a modal dialog, for screens that list
// people and must not leave their page. No picture, no buttons, no live updates.

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/field_text.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/models/follow.h"
#include "sdk/requests/profile_requests.h"
#include "ui/navigation.h"
#include "ui/profile/profile_rules.h"
#include "ui/voxlets/voxlet_summary.h"

#include <wx/textctrl.h>

#include <chrono>

namespace sonvela::ui {

namespace {

// Sends up to three separate requests and lets each answer rebuild the whole text from `m_card`,
// so the answers may come in any order. If the counts or the relationship can't be read, their
// part of `m_card` stays empty and nothing is said; a failed profile read puts its reason in the
// box and speaks it.
class ProfileCard final : public kit::ViewPanel {
public:
    ProfileCard(wxWindow* parent, app::AppContext& context, std::string profileId)
        : kit::ViewPanel(parent), m_context(context), m_profileId(std::move(profileId)) {}

    // `m_summary` is null until `initUi` has run, so the base class's choice stands in before
    // that.
    wxWindow* focusTarget() override { return m_summary ? m_summary : kit::ViewPanel::focusTarget(); }

protected:
    void initUi() override {
        m_summary = addTextbox({.caption = "&Profile",
                                .value = kit::fromUtf8("Loading…"),
                                .multiline = true,
                                .readOnly = true,
                                .section = "main",
                                .proportion = 1});
        m_summary->SetMinSize(FromDIP(wxSize(-1, 180)));
        auto& api = *m_context.api;
        api.call<sdk::models::ProfileDetailSuccessResponse>(
            sdk::profileRequest(m_profileId), replies().token(),
            replies().wrap([this](Result<sdk::models::ProfileDetailSuccessResponse> reply) {
                if (reply.ok())
                    m_card.profile = std::move(reply.value().data);
                else
                    m_card.error = reply.error().message;
                showSummary();
                // Spoken after `showSummary`, so the box already holds the failure when it is
                // announced.
                if (!reply.ok())
                    kit::sayIfShowing(m_context, m_summary, "Couldn't load this profile: " + m_card.error,
                                      a11y::kInterrupt);
            }));
        api.call<sdk::models::FollowCountsResponse>(
            sdk::followCountsRequest(m_profileId), replies().token(),
            replies().wrap([this](Result<sdk::models::FollowCountsResponse> reply) {
                if (reply.ok())
                    m_card.counts = reply.value().data;
                showSummary();
            }));
        // A guest has no relationship to ask for; `m_card.relationship` then stays empty.
        if (kit::signedIn(m_context))
            api.call<sdk::models::RelationshipStatusResponse>(
                sdk::relationshipRequest(m_profileId), replies().token(),
                replies().wrap([this](Result<sdk::models::RelationshipStatusResponse> reply) {
                    if (reply.ok())
                        m_card.relationship = std::move(reply.value().data);
                    showSummary();
                }));
    }

private:
    // Counts that arrive before the profile still give "Loading…". The comparison then returns
    // early and leaves the box untouched, so an answer that changes nothing doesn't disturb
    // someone reading it.
    void showSummary() {
        const wxString value = kit::fromUtf8(cardSummaryText(m_card, std::chrono::system_clock::now()));
        if (m_summary->GetValue() == value)
            return;
        // The old caret position goes along with the new text, so reading can go on from the same
        // place.
        kit::replaceFieldText(*m_summary, value, m_summary->GetInsertionPoint());
    }

    app::AppContext& m_context;
    const std::string m_profileId;
    CardState m_card;
    wxTextCtrl* m_summary = nullptr;
};

} // namespace

void showProfileCard(wxWindow* parent, app::AppContext& context, const std::string& profileId,
                     const std::string& title) {
    kit::FormDialog dialog(parent, {.title = kit::fromUtf8(title),
                                    .affirmativeLabel = "&Close",
                                    .cancelLabel = {},
                                    .submit = {},
                                    .busyText = kit::fromUtf8("Working…")});
    // The dialog is the panel's parent and deletes it, as wxWidgets parents do with their
    // children; no delete belongs here. The body must be set before `run`.
    dialog.body = new ProfileCard(&dialog, context, profileId);
    dialog.run();
}

} // namespace sonvela::ui
