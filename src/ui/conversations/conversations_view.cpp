/*
 * Shows the member's conversations in one list and pending group invitations in another, and
 * carries out what is started from either by menu, key or button. Reply handlers change the rows
 * in m_conversations or m_invitations, then refresh the list that draws from them. First-page
 * loads go through m_reloads, while next pages call load directly with the stored cursor; both
 * share m_loading and m_loadToken, so a fresh load replaces a page still on its way. Actions use
 * m_lifetimeToken, so a list reload doesn't cancel them. Live events change no row themselves:
 * they only ask for the lists again.
 */
#include "ui/conversations/conversations_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "sdk/models/conversation_actions.h"
#include "sdk/models/conversation_list_response.h"
#include "sdk/models/delete_records.h"
#include "sdk/models/group_change.h"
#include "sdk/requests/conversation_requests.h"
#include "text/conversation_text.h"
#include "ui/conversation_info/conversation_actions.h"
#include "ui/navigation.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <chrono>
#include <unordered_set>
#include <utility>

namespace sonvela::ui {

using kit::fromUtf8;

namespace {
// Used for the first page and for the ones after it: 60 conversations take three requests, giving
// 25, 25 and 10 rows.
constexpr std::int64_t kConversationsPage = 25;

// Key for replies().latest, under which a newer invitations request makes the answer to an older
// one stale.
enum class Reply { Invitations };
} // namespace

ConversationsView::ConversationsView(wxWindow* parent, app::AppContext& context, const platform::Clock* clock)
    : kit::ViewPanel(parent), m_context(context), m_conversations(clock) {
    setTitle("Messages");
}

ConversationsView::~ConversationsView() {
    // The reply handlers capture this, so both the list loads and the actions are cancelled before
    // the members they touch are destroyed.
    m_lifetimeToken.cancel();
    m_loadToken.cancel();
    retire();
}

void ConversationsView::speak(const std::string& text, int mode) {
    kit::speak(m_context, text, mode);
}

void ConversationsView::initUi() {
    // Added first so that it sits above the conversations. Its handlers ignore the row they are
    // given because showInvitation reads the list's selection itself.
    m_invitationList = addList({.caption = "Invitations",
                                .source = &m_invitations,
                                .columns = {{"Invitation", 400}},
                                .proportion = 0});
    m_invitationList->window()->SetMinSize(FromDIP(wxSize(-1, 70)));
    m_invitationList->onActivate = [this](std::size_t) { showInvitation(); };
    m_invitationList->onContextMenu = [this](std::optional<std::size_t>) { showInvitation(); };
    // The list starts hidden along with its caption; loadInvitations shows or hides the two
    // together, so a caption never stands above a missing list.
    if (auto* caption = captionOf(m_invitationList->window()))
        caption->Hide();
    m_invitationList->window()->Hide();

    m_conversations.avatars = m_context.avatars;
    m_conversationList = addList(
        {.caption = "Conversations", .source = &m_conversations, .columns = conversationListColumns()});
    m_conversationList->onActivate = [this](std::size_t row) { open(row); };
    // The menu acts on the selected row, not on the row passed in, so the keyboard, the mouse and
    // the Actions button all end in the same menu.
    m_conversationList->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
    m_conversationList->onSelect = [this](std::size_t row) {
        // Reaching the last loaded row asks for the next page. With 25 rows that is row 24, since
        // 24 + 1 >= 25; nothing is sent when the service has no more or a load is already under
        // way.
        if (row + 1 >= m_conversations.count() && m_hasMore && !m_loading)
            load(false);
    };
    m_conversationList->onKey = [this](wxKeyEvent& event) {
        // Only a plain Delete with a row selected archives. Delete with Shift or Ctrl, or with no
        // selection, returns false and is left unhandled.
        const auto row = m_conversationList->selection();
        if (event.GetKeyCode() != WXK_DELETE || event.GetModifiers() != wxMOD_NONE || !row)
            return false;
        archive(m_conversations.items[*row].id);
        return true;
    };
    addButton({.label = fromUtf8("Actions…"), .onClick = [this] { showActions(); }, .section = "buttons"});
    addButton(
        {.label = fromUtf8("New conversation…"),
         .onClick = [this] { conversationActions::startConversation(this, m_context, m_lifetimeToken); },
         .section = "buttons"})
        ->SetName("new");
    addButton({.label = "Mark all read", .onClick = [this] { markAllRead(); }, .section = "buttons"});
    // Has to exist before the reload below, because load writes to m_status at once when nobody is
    // signed in.
    m_status = addStatus({.text = fromUtf8("Loading…")});

    // Without a realtime service the view still works, but its lists then change only through
    // loads and the member's own actions.
    if (m_context.realtime)
        m_realtimeConnection =
            m_context.realtime->events.connect([this](const realtime::Event& e) { onRealtime(e); });
    reload();
    loadInvitations();
}

// Before initUi has run there is no list yet, so the base class picks the target.
wxWindow* ConversationsView::focusTarget() {
    return m_conversationList ? m_conversationList->window() : kit::ViewPanel::focusTarget();
}

// List keys are ids written as text, hence the conversion before comparing. All three conditions
// are needed: a row can stay selected while the focus is on a button.
bool ConversationsView::focusedOn(std::int64_t conversationId) const {
    return m_conversationList && wxWindow::FindFocus() == m_conversationList->window() &&
           m_conversationList->selectedKey() == std::to_string(conversationId);
}

// Never calls load directly: the gate does that with a ticket, so a burst of live events doesn't
// start one request per event.
void ConversationsView::reload() {
    m_reloads.request();
}

// Fetches the first page when fresh, which replaces the rows, or the page after m_nextCursor,
// which is appended. Only fresh loads from the gate bring a ticket; the one started by selecting
// the last row uses the empty default.
void ConversationsView::load(bool fresh, kit::ReloadGate::Ticket ticket) {
    if (!kit::signedIn(m_context)) {
        kit::reportStatus(m_context, m_status, "Sign in to see your messages. Use File, Sign in.",
                          a11y::kQueue);
        return;
    }
    // A next page can wait for another selection, so it gives way to any load under way. A fresh
    // load goes on and cancels that one instead, since a page appended after the replacement would
    // belong to the old list.
    if (!fresh && m_loading)
        return;
    m_loadToken.cancel();
    m_loadToken = CancelToken();
    m_loading = true;
    sdk::ListConversationsParams params;
    // A fresh load leaves the cursor unset, which is what makes the service start from the
    // beginning.
    if (!fresh)
        params.cursor = m_nextCursor;
    params.limit = kConversationsPage;
    // The ticket is moved into the reply handler and so stays held for as long as the handler
    // exists, not just until this method returns.
    m_context.api->call<sdk::models::ListConversationsResponse>(
        sdk::listConversationsRequest(params), m_loadToken,
        replies().wrap(
            [this, fresh, ticket = std::move(ticket)](Result<sdk::models::ListConversationsResponse> reply) {
                // Cleared before the error check; if a failure left it set, selecting the last row
                // would never load another page.
                m_loading = false;
                // Takes the ids and empties the set in one step, on failure too, so they filter
                // this reply only. A conversation archived now and revived later by a new message
                // must be able to show up again.
                const auto archived = std::exchange(m_archivedDuringLoad, {});
                // A failed load leaves the rows, the cursor and m_hasMore as they were, so the
                // list stays usable and the same page can be asked for again.
                if (!reply.ok()) {
                    kit::reportStatus(m_context, m_status,
                                      "Couldn't load conversations: " + fromUtf8(reply.error().message),
                                      a11y::kInterrupt);
                    return;
                }
                auto page = std::move(reply).value().data;
                // The service may have built this page before the archiving took effect; without
                // the filter the row just removed would come back.
                std::erase_if(page.items, [&archived](const auto& c) { return archived.contains(c.id); });
                if (fresh) {
                    m_conversations.items = std::move(page.items);
                } else {
                    // The order can shift between two requests, so a page may repeat rows already
                    // held. With 25 rows loaded and a page of 25 that repeats 2 of them, the list
                    // ends at 48. The set grows as it goes, so repeats within the page are dropped
                    // as well.
                    std::unordered_set<std::int64_t> known;
                    for (const auto& item : m_conversations.items)
                        known.insert(item.id);
                    for (auto& item : page.items)
                        if (known.insert(item.id).second)
                            m_conversations.items.push_back(std::move(item));
                }
                m_hasMore = page.has_more;
                m_nextCursor = page.next_cursor;
                m_conversationList->refresh(true);
                // Chooses the first row only when nothing is selected, so a reload doesn't pull
                // the member away from the conversation they were on.
                if (!m_conversationList->selection() && m_conversations.count() > 0)
                    m_conversationList->select(0);
                updateStatus();
            }));
}

void ConversationsView::setStatus(const wxString& text) {
    m_status->SetLabelText(text);
}

void ConversationsView::updateStatus() {
    // An empty list is reported with an announcement priority, while a count only changes the
    // label, so ordinary reloads stay quiet. The count is of loaded rows: 25 with another page to
    // come reads "25 conversations, more available".
    if (m_conversations.count() == 0) {
        kit::reportStatus(m_context, m_status,
                          "No conversations yet. Use Message on someone's profile to start one.",
                          a11y::kQueue);
        return;
    }
    setStatus(wxString::Format("%zu conversations%s", m_conversations.count(),
                               m_hasMore ? ", more available" : ""));
}

// The pointer goes into the items vector and is good only until rows are added, removed or
// replaced. Reply handlers therefore keep the id and look the row up when the answer arrives, by
// which time it may be gone.
sdk::models::ConversationListItem* ConversationsView::find(std::int64_t conversationId) {
    for (auto& item : m_conversations.items)
        if (item.id == conversationId)
            return &item;
    return nullptr;
}

void ConversationsView::onRealtime(const realtime::Event& event) {
    const auto type = event.type();
    // These events can change a row's text, its unread count or the order, so the first page is
    // fetched anew instead of patching one row. Event types not named here are ignored.
    if (type == realtime::kMessageNewEvent || type == realtime::kMessageDeleteEvent ||
        type == realtime::kMessageReadEvent || type == realtime::kConversationUpdatedEvent) {
        reload();
    } else if (type == realtime::kConversationRemovedEvent) {
        // A removal can concern either list, so both are asked for again.
        reload();
        loadInvitations();
    } else if (type == realtime::kConversationInvitationsEvent) {
        loadInvitations();
    }
}

// ----- the conversation actions -----

void ConversationsView::open(std::size_t row) {
    // The row comes from the list, so it is checked against the current items before it is used.
    if (row >= m_conversations.count())
        return;
    const auto& item = m_conversations.items[row];
    openConversation(m_context, item.id, fromUtf8(format::conversationName(item)));
}

std::unique_ptr<wxMenu> ConversationsView::makeActionsMenu() {
    const auto row = m_conversationList->selection();
    if (!row || *row >= m_conversations.count())
        return nullptr;
    // A copy, and the handlers below capture the id and name by value: a reload that replaces the
    // rows while the menu is open can't change which conversation a choice applies to.
    const auto item = m_conversations.items[*row];
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, "&Open\tEnter", [this, id = item.id, name = format::conversationName(item)] {
        openConversation(m_context, id, fromUtf8(name));
    });
    if (item.unread_count > 0)
        kit::appendMenuItem(*menu, "&Mark conversation as read", [this, id = item.id] { markRead(id); });
    conversationActions::appendMuteItems(
        *menu, format::isMuted(item.muted_until, std::chrono::system_clock::now()),
        [this, id = item.id](std::optional<std::string> until) { mute(id, until); });
    kit::appendMenuItem(*menu, fromUtf8("Conversation &info…"),
                        [this, id = item.id] { openConversationInfo(m_context, id); });
    kit::appendMenuItem(*menu, fromUtf8("&Archive conversation…\tDelete"),
                        [this, id = item.id] { archive(id); });
    menu->AppendSeparator();
    // Looks at loaded rows only, so unread conversations on a later page don't bring up this item.
    // The button with the same action is there regardless.
    const bool anyUnread = std::any_of(m_conversations.items.begin(), m_conversations.items.end(),
                                       [](const auto& c) { return c.unread_count > 0; });
    if (anyUnread)
        kit::appendMenuItem(*menu, "Mark a&ll read", [this] { markAllRead(); });
    kit::appendMenuItem(*menu, fromUtf8("&New conversation…\tCtrl+Shift+N"),
                        [this] { conversationActions::startConversation(this, m_context, m_lifetimeToken); });
    return menu;
}

void ConversationsView::showActions() {
    // Null means no row is selected, and nothing pops up. PopupMenu returns once the menu is
    // closed, so the menu outlives its use here.
    if (auto menu = makeActionsMenu())
        m_conversationList->window()->PopupMenu(menu.get());
}

void ConversationsView::mute(std::int64_t conversationId, std::optional<std::string> until) {
    // The row takes the end time the answer brings, not the one that was asked for. If a reload
    // has dropped the conversation meanwhile, only the refresh is left to do.
    conversationActions::mute(m_context, m_lifetimeToken, conversationId, std::move(until),
                              replies().wrap([this, conversationId](std::optional<std::string> mutedUntil) {
                                  if (auto* item = find(conversationId))
                                      item->muted_until = mutedUntil;
                                  m_conversationList->refresh(true);
                              }));
}

void ConversationsView::markRead(std::int64_t conversationId) {
    // The row is changed only once the service has confirmed, so a failure needs no undoing.
    // refreshCounts then brings the counts kept outside this view into line.
    m_context.api->call<sdk::models::MarkReadResponse>(
        sdk::markConversationReadRequest(conversationId), m_lifetimeToken,
        replies().wrap([this, conversationId](Result<sdk::models::MarkReadResponse> reply) {
            if (!reply.ok()) {
                speak("Couldn't mark it read: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            if (auto* item = find(conversationId))
                item->unread_count = 0;
            m_conversationList->refresh(true);
            m_context.refreshCounts();
            speak("Marked as read", a11y::kQueue);
        }));
}

void ConversationsView::markAllRead() {
    m_context.api->call<sdk::models::MarkAllReadResponse>(
        sdk::markAllConversationsReadRequest(), m_lifetimeToken,
        replies().wrap([this](Result<sdk::models::MarkAllReadResponse> reply) {
            if (!reply.ok()) {
                speak("Couldn't mark them read: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            // Only loaded rows need clearing by hand; later pages come from the service, which has
            // the new state by then.
            for (auto& item : m_conversations.items)
                item.unread_count = 0;
            m_conversationList->refresh(true);
            m_context.refreshCounts();
            speak("All marked read", a11y::kQueue);
        }));
}

void ConversationsView::archive(std::int64_t conversationId) {
    const kit::QuestionOptions question{.title = "Archive conversation?",
                                        .message = "It will reappear if you receive a new message.",
                                        .okLabel = "Archive",
                                        .cancelLabel = "Cancel"};
    // Both the Delete key and the menu item come through here, so neither can archive without an
    // answer. Declining sends nothing.
    if (!ask(this, question))
        return;
    m_context.api->call<sdk::models::DeletedResponse>(
        sdk::archiveConversationRequest(conversationId), m_lifetimeToken,
        replies().wrap([this, conversationId](Result<sdk::models::DeletedResponse> reply) {
            if (!reply.ok()) {
                speak("Couldn't archive: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            // Removes the row at once instead of waiting for a reload, and keeps the other loaded
            // pages, which a reload would cut back to the first one.
            std::erase_if(m_conversations.items,
                          [conversationId](const auto& c) { return c.id == conversationId; });
            // A load now on its way may have been answered before the archiving. If conversation 7
            // is archived while one runs, 7 is noted here and taken out of that page when it
            // arrives.
            if (m_loading)
                m_archivedDuringLoad.insert(conversationId);
            m_conversationList->refresh(true);
            m_conversationList->focus();
            updateStatus();
            m_context.refreshCounts();
            speak("Conversation archived", a11y::kQueue);
        }));
}

// ----- the invitations -----

void ConversationsView::loadInvitations() {
    // Signed out, this returns without a message, since load already reports that state in the
    // status line.
    if (!kit::signedIn(m_context))
        return;
    // Loads overlap (events, answers); an answer older than the newest request is dropped, so a slow
    // early answer never brings back an invitation already answered.
    m_context.api->call<sdk::models::MyGroupInvitationsResponse>(
        sdk::listGroupInvitationsRequest(), m_lifetimeToken,
        replies().latest(Reply::Invitations, [this](Result<sdk::models::MyGroupInvitationsResponse> reply) {
            // A failure is silent and leaves the invitations already shown; the next event or
            // answer asks again.
            if (!reply.ok())
                return;
            m_invitations.items = std::move(reply).value().data.items;
            m_invitationList->refresh(true);
            const bool any = m_invitations.count() > 0;
            // The focus moves before the list is hidden below; otherwise a keyboard user would be
            // left on a window that is no longer there.
            if (!any && wxWindow::FindFocus() == m_invitationList->window())
                m_conversationList->focus();
            if (any && !m_invitationList->selection())
                m_invitationList->select(0);
            if (auto* caption = captionOf(m_invitationList->window()))
                caption->Show(any);
            m_invitationList->window()->Show(any);
            // Showing or hiding a window doesn't rearrange its siblings, so the space has to be
            // divided again.
            Layout();
        }));
}

void ConversationsView::showInvitation() {
    const auto row = m_invitationList->selection();
    if (!row || *row >= m_invitations.count())
        return;
    // Taken before the menu opens, because the rows may be replaced while it is up and the same
    // index could then mean another invitation.
    const std::int64_t id = m_invitations.items[*row].conversation_id;
    wxMenu menu;
    kit::appendMenuItem(menu, "&Join", [this, id] { answerInvitation(id, true); });
    kit::appendMenuItem(menu, "&Decline", [this, id] { answerInvitation(id, false); });
    m_invitationList->window()->PopupMenu(&menu);
}

void ConversationsView::answerInvitation(std::int64_t conversationId, bool join) {
    auto request = join ? sdk::joinGroupInvitationRequest(conversationId)
                        : sdk::declineGroupInvitationRequest(conversationId);
    m_context.api->call<sdk::models::GroupChangeResponse>(
        std::move(request), m_lifetimeToken,
        replies().wrap([this, conversationId, join](Result<sdk::models::GroupChangeResponse> reply) {
            if (!reply.ok()) {
                speak((join ? "Couldn't join: " : "Couldn't decline: ") + reply.error().message,
                      a11y::kInterrupt);
                return;
            }
            // The name is read from the invitation rows before loadInvitations asks for a list
            // that will no longer hold this one.
            const std::string label = joinedGroupLabel(m_invitations.items, conversationId);
            speak(join ? "Joined " + label : std::string("Invitation declined"), a11y::kQueue);
            loadInvitations();
            m_context.refreshCounts();
            // Declining adds no conversation, so it ends here. After joining, the list is reloaded
            // to include the group and the group is opened under the label read above.
            if (!join)
                return;
            reload();
            openConversation(m_context, conversationId, fromUtf8(label));
        }));
}

} // namespace sonvela::ui
