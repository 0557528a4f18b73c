/*
 * Shows the member's notifications, fetches further pages as the selection reaches the end, and
 * carries out the actions on them. Both kinds of load go through load(), whose reply merges the
 * page into the rows and then refreshes the list and the status line. Actions follow one pattern:
 * send the request, wait for success, then apply the change to the local rows and counters, so a
 * failed request leaves them as they were. Handlers carry a notification's id instead of its row
 * or address, because rows can move before an answer arrives.
 */
#include "ui/notifications/notifications_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/keys.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "sdk/models/follow.h"
#include "sdk/models/notification_list_response.h"
#include "sdk/requests/follow_requests.h"
#include "sdk/requests/notification_requests.h"
#include "text/time_text.h"
#include "ui/navigation.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>

namespace sonvela::ui {

namespace {

/// Of two page loads only the newer answer counts; actions are never dropped by a reload.
enum NotificationsReply { NotificationsPageReply };

constexpr std::int64_t kNotificationsPage = 30;

} // namespace

NotificationsView::NotificationsView(wxWindow* parent, app::AppContext& context)
    : kit::ViewPanel(parent), m_context(context), m_source(context) {
    setTitle("Notifications");
}

void NotificationsView::initUi() {
    m_list = addList({.caption = "Notifications",
                      .source = &m_source,
                      .columns = {{"", 70}, {"Notification", 480}, {"When", 130}},
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    // Loads the next page from the last row, unless a load is running or the offset has reached
    // the total. With 45 in all and 30 loaded, selecting row 29 asks for offset 30; the offset
    // then becomes 60 and no further page is asked for.
    m_list->onSelect = [this](std::size_t row) {
        if (row + 1 >= m_source.count() && m_counts.nextOffset < m_counts.total && !m_loading)
            load(false);
    };
    m_list->onActivate = [this](std::size_t row) {
        if (row < m_source.count())
            open(m_source.rows.items[row].id);
    };
    m_list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
    m_list->onKey = [this](wxKeyEvent& event) {
        if (!kit::isRefreshKey(event))
            return false;
        reload();
        return true;
    };
    auto* actions = addButton(
        {.label = kit::fromUtf8("Actions…"), .onClick = [this] { showActions(); }, .section = "buttons"});
    actions->SetName("actions");
    addButton({.label = "Mark all read", .onClick = [this] { markAllRead(); }, .section = "buttons"});
    m_status = addStatus({.text = kit::fromUtf8("Loading…"), .section = "main"});
    // Comes last because a load writes to the status line and the list created above.
    reload();
}

// The list exists only after initUi, so the base class answers until then.
wxWindow* NotificationsView::focusTarget() {
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

wxString NotificationsView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

void NotificationsView::setStatus(const wxString& text) {
    if (m_status)
        m_status->SetLabelText(text);
}

// Only the empty case goes through reportStatus with a speech priority. With rows present just the
// label changes, so a mark or a deletion can speak its own result without the counts being spoken
// from here as well.
void NotificationsView::updateStatus() {
    if (m_source.count() == 0)
        kit::reportStatus(m_context, m_status, kit::fromUtf8(notificationStatus(0, m_counts)), a11y::kQueue);
    else
        setStatus(kit::fromUtf8(notificationStatus(m_source.count(), m_counts)));
}

// The pointer leads into the row vector and is valid only until rows are added or removed. Use it
// at once and never keep it for a reply; look the id up again there.
sdk::models::Notification* NotificationsView::find(const std::string& id) {
    const auto it = std::find_if(m_source.rows.items.begin(), m_source.rows.items.end(),
                                 [&](const sdk::models::Notification& n) { return n.id == id; });
    return it == m_source.rows.items.end() ? nullptr : &*it;
}

void NotificationsView::load(bool fresh, kit::ReloadGate::Ticket ticket) {
    // Returns before m_loading is set, since no reply would come to clear it and paging would stay
    // blocked.
    if (!m_context.auth || m_context.auth->state() != auth::AuthState::SignedIn) {
        kit::reportStatus(m_context, m_status, "Sign in to see notifications. Use File, Sign in.",
                          a11y::kQueue);
        return;
    }
    m_loading = true;
    const std::int64_t offset = fresh ? 0 : m_counts.nextOffset;
    // The ticket is moved into the reply handler and so lives as long as the handler does, which
    // ties the reload gate to this request. The handler also gets the offset that was sent, from
    // which the next one is worked out.
    m_context.api->call<sdk::models::NotificationListResponse>(
        sdk::listNotificationsRequest(kNotificationsPage, offset), replies().token(),
        replies().latest(NotificationsPageReply, [this, fresh, offset, ticket = std::move(ticket)](
                                                     Result<sdk::models::NotificationListResponse> reply) {
            // Cleared on failure too, so selecting the last row again can retry the page.
            m_loading = false;
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_status,
                                  kit::fromUtf8("Couldn't load notifications: " + reply.error().message),
                                  a11y::kInterrupt);
                return;
            }
            const auto added = takeNotificationPage(m_source.rows, reply.value().data, fresh, offset,
                                                    kNotificationsPage, m_counts);
            m_list->refresh(true);
            // An existing selection is left alone; the first row is chosen only when nothing is
            // selected.
            if (!m_list->selection() && m_source.count() > 0)
                m_list->select(0);
            updateStatus();
            // A fresh load is not announced as "more", and neither is a page holding nothing but
            // rows already listed.
            if (!fresh && added > 0)
                kit::speak(m_context,
                           format::countNoun(static_cast<std::int64_t>(added), "more notification"),
                           a11y::kQueue);
        }));
}

void NotificationsView::open(const std::string& id) {
    const auto* n = find(id);
    if (!n)
        return;
    // The route copies what it needs out of the row, so nothing below depends on the pointer once
    // marking has begun.
    const NotificationRoute route = routeOf(*n);
    // Read first, whatever follows: the member has seen it.
    markRead(id);
    switch (route.kind) {
    case NotificationRoute::Kind::Voxlet:
        openVoxlet(m_context, route.voxlet);
        return;
    case NotificationRoute::Kind::Profile:
        openProfile(m_context, route.id);
        return;
    case NotificationRoute::Kind::Bubble:
        openBubble(m_context, route.id);
        return;
    case NotificationRoute::Kind::BubbleJoinRequests:
        openBubbleMembers(m_context, route.id, 1);
        return;
    default:
        kit::speak(m_context, "Nothing to open for this one", a11y::kQueue);
        return;
    }
}

std::unique_ptr<wxMenu> NotificationsView::makeActionsMenu() {
    const auto row = m_list ? m_list->selection() : std::nullopt;
    // The selection is checked against the row count, so an outdated one gives the menu without a
    // selected row, where only "Mark all read" can appear.
    const sdk::models::Notification* selected =
        row && *row < m_source.count() ? &m_source.rows.items[*row] : nullptr;
    const auto items = notificationMenu(selected, m_counts.unread);
    if (items.empty())
        return nullptr;
    // Copied into the handlers, so an item chosen after the rows have changed still acts on the
    // notification the menu was opened for.
    const std::string id = selected ? selected->id : std::string();
    const std::string requester = selected ? selected->target.id : std::string();
    auto menu = std::make_unique<wxMenu>();
    for (const auto& item : items) {
        std::function<void()> run;
        switch (item.action) {
        case NotificationAction::Open:
            run = [this, id] { open(id); };
            break;
        case NotificationAction::Accept:
            run = [this, id, requester] { answerFollowRequest(id, requester, true); };
            break;
        case NotificationAction::Decline:
            run = [this, id, requester] { answerFollowRequest(id, requester, false); };
            break;
        case NotificationAction::MarkRead:
            run = [this, id] { markRead(id); };
            break;
        case NotificationAction::Delete:
            run = [this, id] { remove(id); };
            break;
        case NotificationAction::MarkAllRead:
            run = [this] { markAllRead(); };
            break;
        case NotificationAction::Separator:
            menu->AppendSeparator();
            // Skips the append below, as a separator has neither label nor handler.
            continue;
        }
        kit::appendMenuItem(*menu, kit::fromUtf8(item.label), std::move(run));
    }
    return menu;
}

void NotificationsView::showActions() {
    if (auto menu = makeActionsMenu())
        m_list->window()->PopupMenu(menu.get());
}

// A notification that is gone or already read sends no request. If it is marked twice before the
// first answer, both requests go out, but the second reply finds the row read: the unread count
// goes from 3 to 2 and stays there.
void NotificationsView::markRead(const std::string& id) {
    const auto* n = find(id);
    if (!n || n->read_at)
        return;
    // A failed mark says nothing: the row simply stays unread.
    m_context.api->call<sdk::models::NotificationActionResponse>(
        sdk::markNotificationReadRequest(id), replies().token(),
        replies().wrap([this, id](Result<sdk::models::NotificationActionResponse> reply) {
            if (!reply.ok())
                return;
            applyMarkedRead(m_source.rows, id, m_counts);
            m_list->refresh(true);
            updateStatus();
        }));
}

// The menu offers this only while something is unread, but the button gets here at any time, and
// the request is sent either way.
void NotificationsView::markAllRead() {
    m_context.api->call<sdk::models::NotificationActionResponse>(
        sdk::markAllNotificationsReadRequest(), replies().token(),
        replies().wrap([this](Result<sdk::models::NotificationActionResponse> reply) {
            if (!reply.ok()) {
                kit::speak(m_context, "Couldn't mark them read: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            applyAllRead(m_source.rows, m_counts);
            m_list->refresh(true);
            updateStatus();
            kit::speak(m_context, "All marked read", a11y::kQueue);
        }));
}

void NotificationsView::remove(const std::string& id) {
    m_context.api->call<sdk::models::NotificationActionResponse>(
        sdk::deleteNotificationRequest(id), replies().token(),
        replies().wrap([this, id](Result<sdk::models::NotificationActionResponse> reply) {
            if (!reply.ok()) {
                kit::speak(m_context, "Couldn't delete: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            // The row goes only now that the deletion has succeeded. Deleting an unread one turns
            // "3 unread, 12 in all" into "2 unread, 11 in all"; a read one would leave the 3.
            applyDeleted(m_source.rows, id, m_counts);
            m_list->refresh(true);
            updateStatus();
            kit::speak(m_context, "Deleted", a11y::kQueue);
        }));
}

// The answer and the read mark are two requests in sequence. The mark is sent only after the
// answer succeeded, so a refused or failed answer doesn't mark the notification read.
void NotificationsView::answerFollowRequest(const std::string& notificationId, const std::string& requesterId,
                                            bool accept) {
    auto request =
        accept ? sdk::acceptFollowRequestRequest(requesterId) : sdk::declineFollowRequestRequest(requesterId);
    m_context.api->call<sdk::models::FollowActionResponse>(
        std::move(request), replies().token(),
        replies().wrap([this, notificationId, accept](Result<sdk::models::FollowActionResponse> reply) {
            if (!reply.ok()) {
                kit::speak(m_context, "Couldn't answer the request: " + reply.error().message,
                           a11y::kInterrupt);
                return;
            }
            markRead(notificationId);
            kit::speak(m_context, accept ? "Request accepted" : "Request declined", a11y::kQueue);
            m_context.refreshCounts();
        }));
}

} // namespace sonvela::ui
