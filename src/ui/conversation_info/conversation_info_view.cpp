/*
 * Shows one conversation's details and carries out the member's changes to it. initUi() builds the
 * controls, subscribes to live events and starts the first load; load() stores the answer in
 * m_detail, and render() rewrites the page from it and from m_removed, m_uploading and
 * m_uploadStatus. A change is sent as a request and, once it succeeds, the detail is loaded again
 * rather than edited here, so the page shows what the service holds; leaving closes the page
 * instead. onRemoved() turns the page read-only for good, and from then on reload() does nothing.
 */
#include "ui/conversation_info/conversation_info_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/field_text.h"
#include "kit/form_dialog.h"
#include "kit/menus.h"
#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/page_picture.h"
#include "kit/pictures/photo_menu.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "sdk/models/delete_records.h"
#include "sdk/models/group_change.h"
#include "sdk/models/group_photo_response.h"
#include "sdk/models/group_requests.h"
#include "sdk/models/profile_photo.h"
#include "sdk/models/update_requests.h"
#include "sdk/requests/conversation_requests.h"
#include "sdk/requests/group_requests.h"
#include "sdk/requests/profile_requests.h"
#include "text/conversation_text.h"
#include "text/voxlet_text.h"
#include "ui/conversation_info/conversation_actions.h"
#include "ui/conversation_info/conversation_info_rules.h"
#include "ui/conversation_info/mute_choices.h"
#include "ui/conversations/conversation_view.h"
#include "ui/navigation.h"
#include "ui/people_picker/people_picker.h"

#include <algorithm>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <chrono>

namespace sonvela::ui {

namespace {

/// Two loads may be in flight (an action's and an event's); only the newest answer is shown, so an
/// older copy never replaces a newer one.
enum InfoReplies { InfoLoadReply };

// The text field enforces this while typing, in its own characters and not in the UTF-8 bytes that
// askGroupName() returns.
constexpr int kRenamedGroupNameMax = 80;
constexpr const char* kGroupNameRequired = "A group needs a name";

// Empty when nobody is signed in. The constructor reads it once, so an open page does not follow a
// later change of account.
std::string myIdOf(app::AppContext& context) {
    return context.auth && kit::signedIn(context) ? context.auth->userId() : std::string();
}

// Cancelling gives nullopt, which is not the same as an empty string: rename() ignores the first
// without a word and refuses the second with a message.
std::optional<std::string> askGroupName(wxWindow* parent, const std::string& current) {
    wxTextEntryDialog dialog(parent, "Group name", "Rename group", kit::fromUtf8(current));
    kit::nameAfterMessage(&dialog);
    dialog.SetMaxLength(kRenamedGroupNameMax);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return std::string(dialog.GetValue().utf8_str());
}

// Walks up from the focused window, so focus on an inner part of a composite control, such as a
// list, counts as focus on the control.
bool holdsFocus(wxWindow* control) {
    for (auto* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == control)
            return true;
    return false;
}

} // namespace

ConversationInfoView::ConversationInfoView(wxWindow* parent, app::AppContext& context,
                                           std::int64_t conversationId)
    : kit::ViewPanel(parent), m_context(context), m_conversationId(conversationId),
      m_myUserId(myIdOf(context)) {
    // The source keeps a pointer and not a copy, so m_myUserId must stay in place as long as the
    // list can ask for rows.
    m_memberSource.myUserId = &m_myUserId;
    // rename() asks through this member, so another function can take the dialog's place.
    askName = askGroupName;
    setTitle("Conversation info");
}

ConversationInfoView::~ConversationInfoView() = default;

// The order matters: the controls come first, then the subscriptions, then the first load, because
// the handlers and the answer write into the controls.
void ConversationInfoView::initUi() {
    m_memberSource.avatars = m_context.avatars;
    m_invitedSource.avatars = m_context.avatars;
    // Without avatars the page has no picture at all; m_picture stays null and render() checks for
    // that.
    if (m_context.avatars) {
        m_picture = std::make_unique<PagePicture>(layout.parentFor("main"), *m_context.avatars);
        layout.add("main", m_picture->window(), 0, wxALL, 4);
    }
    m_summary = addTextbox({.caption = "About",
                            .value = kit::fromUtf8("Loading…"),
                            .multiline = true,
                            .readOnly = true,
                            .section = "main"});
    m_summary->SetName("summary");
    m_summary->SetMinSize(wxSize(-1, FromDIP(90)));

    // The name is what button() searches for. It stays the same while render() changes the labels
    // of the photo and mute buttons, so code that looks for a button should use the name.
    const auto makeButton = [this](const char* label, const char* name, std::function<void()> onClick) {
        auto* b =
            addButton({.label = kit::fromUtf8(label), .onClick = std::move(onClick), .section = "buttons"});
        b->SetName(name);
        return b;
    };
    m_profile = makeButton("View profile", "profile", [this] { openOtherProfile(); });
    m_add = makeButton("Add people…", "add", [this] { addPeople(); });
    m_rename = makeButton("Rename…", "rename", [this] { rename(); });
    m_photo = makeButton("Group photo…", "photo", [this] { showPhotoMenu(); });
    m_mute = makeButton("Mute…", "mute", [this] { showMute(); });
    m_leave = makeButton("Leave group…", "leave", [this] { leave(); });
    m_refusal.attach(addStatus({.section = "main"}));
    m_refusal.line()->SetName("error");

    // The box says "only admins" while the request says "members can add", hence the negation:
    // ticking it calls setMembersCanAdd(false).
    m_onlyAdmins = addCheckbox({.label = "Only admins can add people",
                                .onToggle = [this](bool checked) { setMembersCanAdd(!checked); },
                                .section = "main"});
    m_onlyAdmins->SetName("only_admins");

    m_memberList = addList({.caption = "Members",
                            .source = &m_memberSource,
                            .columns = {{"Member", 360}},
                            .header = false,
                            .backend = kit::kDefaultBackend,
                            .section = "main",
                            .proportion = 0});
    m_memberList->window()->SetName("members");
    // The row passed in is ignored; the menu is built for the list's selection, so activating a
    // row and opening its context menu share one path.
    m_memberList->onActivate = [this](std::size_t) { showMemberActions(); };
    m_memberList->onContextMenu = [this](std::optional<std::size_t>) { showMemberActions(); };

    m_invitedList = addList({.caption = "Invited",
                             .source = &m_invitedSource,
                             .columns = {{"Invitation", 360}},
                             .header = false,
                             .backend = kit::kDefaultBackend,
                             .section = "main",
                             .proportion = 0});
    m_invitedList->window()->SetName("invited");
    m_invitedList->window()->SetMinSize(wxSize(-1, FromDIP(70)));
    m_invitedList->onActivate = [this](std::size_t) { showInvitationActions(); };
    m_invitedList->onContextMenu = [this](std::optional<std::size_t>) { showInvitationActions(); };

    // These stay hidden until render() knows which ones apply. Mute is not among them, and until a
    // detail has arrived its menu does not open. m_summary must exist by now, since showControl()
    // may move the focus to it.
    for (wxWindow* w :
         {static_cast<wxWindow*>(m_profile), static_cast<wxWindow*>(m_add), static_cast<wxWindow*>(m_rename),
          static_cast<wxWindow*>(m_photo), static_cast<wxWindow*>(m_leave),
          static_cast<wxWindow*>(m_onlyAdmins), m_memberList->window(), m_invitedList->window()})
        showControl(w, false);

    // A "conversation_id" that is not a whole number reads as 0 in the typed event, which never
    // matches a conversation, so such an event is ignored here.
    if (m_context.realtime) {
        m_updatedConnection = realtime::on<realtime::ConversationUpdatedEvent>(
            m_context.realtime->events, [this](const realtime::ConversationUpdatedEvent& e) {
                if (e.conversationId != m_conversationId)
                    return;
                // Only this event sets the flag, so people who come or go are announced after a
                // live update and not after the page's own reloads or a change of invitations.
                m_liveReload = true;
                reload();
            });
        m_invitationsConnection = realtime::on<realtime::ConversationInvitationsEvent>(
            m_context.realtime->events, [this](const realtime::ConversationInvitationsEvent& e) {
                if (e.conversationId == m_conversationId)
                    reload();
            });
        // Removal does not load again: the page keeps its last detail in stripped form.
        m_removedConnection = realtime::on<realtime::ConversationRemovedEvent>(
            m_context.realtime->events, [this](const realtime::ConversationRemovedEvent& e) {
                if (e.conversationId == m_conversationId)
                    onRemoved();
            });
    }
    reload();
}

wxWindow* ConversationInfoView::focusTarget() {
    // Before initUi() has built the summary, the base class chooses.
    return m_summary ? m_summary : kit::ViewPanel::focusTarget();
}

// Gives null for an unknown name and also before initUi(), when the pointers are still empty.
wxButton* ConversationInfoView::button(const std::string& name) const {
    for (auto* b : {m_profile, m_add, m_rename, m_photo, m_mute, m_leave})
        if (b && b->GetName() == name)
            return b;
    return nullptr;
}

void ConversationInfoView::reload() {
    // The service no longer shows a group to someone removed from it; the page keeps what it had.
    if (m_removed)
        return;
    load();
}

// A repeated event does nothing, so the sentence is not said twice by this page.
void ConversationInfoView::onRemoved() {
    if (m_removed)
        return;
    // Set before render(), which picks the former member's summary and controls by this flag.
    m_removed = true;
    // A load still on its way would bring back controls, or an error over the sentence.
    replies().supersede(InfoLoadReply);
    // The removal may come before the first answer; then there is no detail to strip and render()
    // shows the sentence alone.
    if (m_detail)
        m_detail = groupInfo::asFormerMember(std::move(*m_detail), m_myUserId);
    render();
    // The conversation's own page under this one says it too; once is enough.
    bool saidBelow = false;
    // With no stack, or with no page of this conversation in it, nobody else says the sentence and
    // this page does.
    if (auto* stack = kit::findViewStack(this))
        for (auto* page : stack->pages())
            if (auto* conversation = dynamic_cast<ConversationView*>(page);
                conversation && conversation->conversationId() == m_conversationId)
                saidBelow = true;
    if (!saidBelow)
        kit::speak(m_context, groupInfo::kNoLongerInGroup, a11y::kQueue);
}

// Runs for the first showing, after changes and after live events. One answer may lead to a second
// request, about photo uploads, which is sent only for someone who can manage the group.
void ConversationInfoView::load() {
    m_context.api->call<sdk::models::ConversationDetailResponse>(
        sdk::conversationDetailRequest(m_conversationId), replies().token(),
        replies().latest(InfoLoadReply, [this](Result<sdk::models::ConversationDetailResponse> reply) {
            // Counts failed answers too.
            ++m_loadsAnswered;
            // A failure leaves m_detail and the controls as they were. It also leaves m_liveReload
            // set, so the next answer that succeeds still announces who came or went.
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_summary,
                                  kit::fromUtf8("Couldn't load this conversation: " + reply.error().message),
                                  a11y::kInterrupt);
                return;
            }
            // Copied before m_detail is overwritten below, because the comparison needs both
            // lists.
            const auto before =
                m_detail ? m_detail->participants : std::vector<sdk::models::ConversationParticipant>{};
            // The first answer has nothing to be compared with; without this test every member
            // would be announced as having joined.
            const bool hadDetail = m_detail.has_value();
            m_detail = std::move(reply).value().data;
            render();
            // The exchange comes first in the condition, so the flag is cleared even when there
            // was no earlier detail.
            if (std::exchange(m_liveReload, false) && hadDetail)
                sayMembersChanged(before, m_detail->participants);
            // An empty status means that no answer is known yet. It stays empty when the question
            // fails, so a later load asks again.
            if (!groupInfo::canManage(*m_detail) || !m_uploadStatus.empty())
                return;
            // Whether photos can go up at all; asked once, then only upload answers change it.
            m_context.api->call<sdk::models::OwnProfileAvatarsResponse>(
                sdk::ownPhotosRequest(), replies().token(),
                replies().wrap([this](Result<sdk::models::OwnProfileAvatarsResponse> own) {
                    // Tested again because an upload may have been refused while this was on its
                    // way, and its "paused" or "closed" must not be overwritten by an older
                    // answer.
                    if (!own.ok() || !m_uploadStatus.empty())
                        return;
                    m_uploadStatus = own.value().data.upload_status;
                    render();
                }));
        }));
}

// Compares the two lists by user id, in both directions. The member's own id is skipped, as are
// changes made from this page, since those actions speak for themselves.
void ConversationInfoView::sayMembersChanged(const std::vector<sdk::models::ConversationParticipant>& before,
                                             const std::vector<sdk::models::ConversationParticipant>& after) {
    // The list takes them in and out without a word from a screen reader, so the page says them.
    const auto in = [](const auto& people, const std::string& id) {
        return std::any_of(people.begin(), people.end(), [&id](const auto& p) { return p.user_id == id; });
    };
    // Uses the entry up: each id noted by addPeople() or removeMember() silences one change. If
    // "u7" was removed here, a live reload that finds "u7" gone says nothing, and a later return
    // of "u7" is announced.
    const auto own = [this](const std::string& id) {
        const auto found = std::find(m_ownMemberChanges.begin(), m_ownMemberChanges.end(), id);
        if (found == m_ownMemberChanges.end())
            return false;
        m_ownMemberChanges.erase(found);
        return true;
    };
    // own() changes the list of noted ids, so it has to stay last in the condition, where it runs
    // only for someone who really is new.
    for (const auto& person : after)
        if (!in(before, person.user_id) && person.user_id != m_myUserId && !own(person.user_id))
            kit::sayIfShowing(m_context, this, groupInfo::memberName(person) + " joined the group",
                              a11y::kQueue);
    for (const auto& person : before)
        if (!in(after, person.user_id) && person.user_id != m_myUserId && !own(person.user_id))
            kit::sayIfShowing(m_context, this, groupInfo::memberName(person) + " left the group",
                              a11y::kQueue);
}

// Shows or hides a control together with its caption. A null control is ignored.
void ConversationInfoView::showControl(wxWindow* control, bool show) {
    if (!control)
        return;
    // The focus moves before the control disappears, so someone at the keyboard lands on the
    // summary and not on nothing.
    if (!show && control->IsShown() && holdsFocus(control))
        m_summary->SetFocus();
    control->Show(show);
    if (auto* caption = captionOf(control))
        caption->Show(show);
}

// Rewrites the whole page from the current state and sends no request, so it can be called after
// any change of a flag.
void ConversationInfoView::render() {
    if (!m_detail) {
        // Removed before any detail arrived: the sentence replaces the loading text, and Mute, the
        // one button visible from the start, goes. Without a removal the page is left as it is.
        if (m_removed) {
            kit::replaceFieldText(*m_summary, kit::fromUtf8(groupInfo::kNoLongerInGroup));
            showControl(m_mute, false);
            layout.relayout();
        }
        return;
    }
    // One time for the whole pass, so the summary and the mute label are judged at the same
    // moment.
    const auto now = std::chrono::system_clock::now();
    const auto& d = *m_detail;
    if (const auto title = groupInfo::pageTitle(d, m_myUserId); !title.empty())
        setTitle(kit::fromUtf8(title));
    const wxString text = kit::fromUtf8(m_removed ? groupInfo::formerMemberSummary(d, m_myUserId, now)
                                                  : groupInfo::summaryText(d, m_myUserId, now));
    // An unchanged summary is left alone, so a screen reader does not read it again.
    kit::replaceFieldText(*m_summary, text);

    if (m_picture) {
        if (groupInfo::isGroup(d)) {
            m_picture->show(avatarRefOfConversation(static_cast<std::uint64_t>(m_conversationId),
                                                    groupInfo::groupName(d), d.photo_url));
        } else {
            // A direct conversation shows the first participant who is not the member; if there is
            // none, the picture stays as it was.
            for (const auto& p : d.participants)
                if (p.user_id != m_myUserId) {
                    m_picture->show(avatarRefOfParticipant(p));
                    break;
                }
        }
    }

    // The sources are filled before the lists refresh, because the lists take their rows from
    // them.
    m_memberSource.items = d.participants;
    m_invitedSource.items = d.invitations;
    for (auto* list : {m_memberList, m_invitedList}) {
        list->refresh(true);
        // The menus work on the selection, so a list that has none asks for its first row.
        if (!list->selection())
            list->select(0);
    }

    auto shown = groupInfo::infoControls(d, m_uploadStatus, m_uploading, now);
    // Applied after the normal flags, since infoControls() knows nothing of the removal and would
    // leave Mute on show.
    if (m_removed)
        shown = groupInfo::formerMemberControls(shown);
    showControl(m_profile, shown.profile);
    showControl(m_add, shown.add);
    showControl(m_rename, shown.rename);
    showControl(m_photo, shown.photo);
    showControl(m_leave, shown.leave);
    showControl(m_mute, shown.mute);
    showControl(m_onlyAdmins, shown.onlyAdmins);
    showControl(m_memberList->window(), shown.members);
    showControl(m_invitedList->window(), shown.invited);
    for (auto [b, label] : {std::pair{m_photo, shown.photoLabel}, std::pair{m_mute, shown.muteLabel}})
        if (b->GetLabel() != kit::fromUtf8(label))
            b->SetLabel(kit::fromUtf8(label));
    // Setting the box from the model is not a change of the member's.
    m_onlyAdmins->SetValue(shown.onlyAdminsChecked);
    // Comes last, because hidden controls and changed labels both alter the space that is needed.
    layout.relayout();
}

// Opens the first participant who is not the member, and does nothing when there is no detail or
// no such person.
void ConversationInfoView::openOtherProfile() {
    if (!m_detail)
        return;
    for (const auto& p : m_detail->participants)
        if (p.user_id != m_myUserId) {
            openProfile(m_context, p.user_id);
            return;
        }
}

// The words are queued, so they do not cut off speech that is under way. They are said even when
// the page is read-only and reload() does nothing.
void ConversationInfoView::announceAndReload(const std::string& text) {
    kit::speak(m_context, text, a11y::kQueue);
    reload();
}

// `what` completes "Couldn't …", so it has to be a verb phrase such as "rename it".
void ConversationInfoView::failed(const std::string& what, const Error& error) {
    kit::speak(m_context, "Couldn't " + what + ": " + error.message, a11y::kInterrupt);
}

// Turns the items that memberMenu() allows into a real menu for the selected row. Null means there
// is nothing to open.
std::unique_ptr<wxMenu> ConversationInfoView::makeMemberMenu() {
    const auto row = m_memberList ? m_memberList->selection() : std::nullopt;
    // The row is checked against the source as well, in case the selection and the items are out
    // of step.
    if (!row || !m_detail || *row >= m_memberSource.count())
        return nullptr;
    // Copied, and the handlers below capture the id and name by value, so a reload that replaces
    // the items cannot change whom a chosen action is about.
    const sdk::models::ConversationParticipant person = m_memberSource.items[*row];
    // The plain name, for questions and spoken words; the ampersands are doubled in the menu
    // labels only.
    const std::string name = groupInfo::memberName(person);
    auto menu = std::make_unique<wxMenu>();
    for (const auto& item : groupInfo::memberMenu(*m_detail, person, m_myUserId)) {
        std::function<void()> run;
        switch (item.kind) {
        case groupInfo::MemberMenuItem::Kind::Profile:
            run = [this, id = person.user_id] { openProfile(m_context, id); };
            break;
        case groupInfo::MemberMenuItem::Kind::Role:
            run = [this, id = person.user_id, role = item.role, name] { setRole(id, role, name); };
            break;
        case groupInfo::MemberMenuItem::Kind::Remove:
            run = [this, id = person.user_id, name] { removeMember(id, name); };
            break;
        }
        kit::appendMenuItem(*menu, kit::fromUtf8(item.label), std::move(run));
    }
    return menu;
}

void ConversationInfoView::showMemberActions() {
    // PopupMenu() returns once the menu has closed, so the local pointer can own it.
    if (auto menu = makeMemberMenu())
        m_memberList->window()->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> ConversationInfoView::makeInvitationMenu() {
    const auto row = m_invitedList ? m_invitedList->selection() : std::nullopt;
    // In a managed group nothing opens and nothing is said; the two refusals further down are
    // spoken.
    if (!row || !m_detail || m_detail->managed || *row >= m_invitedSource.count())
        return nullptr;
    // Asked before the right to cancel, because canCancelInvitation() still says yes to whoever
    // sent the invitation, even after they were removed from the group.
    if (m_removed) {
        kit::speak(m_context, groupInfo::kNoLongerInGroup, a11y::kQueue);
        return nullptr;
    }
    const auto invitation = m_invitedSource.items[*row];
    // The refusal is spoken because the key press would otherwise seem to do nothing.
    if (!groupInfo::canCancelInvitation(*m_detail, invitation, m_myUserId)) {
        kit::speak(m_context, "Only whoever invited them, or an admin, can cancel this invitation",
                   a11y::kQueue);
        return nullptr;
    }
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, "&Cancel invitation",
                        [this, id = invitation.user.user_id, name = groupInfo::memberName(invitation.user)] {
                            cancelInvitation(id, name);
                        });
    return menu;
}

void ConversationInfoView::showInvitationActions() {
    if (auto menu = makeInvitationMenu())
        m_invitedList->window()->PopupMenu(menu.get());
}

void ConversationInfoView::cancelInvitation(const std::string& userId, const std::string& name) {
    m_context.api->call<sdk::models::GroupChangeResponse>(
        sdk::cancelInvitationRequest(m_conversationId, userId), replies().token(),
        replies().wrap([this, name](Result<sdk::models::GroupChangeResponse> reply) {
            if (!reply.ok())
                return failed("cancel the invitation", reply.error());
            announceAndReload("Invitation to " + name + " cancelled");
        }));
}

void ConversationInfoView::removeMember(const std::string& userId, const std::string& name) {
    const kit::QuestionOptions question{
        kit::fromUtf8("Remove " + name + "?"),
        kit::fromUtf8("Someone would have to add " + name + " again for them to come back."), "Remove",
        "Cancel", true};
    if (!ask(this, question))
        return;
    // Noted before the request is sent, because the live event about the removal can arrive before
    // the answer does. The answer's own words then stand in for "left the group".
    m_ownMemberChanges.push_back(userId);
    m_context.api->call<sdk::models::GroupChangeResponse>(
        sdk::removeMemberRequest(m_conversationId, userId), replies().token(),
        replies().wrap([this, name](Result<sdk::models::GroupChangeResponse> reply) {
            if (!reply.ok())
                return failed("remove them", reply.error());
            announceAndReload(name + " removed from the group");
        }));
}

void ConversationInfoView::setRole(const std::string& userId, const std::string& role,
                                   const std::string& name) {
    // Only handing over the ownership is asked about first, since the member gives up their own
    // role with it; the other roles are set at once.
    if (role == "owner") {
        const kit::QuestionOptions question{kit::fromUtf8("Make " + name + " the owner?"),
                                            "You'll become an admin.", "Make owner", "Cancel", false};
        if (!ask(this, question))
            return;
    }
    m_context.api->call<sdk::models::GroupChangeResponse>(
        sdk::setRoleRequest(m_conversationId, userId, role), replies().token(),
        replies().wrap([this, role, name](Result<sdk::models::GroupChangeResponse> reply) {
            if (!reply.ok())
                return failed("change their role", reply.error());
            announceAndReload(name + " is now " + groupInfo::roleWord(role));
        }));
}

// Runs the picker in a modal dialog. The request is sent from inside the dialog, so on failure it
// stays open with the people still chosen.
void ConversationInfoView::addPeople() {
    if (!m_detail || m_removed)
        return;
    PeoplePicker::Options options;
    // Keyed by user id with the reason as the value. Someone who is both a participant and invited
    // gets the second reason, as the later loop overwrites the first.
    for (const auto& p : m_detail->participants)
        options.unavailable[p.user_id] = "already in the group";
    for (const auto& i : m_detail->invitations)
        options.unavailable[i.user.user_id] = "already invited";
    // Separate from the page's own token, since this answer reports to the dialog's `done` and
    // must not arrive after the dialog has gone.
    CancelToken dialogToken;
    // The dialog has to exist before the picker, which is its child, yet submit needs the picker.
    // So submit captures this pointer by reference, and it is set before run() lets anyone submit.
    PeoplePicker* picker = nullptr;
    kit::FormDialog dialog(
        this, {.title = kit::fromUtf8("Add people to " + groupInfo::groupName(*m_detail)),
               .affirmativeLabel = "&Add",
               .cancelLabel = "Cancel",
               .submit =
                   [this, &picker, dialogToken](std::function<void(bool)> done) {
                       // Calling done(false) keeps the dialog open so that someone can still be
                       // chosen.
                       if (picker->chosen().empty()) {
                           kit::speak(m_context, "Choose someone first", a11y::kInterrupt);
                           return done(false);
                       }
                       std::vector<std::string> ids;
                       for (const auto& p : picker->chosen())
                           ids.push_back(p.id);
                       // Noted before the request, as in removeMember(). People who are only
                       // invited are noted too, because it is not known yet who will be added at
                       // once.
                       m_ownMemberChanges.insert(m_ownMemberChanges.end(), ids.begin(), ids.end());
                       // Runs under the dialog's token: once the dialog is gone, the answer is dropped.
                       m_context.api->call<sdk::models::AddGroupMembersResponse>(
                           sdk::addMembersRequest(m_conversationId, ids), dialogToken,
                           [ctx = &m_context, done](Result<sdk::models::AddGroupMembersResponse> reply) {
                               if (!reply.ok()) {
                                   kit::speak(*ctx, "Couldn't add them: " + reply.error().message,
                                              a11y::kInterrupt);
                                   return done(false);
                               }
                               // One request can end in three ways for different people, so the
                               // sentence is made from the three counts.
                               const auto& r = reply.value().data;
                               const auto words = conversationActions::addResultText(
                                   r.added.size(), r.invited.size(), r.not_added.size());
                               kit::speak(*ctx, words.empty() ? "Nobody added" : words, a11y::kQueue);
                               done(true);
                           });
                   },
               .busyText = kit::fromUtf8("Adding…")});
    picker = new PeoplePicker(&dialog, m_context, std::move(options));
    dialog.body = picker;
    const int result = dialog.run();
    dialogToken.cancel();
    // Nothing was added when the dialog was cancelled, so the page is not loaded again.
    if (result == wxID_OK)
        reload();
}

void ConversationInfoView::rename() {
    if (!m_detail || m_removed)
        return;
    // A group without a name starts with "Group chat" in the field, the same words the page shows
    // for it.
    const auto entered = askName(this, groupInfo::groupName(*m_detail));
    if (!entered)
        return;
    // An earlier refusal goes away once something new was entered; cancelling the dialog leaves it
    // standing.
    m_refusal.clear();
    const std::string name = format::trim(*entered);
    if (name.empty()) {
        kit::speak(m_context, kGroupNameRequired, a11y::kInterrupt);
        // It stays under the buttons, and with Rename… where the focus comes back.
        m_refusal.show(kit::fromUtf8(kGroupNameRequired), m_rename);
        return;
    }
    // Only the name is set. setMembersCanAdd() uses the same request type and sets only its own
    // field, so neither change carries a value for the other.
    sdk::models::UpdateGroupRequest update;
    update.name = name;
    m_context.api->call<sdk::models::GroupChangeResponse>(
        sdk::updateGroupRequest(m_conversationId, update), replies().token(),
        replies().wrap([this, name](Result<sdk::models::GroupChangeResponse> reply) {
            if (!reply.ok())
                return failed("rename it", reply.error());
            announceAndReload("Renamed to " + name);
        }));
}

// The box has already changed when this runs. Success confirms it with a reload, and failure draws
// it again from m_detail.
void ConversationInfoView::setMembersCanAdd(bool canAdd) {
    if (m_removed)
        return;
    sdk::models::UpdateGroupRequest update;
    update.members_can_add = canAdd;
    m_context.api->call<sdk::models::GroupChangeResponse>(
        sdk::updateGroupRequest(m_conversationId, update), replies().token(),
        replies().wrap([this, canAdd](Result<sdk::models::GroupChangeResponse> reply) {
            if (!reply.ok()) {
                failed("change that", reply.error());
                render(); // the box goes back to what the service holds
                return;
            }
            kit::sayOwnChange(m_context, m_onlyAdmins,
                              canAdd ? "Anyone in it can add people" : "Only admins can add people",
                              a11y::kQueue);
            reload();
        }));
}

// The question is built from the last loaded detail, so the heir it names is the one known at that
// time.
void ConversationInfoView::leave() {
    if (!m_detail || m_removed)
        return;
    const std::string name = groupInfo::groupName(*m_detail);
    const kit::QuestionOptions question{kit::fromUtf8("Leave " + name + "?"),
                                        kit::fromUtf8(groupInfo::leaveMessage(*m_detail, m_myUserId)),
                                        "Leave", "Cancel", true};
    if (!ask(this, question))
        return;
    // Success closes the page instead of loading it again, since the member is no longer in the
    // group whose detail it would ask for.
    m_context.api->call<sdk::models::GroupChangeResponse>(
        sdk::leaveRequest(m_conversationId), replies().token(),
        replies().wrap([this, name](Result<sdk::models::GroupChangeResponse> reply) {
            if (!reply.ok())
                return failed("leave", reply.error());
            kit::speak(m_context, "Left " + name, a11y::kQueue);
            m_context.refreshCounts();
            auto* stack = kit::findViewStack(this);
            if (!stack || !stack->pop())
                return;
            // The conversation itself goes too, so the member lands where they were before it.
            auto* under = dynamic_cast<ConversationView*>(stack->top());
            if (under && under->conversationId() == m_conversationId)
                stack->pop();
        }));
}

std::unique_ptr<wxMenu> ConversationInfoView::makeMuteMenu() {
    if (!m_detail || m_removed)
        return nullptr;
    auto menu = std::make_unique<wxMenu>();
    // Worked out when the menu is made and not taken from the button's label, which may date from
    // before the muting ran out.
    const bool muted = format::isMuted(m_detail->muted_until, std::chrono::system_clock::now());
    // The page reloads only after a successful change, because mute() does not call its last
    // argument on failure.
    conversationActions::appendMuteChoices(*menu, muted, [this](std::optional<std::string> until) {
        conversationActions::mute(m_context, replies().token(), m_conversationId, std::move(until),
                                  replies().wrap([this](std::optional<std::string>) { reload(); }));
    });
    return menu;
}

void ConversationInfoView::showMute() {
    if (auto menu = makeMuteMenu())
        kit::popupBelow(*m_mute, *menu);
}

void ConversationInfoView::showPhotoMenu() {
    if (!m_detail || m_removed)
        return;
    // One upload at a time: while it runs the button stays usable but only says so, and the menu
    // does not open.
    if (m_uploading) {
        kit::speak(m_context, "Uploading photo…", a11y::kQueue);
        return;
    }
    PhotoMenuOptions options;
    // The status may still be empty here when the service has not answered yet.
    options.uploadState = m_uploadStatus;
    options.hasPhoto = groupInfo::hasPhoto(*m_detail);
    options.onUpload = [this] { uploadPhoto(); };
    options.onDescribe = [this] { describePhoto(); };
    options.onRemove = [this] { removePhoto(); };
    popupPhotoMenu(m_photo, options);
}

void ConversationInfoView::uploadPhoto() {
    // The announcer is dereferenced, so the context must have one by the time a photo can be
    // chosen.
    auto file = choosePhotoFile(this, *m_context.announcer);
    if (!file)
        return;
    // Set and drawn before the request, so the button reads "Uploading photo…" while it runs.
    m_uploading = true;
    render();
    m_context.api->call<sdk::models::GroupPhotoResponse>(
        sdk::uploadGroupPhotoRequest(m_conversationId, file->contentType, std::move(file->bytes)),
        replies().token(), replies().wrap([this](Result<sdk::models::GroupPhotoResponse> reply) {
            // Cleared for success and failure alike, before render(), so the label returns and the
            // menu opens again.
            m_uploading = false;
            if (!reply.ok()) {
                // These refusals say something about uploads in general, so the status is kept for
                // later. After "closed" a group without a photo loses the button, while one with a
                // photo keeps it for describing and removing.
                if (reply.error().code == "AVATAR_UPLOADS_PAUSED")
                    m_uploadStatus = "paused";
                else if (reply.error().code == "AVATAR_UPLOADS_CLOSED")
                    m_uploadStatus = "closed";
            }
            render();
            if (!reply.ok()) {
                kit::speak(m_context,
                           photoErrorText(reply.error(), "The photo couldn't be uploaded. Try again."),
                           a11y::kInterrupt);
                return;
            }
            // Any status but "active" is announced as waiting for review.
            announceAndReload(reply.value().data.status == "active" ? "Photo updated"
                                                                    : "Photo sent for review");
        }));
}

void ConversationInfoView::describePhoto() {
    if (!m_detail)
        return;
    // A photo that waits for review comes before the one on show. If it has no description the
    // field starts empty and does not borrow the other photo's text.
    const std::string current = m_detail->my_pending_photo
                                    ? m_detail->my_pending_photo->description.value_or("")
                                    : m_detail->photo_description.value_or("");
    const auto answer = askPhotoDescription(
        this, "What the photo shows, for screen readers. Leave it empty to clear it.", current);
    // Cancelling sends nothing, whereas an empty answer is sent on and clears the description.
    if (!answer)
        return;
    m_context.api->call<sdk::models::GroupPhotoResponse>(
        sdk::groupPhotoDescriptionRequest(m_conversationId, *answer), replies().token(),
        replies().wrap([this, cleared = answer->empty()](Result<sdk::models::GroupPhotoResponse> reply) {
            if (!reply.ok()) {
                kit::speak(m_context,
                           photoErrorText(reply.error(), "The description couldn't be saved. Try again."),
                           a11y::kInterrupt);
                return;
            }
            announceAndReload(cleared ? "Description cleared" : "Description saved");
        }));
}

void ConversationInfoView::removePhoto() {
    if (!m_detail)
        return;
    std::string message;
    // The question depends on who has seen the photo. With one on show and another waiting, both
    // sentences appear; with only a waiting one, the message says that nobody else has seen it.
    if (m_detail->photo_url) {
        message = "Everyone in the group sees that you removed it.";
        if (m_detail->my_pending_photo)
            message += " Your photo waiting for review goes too.";
    } else {
        message = "It's waiting for review, so nobody else has seen it.";
    }
    const kit::QuestionOptions question{"Remove the group photo?", kit::fromUtf8(message), "Remove", "Cancel",
                                        true};
    if (!ask(this, question))
        return;
    m_context.api->call<sdk::models::DeletedResponse>(
        sdk::removeGroupPhotoRequest(m_conversationId), replies().token(),
        replies().wrap([this](Result<sdk::models::DeletedResponse> reply) {
            if (!reply.ok()) {
                kit::speak(m_context,
                           photoErrorText(reply.error(), "The photo couldn't be removed. Try again."),
                           a11y::kInterrupt);
                return;
            }
            announceAndReload("Photo removed");
        }));
}

// Does nothing when the context has no page stack.
void openConversationInfo(app::AppContext& context, std::int64_t conversationId) {
    if (!context.stack)
        return;
    // The key contains the id, so conversations 41 and 42 have different keys. The maker captures
    // by reference and may therefore run only during this call.
    kit::openPage(*context.stack, kit::pageKey("conversation-info", std::to_string(conversationId)),
                  [&] { return new ConversationInfoView(context.stack, context, conversationId); });
}

} // namespace sonvela::ui
