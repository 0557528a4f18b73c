/*
 * Loads a bubble, works out which filters its viewer is offered, lists the people under the chosen
 * one and runs moderation actions on them. A reload is a chain: the bubble first, then for a
 * moderator the number of join requests unless the list itself will give it, then the filters, and
 * last the list. Choosing a filter enters that chain at its last step. The reply to an action
 * starts the chain again, so changed rows come from the service and not from local edits. Filters
 * are plain numbers, with 0 as the fallback and 1 for join requests.
 */
#include "ui/bubbles/bubble_members_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/keys.h"
#include "kit/menus.h"
#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "sdk/requests/bubble_requests.h"
#include "sdk/requests/voxlet_requests.h"
#include "text/bubble_text.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"
#include "ui/bubbles/bubble_invites.h"
#include "ui/menus/menu_label.h"
#include "ui/navigation.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>

namespace sonvela::ui {

namespace {

/// Each read supersedes the one of its kind before it: choosing another filter drops the earlier
/// list, and a reload drops the bubble and the join-request count of the reload before it.
enum MembersReply { MembersListReply, MembersBubbleReply, MembersCountReply };

// Most names match on both sides; TurnDown becomes Reject and LiftBan becomes Unban.
sdk::MemberRequest requestOf(format::MemberAction action) {
    switch (action) {
    case format::MemberAction::Approve:
        return sdk::MemberRequest::Approve;
    case format::MemberAction::TurnDown:
        return sdk::MemberRequest::Reject;
    case format::MemberAction::Promote:
        return sdk::MemberRequest::Promote;
    case format::MemberAction::Demote:
        return sdk::MemberRequest::Demote;
    case format::MemberAction::Mute:
        return sdk::MemberRequest::Mute;
    case format::MemberAction::Unmute:
        return sdk::MemberRequest::Unmute;
    case format::MemberAction::Remove:
        return sdk::MemberRequest::Remove;
    case format::MemberAction::Ban:
        return sdk::MemberRequest::Ban;
    case format::MemberAction::LiftBan:
        return sdk::MemberRequest::Unban;
    case format::MemberAction::CancelInvite:
        return sdk::MemberRequest::CancelInvite;
    }
    return sdk::MemberRequest::Remove;
}

} // namespace

wxString BubbleMemberSource::text(std::size_t row) const {
    return kit::fromUtf8(format::memberRow(members[row], clock->wallNow()));
}

// The row is worded as of a fixed moment, so growing older does not count as a change; the raw
// joining time on its own line makes a different one show.
wxString BubbleMemberSource::steadyText(std::size_t row) const {
    return kit::fromUtf8(format::memberRow(members[row], kit::kSteadyMoment) + "\n" + members[row].joined_at);
}

// The whole spoken row is the text of the single column; any other column is empty.
wxString BubbleMemberSource::cellText(std::size_t row, std::size_t column) const {
    return column == 0 ? text(row) : wxString();
}

kit::ListImages* BubbleMemberSource::images() const {
    return avatars;
}

int BubbleMemberSource::imageIndex(std::size_t row) const {
    return imageFor(avatars, avatarRefOfUser(members[row].profile));
}

BubbleMembersView::BubbleMembersView(wxWindow* parent, app::AppContext& context, std::string publicId,
                                     std::optional<int> show)
    : kit::ViewPanel(parent), m_context(context), m_publicId(std::move(publicId)), m_show(show.value_or(0)) {
    setTitle("Members");
}

BubbleMembersView::~BubbleMembersView() = default;

void BubbleMembersView::initUi() {
    m_showChoice = addChoice({.caption = "Show", .onChange = [this](int index) { chooseFilter(index); }});
    m_source.avatars = m_context.avatars;
    m_list = addList({.caption = "Members",
                      .source = &m_source,
                      .columns = {{"Person", 360}},
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    m_list->onActivate = [this](std::size_t) { showActions(); };
    m_list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
    m_invite =
        addButton({.label = kit::fromUtf8("Invite people…"),
                   .onClick =
                       [this] {
                           // There is no bubble to invite to until the first successful bubble
                           // reply has stored one.
                           if (!m_bubble)
                               return;
                           // The bubble is passed by value, so a reload that replaces m_bubble
                           // while the dialog is open does not touch the dialog's copy.
                           inviteToBubble(this, m_context, *m_bubble, replies().wrap([this] { reload(); }));
                       },
                   .section = "buttons"});
    addButton({.label = kit::fromUtf8("Actions…"),
               .onClick = [this] { showActions(); },
               .focusable = false,
               .section = "buttons"});
    m_status = addStatus({.text = kit::fromUtf8("Loading…"), .section = "main"});
    // Both controls start hidden, because only applyFilters, after the bubble has arrived, can
    // tell whether there is a choice to make and whether this viewer may invite.
    if (auto* caption = captionOf(m_showChoice))
        caption->Hide();
    m_showChoice->Hide();
    m_invite->Hide();
    reload();
}

wxWindow* BubbleMembersView::focusTarget() {
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

wxString BubbleMembersView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

std::string BubbleMembersView::bubbleName() const {
    return m_bubble ? format::trim(m_bubble->name) : std::string("this bubble");
}

// Nothing here touches the rows: the old list stays up until loadList, at the end of the chain,
// gets its own reply.
void BubbleMembersView::reload() {
    // A count asked for by an earlier reload describes an older bubble.
    replies().supersede(MembersCountReply);
    m_context.api->call<sdk::models::BubbleResponse>(
        sdk::bubbleRequest(m_publicId), replies().token(),
        replies().latest(MembersBubbleReply, [this](Result<sdk::models::BubbleResponse> reply) {
            if (!reply.ok()) {
                kit::reportStatus(
                    m_context, m_status,
                    kit::fromUtf8(format::bubbleLoadError(reply.error().status, reply.error().message)),
                    a11y::kInterrupt);
                // A failed bubble read ends the chain here. The bubble, filters and rows of an
                // earlier load stay as they were, and no list is requested.
                return;
            }
            m_bubble = reply.value().data;
            setTitle(kit::fromUtf8("Members of " + bubbleName()));
            const bool moderator = format::isBubbleModerator(*m_bubble);
            // A count left over from a time when the viewer was a moderator must not reach the
            // filter titles.
            if (!moderator)
                m_pendingCount = 0;
            // If the page is on join requests and that filter is still offered, the list about to
            // be loaded brings the count itself, so the separate count request is skipped. In any
            // other case a moderator's count must come first, as both the offered filters and
            // their titles take it as input.
            const auto offered = format::memberFilters(*m_bubble, static_cast<unsigned>(m_pendingCount));
            const bool listIsCount =
                m_show == 1 && std::find(offered.begin(), offered.end(), 1) != offered.end();
            if (!moderator || listIsCount) {
                applyFilters();
                return;
            }
            m_context.api->call<sdk::models::BubbleMembersResponse>(
                sdk::bubbleMembersRequest(m_publicId, format::memberStateName(1)), replies().token(),
                replies().latest(MembersCountReply, [this](Result<sdk::models::BubbleMembersResponse> count) {
                    // The count is the number of people in the reply. A failed read counts as zero
                    // and is not reported, so the list still loads.
                    m_pendingCount = count.ok() ? count.value().data.items.size() : 0;
                    applyFilters();
                }));
        }));
}

// Needs m_bubble to be set; both callers run after the bubble reply has stored it.
void BubbleMembersView::applyFilters() {
    m_filters = format::memberFilters(*m_bubble, static_cast<unsigned>(m_pendingCount));
    // The new role or count may no longer offer the current filter. With m_show at 3 and only 0
    // and 1 offered, the page goes back to 0.
    if (std::find(m_filters.begin(), m_filters.end(), m_show) == m_filters.end())
        m_show = 0;
    fillShowChoice();
    const bool showChoice = m_filters.size() >= 2;
    // Focus moves to the list before the control is hidden, or keyboard users would be left on
    // something that is no longer there. The invite button below gets the same care.
    if (!showChoice && wxWindow::FindFocus() == m_showChoice)
        m_list->focus();
    if (auto* caption = captionOf(m_showChoice))
        caption->Show(showChoice);
    m_showChoice->Show(showChoice);
    const bool invite = format::canInviteToBubble(*m_bubble);
    if (!invite && wxWindow::FindFocus() == m_invite)
        m_list->focus();
    m_invite->Show(invite);
    layout.relayout();
    loadList(false);
}

// Rewrites only what differs, so a reload that changes nothing leaves the control alone. When the
// number of filters changed, the choice is cleared first; then at each step its count equals i,
// and every label is appended.
void BubbleMembersView::fillShowChoice() {
    if (m_showChoice->GetCount() != m_filters.size())
        m_showChoice->Clear();
    for (std::size_t i = 0; i < m_filters.size(); ++i) {
        const wxString label =
            kit::fromUtf8(format::memberFilterTitle(m_filters[i], static_cast<unsigned>(m_pendingCount)));
        if (i == m_showChoice->GetCount())
            m_showChoice->Append(label);
        else if (m_showChoice->GetString(static_cast<unsigned>(i)) != label)
            m_showChoice->SetString(static_cast<unsigned>(i), label);
    }
    // The control works in positions, m_show in filter numbers: with filters 0 and 3 offered and
    // m_show at 3, the position is 1.
    const auto at = std::find(m_filters.begin(), m_filters.end(), m_show);
    const int index = at == m_filters.end() ? 0 : static_cast<int>(at - m_filters.begin());
    if (m_showChoice->GetSelection() != index)
        m_showChoice->SetSelection(index);
}

void BubbleMembersView::chooseFilter(int index) {
    // A wxChoice without a selection reports -1; that, or a position past the offered filters,
    // changes nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= m_filters.size())
        return;
    m_show = m_filters[static_cast<std::size_t>(index)];
    loadList(true);
}

// The flag tells a filter chosen by the user from a reload. When true, the first row is selected
// and the number of people spoken; when false, an existing selection is not reset here and success
// only updates the status text. Failures are reported either way.
void BubbleMembersView::loadList(bool announce) {
    const wxString label = kit::fromUtf8(format::memberFilterTitle(m_show, 0));
    if (auto* caption = captionOf(m_list->window()); caption && caption->GetLabel() != label) {
        caption->SetLabel(label); // the list is renamed with its caption
    }
    m_status->SetLabelText(kit::fromUtf8("Loading…"));
    m_listLoading = true;
    // The reply is worded for the filter it was asked for, whatever m_show holds by then.
    const int show = m_show;
    m_context.api->call<sdk::models::BubbleMembersResponse>(
        sdk::bubbleMembersRequest(m_publicId, format::memberStateName(show)), replies().token(),
        replies().latest(MembersListReply, [this, show,
                                            announce](Result<sdk::models::BubbleMembersResponse> reply) {
            m_listLoading = false;
            if (!reply.ok()) {
                // The caption already names the requested filter, so rows from the earlier list
                // must not stay under it after a failure.
                m_source.members.clear();
                m_list->refresh(false);
                const auto& e = reply.error();
                // A 403 that carries a message is shown in the service's own words, without the
                // hint to try again; everything else gets the hint.
                kit::reportStatus(m_context, m_status,
                                  kit::fromUtf8(e.status == 403 && !e.message.empty()
                                                    ? e.message
                                                    : "Couldn't load this list: " + e.message + ". Press " +
                                                          kit::kRefreshKeyName + " to try again."),
                                  a11y::kInterrupt);
                return;
            }
            m_source.members = reply.value().data.items;
            m_list->refresh(!announce);
            // An empty list has no row 0 to select.
            if (m_source.count() > 0 && (announce || !m_list->selection()))
                m_list->select(0);
            // The join-request list is newer than the count in the titles. If the title was built
            // with 3 and the list brings 2, the count becomes 2 and the labels are refreshed;
            // which filters are offered is not worked out again until the next reload.
            if (show == 1 && m_source.count() != m_pendingCount) {
                m_pendingCount = m_source.count();
                fillShowChoice();
            }
            const auto n = static_cast<std::int64_t>(m_source.count());
            m_status->SetLabelText(kit::fromUtf8(format::memberListHeading(show, n)));
            m_status->Wrap(FromDIP(440));
            if (announce)
                kit::speak(m_context, n > 0 ? format::peopleCount(n) : format::memberListHeading(show, 0),
                           a11y::kQueue);
        }));
}

std::unique_ptr<wxMenu> BubbleMembersView::makeActionsMenu() {
    const auto row = m_list ? m_list->selection() : std::nullopt;
    // The second test keeps a row number past the end of the current rows from indexing them.
    if (!row || *row >= m_source.count())
        return nullptr;
    // Copied because the menu handlers keep it: a reload may replace the rows while the menu is
    // open, and the action must still hit the person it was opened for.
    const sdk::models::BubbleMember member = m_source.members[*row];
    const std::string name = format::memberName(member);
    // Without an auth manager this is empty, so no member with an id is taken for the viewer.
    const std::string me = m_context.auth ? m_context.auth->userId() : std::string();
    auto menu = std::make_unique<wxMenu>();
    // A single ampersand in a wx menu label marks the access key, so those inside names are
    // doubled to show as typed.
    kit::appendMenuItem(*menu,
                        member.profile.id == me
                            ? wxString("View your &profile")
                            : kit::fromUtf8("View " + ampersandsDoubled(name) + "'s &profile"),
                        [this, id = member.profile.id] { openProfile(m_context, id); });
    const auto actions =
        format::memberActions(m_bubble ? m_bubble->my_role : std::optional<std::string>(), member, me);
    if (!actions.empty())
        menu->AppendSeparator();
    for (const auto action : actions)
        kit::appendMenuItem(
            *menu,
            kit::fromUtf8(ampersandsDoubled(format::memberActionText(action, name, bubbleName()).label)),
            [this, action, member] { act(action, member); });
    return menu;
}

void BubbleMembersView::showActions() {
    // PopupMenu does not take ownership and returns once the menu has closed, so the menu can be
    // freed right after it.
    if (auto menu = makeActionsMenu())
        m_list->window()->PopupMenu(menu.get());
}

// An empty confirmMessage means the action runs without a question. When there is one, declining
// it sends nothing and leaves the list alone.
void BubbleMembersView::act(format::MemberAction action, const sdk::models::BubbleMember& member) {
    const std::string name = format::memberName(member);
    const auto texts = format::memberActionText(action, name, bubbleName());
    if (!texts.confirmMessage.empty() && !ask(this, {.title = kit::fromUtf8(texts.confirmTitle),
                                                     .message = kit::fromUtf8(texts.confirmMessage),
                                                     .okLabel = kit::fromUtf8(texts.confirmButton),
                                                     .cancelLabel = kit::fromUtf8(texts.cancelButton),
                                                     .warning = true}))
        return;
    // The member is only a reference and may be gone when the reply comes, so the handler captures
    // the texts and the name by value.
    m_context.api->call<sdk::models::BubbleOkResponse>(
        sdk::memberActionRequest(requestOf(action), m_publicId, member.profile.id), replies().token(),
        replies().wrap([this, texts, name](Result<sdk::models::BubbleOkResponse> reply) {
            if (!reply.ok())
                kit::speak(
                    m_context,
                    format::memberActionError(reply.error().status, reply.error().message, texts, name),
                    a11y::kInterrupt);
            else
                kit::speak(m_context, texts.doneMessage, a11y::kQueue);
            // Also runs after a failure, since a refused action may mean that the rows shown are
            // out of date.
            reload();
        }));
}

// Does nothing without an id or a page stack. No filter and filter 0 share one page: for the id
// "b1" both give "b1:0", while filter 1 gives "b1:1".
void openBubbleMembers(app::AppContext& context, const std::string& publicId, std::optional<int> show) {
    if (publicId.empty() || !context.stack)
        return;
    // A members page on another filter is a page of its own.
    kit::openPage(*context.stack,
                  kit::pageKey("bubble-members", publicId + ":" + std::to_string(show.value_or(0))),
                  [&] { return new BubbleMembersView(context.stack, context, publicId, show); });
}

} // namespace sonvela::ui
