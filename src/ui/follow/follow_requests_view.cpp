/*
 * Keeps the list of waiting follow requests in step with the service. Opening the page, the
 * refresh key and a notification ask for a fresh first page through the reload gate, while a
 * selection near the end calls load() directly for the next one. Both kinds of answer go through
 * takePage(), which changes the entries and the paging that the list's handlers read by reference,
 * so the list is refreshed after each change. answer() takes a row out only once the service has
 * confirmed it.
 */
#include "ui/follow/follow_requests_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/keys.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "sdk/models/follow.h"
#include "sdk/requests/follow_requests.h"
#include "text/people_text.h"
#include "ui/follow/follow_outcome.h"
#include "ui/follow/people_list.h"
#include "ui/navigation.h"

#include <wx/menu.h>
#include <wx/stattext.h>

namespace sonvela::ui {

namespace {
/// Of two list loads only the newer answer counts.
enum RequestsReplies { RequestsListReply };
} // namespace

FollowRequestsView::FollowRequestsView(wxWindow* parent, app::AppContext& context)
    : kit::ViewPanel(parent), m_context(context) {
    setTitle("Follow requests");
}

void FollowRequestsView::initUi() {
    // Set before the list exists, so the source has its pictures by the time a row is first drawn.
    m_source.avatars = m_context.avatars;
    m_list = addList({.caption = "Follow requests",
                      .source = &m_source,
                      .columns = {{"Person", 420}},
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    wirePeopleList(
        *m_list, m_context, m_source, m_paging,
        [this](bool fresh) {
            // A refresh goes through the gate, so one asked for during another follows it; a next
            // page needs no gate, as wantsNextPage has already checked that nothing is loading.
            if (fresh)
                reload();
            else
                load(false);
        },
        [this] { showActions(); });
    m_status = addStatus({.text = kit::fromUtf8("Loading…"), .section = "main"});
    // Subscribed before the first load, so a request that arrives while that page is on its way
    // leads to another reload.
    m_realtimeConnection = realtime::on<realtime::NotificationNewEvent>(
        m_context.realtime->events, [this](const realtime::NotificationNewEvent& event) {
            // Another kind of notification changes nothing here; one that does not say reloads.
            if (!event.notificationType || *event.notificationType == "follow_request_received")
                reload();
        });
    reload();
}

wxWindow* FollowRequestsView::focusTarget() {
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

void FollowRequestsView::setStatus(const std::string& text) {
    if (m_status)
        m_status->SetLabelText(kit::fromUtf8(text));
}

wxString FollowRequestsView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

// The ticket moves into the reply handler and lives as long as it does; a next page carries an
// empty one.
void FollowRequestsView::load(bool fresh, kit::ReloadGate::Ticket ticket) {
    // Set before the call: otherwise moving the selection at the end of the list would ask for the
    // same page again.
    m_paging.loading = true;
    // Kept for the answer, because takePage() counts on from where this page began: offset 25 with
    // 25 rows makes the next offset 50.
    const std::int64_t offset = fresh ? 0 : m_paging.nextOffset;
    m_context.api->call<sdk::models::FollowRequestListResponse>(
        sdk::listFollowRequestsRequest({kPeoplePageSize, offset}), replies().token(),
        replies().latest(RequestsListReply, [this, fresh, offset, ticket = std::move(ticket)](
                                                Result<sdk::models::FollowRequestListResponse> reply) {
            // Cleared before the failure check, so that a failed page can be asked for again. A
            // failure leaves the rows and the next offset as they were, and the retry starts at
            // the same place.
            m_paging.loading = false;
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_status,
                                  kit::fromUtf8(std::string("Couldn't load: ") + reply.error().message +
                                                ". Press " + kit::kRefreshKeyName + " to try again."),
                                  a11y::kInterrupt);
                return;
            }
            const auto& page = reply.value().data;
            // The result counts the rows really added: a page of 25 with one person already listed
            // adds 24, and 24 is what gets spoken below, though the next offset still moves on by
            // 25.
            const auto added = takePage(m_source.entries, page.items, fresh, offset, page.total, m_paging);
            m_list->refresh(true);
            if (!m_list->selection() && m_source.count() > 0)
                m_list->select(0);
            // A fresh page without rows ends up here even if the service reports a total of 3,
            // since takePage() lowers it to min(3, 0).
            if (m_paging.total == 0)
                kit::reportStatus(m_context, m_status,
                                  kit::fromUtf8(format::followRequestsCount(m_paging.total)), a11y::kQueue);
            else
                setStatus(format::followRequestsCount(m_paging.total));
            if (!fresh)
                kit::speak(m_context, format::morePeople(static_cast<std::int64_t>(added)), a11y::kQueue);
        }));
}

std::unique_ptr<wxMenu> FollowRequestsView::makeActionsMenu() {
    const auto row = m_list ? m_list->selection() : std::nullopt;
    // The row is checked against the entries as well, since it is used as an index right below.
    if (!row || *row >= m_source.count())
        return nullptr;
    // Copied, because a reload can replace the entries while the menu is open; the row number
    // could then mean someone else.
    const std::string id = m_source.entries[*row].id;
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, "&Accept", [this, id] { answer(id, true); });
    kit::appendMenuItem(*menu, "&Decline", [this, id] { answer(id, false); });
    kit::appendMenuItem(*menu, "&View profile\tEnter", [this, id] { openProfile(m_context, id); });
    return menu;
}

// PopupMenu returns only after the menu has closed, so the local owner keeps it alive long enough.
void FollowRequestsView::showActions() {
    if (auto menu = makeActionsMenu())
        m_list->window()->PopupMenu(menu.get());
}

void FollowRequestsView::answer(const std::string& requesterId, bool accept) {
    auto request =
        accept ? sdk::acceptFollowRequestRequest(requesterId) : sdk::declineFollowRequestRequest(requesterId);
    m_context.api->call<sdk::models::FollowActionResponse>(
        std::move(request), replies().token(),
        replies().wrap([this, requesterId, accept](Result<sdk::models::FollowActionResponse> reply) {
            // Covers a failed call as well as an answer whose success flag is false; in both cases
            // the row stays and can be answered again.
            if (const auto failure = failureOf(reply); !failure.empty()) {
                kit::speak(m_context, "Couldn't answer the request: " + failure, a11y::kInterrupt);
                return;
            }
            kit::speak(m_context, accept ? "Request accepted" : "Request declined", a11y::kQueue);
            // False when a reload has already dropped the row; the total and offset then stay as
            // that reload set them. Otherwise both drop by one, as the service's later rows move
            // up: total 40 and next offset 25 become 39 and 24, and the next page skips nobody.
            if (removeAnswered(m_source.entries, requesterId, m_paging)) {
                m_list->refresh(true);
                if (m_paging.total == 0)
                    kit::reportStatus(m_context, m_status,
                                      kit::fromUtf8(format::followRequestsCount(m_paging.total)),
                                      a11y::kQueue);
                else
                    setStatus(format::followRequestsCount(m_paging.total));
            }
            if (m_context.refreshCounts)
                m_context.refreshCounts();
        }));
}

void openFollowRequests(app::AppContext& context) {
    if (!context.stack)
        return;
    kit::openPage(*context.stack, kit::pageKey("follow-requests"),
                  [&] { return new FollowRequestsView(context.stack, context); });
}

} // namespace sonvela::ui
