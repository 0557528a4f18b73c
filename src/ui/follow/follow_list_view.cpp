/*
 * Shows the people who follow a profile, or whom it follows, as a list loaded page by page. An
 * answer is merged into the source's entries, which the list control reads, so a change to them is
 * followed by a refresh. The context menu never edits a row itself: it starts a follow change, and
 * the row is updated when followChanged comes back, just as for a change made on another page.
 */
#include "ui/follow/follow_list_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/keys.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "sdk/models/follow.h"
#include "text/people_text.h"
#include "ui/follow/follow_actions.h"
#include "ui/follow/people_list.h"
#include "ui/navigation.h"

#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>

namespace sonvela::ui {

namespace {
/// Of two page loads only the newer answer counts.
enum FollowListReply { FollowPageReply };
} // namespace

FollowListView::FollowListView(wxWindow* parent, app::AppContext& context, std::string profileId,
                               FollowListKind kind)
    : kit::ViewPanel(parent), m_context(context), m_profileId(std::move(profileId)), m_kind(kind) {
    setTitle(kind == FollowListKind::Following ? "Following" : "Followers");
}

void FollowListView::initUi() {
    // Without a sign-in the viewer id stays unset. The menu later compares against it to leave the
    // follow item off the viewer's own row.
    if (m_context.auth && kit::signedIn(m_context))
        m_source.viewerId = m_context.auth->userId();
    m_source.avatars = m_context.avatars;
    m_list = addList({.caption = title(),
                      .source = &m_source,
                      .columns = {{"Person", 420}},
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    // The wiring loads through this callback: true starts again from the first page, false
    // continues at the next offset.
    wirePeopleList(
        *m_list, m_context, m_source, m_paging, [this](bool fresh) { load(fresh); },
        [this] { showActions(); });
    m_status = addStatus({.text = kit::fromUtf8("Loading…"), .section = "main"});
    m_followConnection = m_context.followChanged.connect(
        [this](const std::string& id, const std::string& status) { onFollowChanged(id, status); });
    // Comes last, because the answer writes to the list and the status line made above.
    load(true);
}

wxWindow* FollowListView::focusTarget() {
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

void FollowListView::setStatus(const std::string& text) {
    if (m_status)
        m_status->SetLabelText(kit::fromUtf8(text));
}

wxString FollowListView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

void FollowListView::load(bool reset) {
    // Raised before the call and lowered first thing in the answer, so a failed load also leaves
    // it false.
    m_paging.loading = true;
    // A reset asks from 0 but leaves nextOffset alone, so if it fails, the rows and the paging
    // position stay as they were.
    const std::int64_t offset = reset ? 0 : m_paging.nextOffset;
    // The answer uses members of this view, so the request runs under the view's own token, unlike
    // a follow change, which must outlive the page.
    m_context.api->call<sdk::models::FollowListResponse>(
        sdk::followListRequest(m_kind, m_profileId, kPeoplePageSize, offset), replies().token(),
        replies().latest(FollowPageReply, [this, reset,
                                           offset](Result<sdk::models::FollowListResponse> reply) {
            m_paging.loading = false;
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_status,
                                  kit::fromUtf8(std::string("Couldn't load: ") + reply.error().message +
                                                ". Press " + kit::kRefreshKeyName + " to try again."),
                                  a11y::kInterrupt);
                return;
            }
            const auto& page = reply.value().data;
            // Must run before the refresh and the count text, since both depend on the entries and
            // paging it is given to update.
            const auto added = takePage(m_source.entries, page.items, reset, offset, page.total, m_paging);
            m_list->refresh(true);
            // An existing selection is kept, so loading more rows doesn't throw the user back to
            // the top; an empty list has no row 0 to select.
            if (!m_list->selection() && m_source.count() > 0)
                m_list->select(0);
            // With nobody listed there is no row to land on, so the result goes out with a speech
            // priority instead of only changing the label.
            if (m_paging.total == 0)
                kit::reportStatus(m_context, m_status,
                                  kit::fromUtf8(format::followCountText(m_kind == FollowListKind::Following,
                                                                        m_paging.total)),
                                  a11y::kQueue);
            else
                setStatus(format::followCountText(m_kind == FollowListKind::Following, m_paging.total));
            // Only a continued load says how many people were added.
            if (!reset)
                kit::speak(m_context, format::morePeople(static_cast<std::int64_t>(added)), a11y::kQueue);
        }));
}

// The id is that of the person whose status changed, not of the profile the list belongs to.
// Unlisted people are ignored and no row is added or removed: someone unfollowed from the
// Following list stays there with a new status until the list is loaded again.
void FollowListView::onFollowChanged(const std::string& id, const std::string& status) {
    const auto it = std::find_if(m_source.entries.begin(), m_source.entries.end(),
                                 [&](const sdk::models::FollowListEntry& e) { return e.id == id; });
    if (it == m_source.entries.end())
        return;
    applyFollowNotice(*it, status);
    m_list->refresh(true);
}

std::unique_ptr<wxMenu> FollowListView::makeActionsMenu() {
    const auto row = m_list ? m_list->selection() : std::nullopt;
    // The row is checked against the current count as well, since a reload can leave fewer entries
    // than the selection assumed.
    if (!row || *row >= m_source.count())
        return nullptr;
    const auto& entry = m_source.entries[*row];
    // The id and the status below are copied for the menu handlers, because a load finishing while
    // the menu is open may replace the entries and invalidate the reference.
    const std::string id = entry.id;
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, "&View profile\tEnter", [this, id] { openProfile(m_context, id); });
    if (kit::signedIn(m_context) && id != m_source.viewerId) {
        // The status at the time the menu is built decides the direction: "none" sends a follow,
        // while "pending" or "following" sends an unfollow.
        const std::string status = format::followStatusOf(entry);
        kit::appendMenuItem(*menu, kit::fromUtf8(followItemLabel(entry)), [this, id, status] {
            followActions::toggle(m_context, replies().token(), id, status);
        });
    }
    return menu;
}

void FollowListView::showActions() {
    // PopupMenu doesn't take ownership and returns once the menu has closed; the unique_ptr then
    // frees it.
    if (auto menu = makeActionsMenu())
        m_list->window()->PopupMenu(menu.get());
}

void openFollowList(app::AppContext& context, const std::string& profileId, FollowListKind kind) {
    if (!context.stack)
        return;
    const char* list = kind == FollowListKind::Following ? "following" : "followers";
    // The key joins the list's name and the profile id, so the two lists of one person count as
    // different pages.
    kit::openPage(*context.stack, kit::pageKey(list, profileId),
                  [&] { return new FollowListView(context.stack, context, profileId, kind); });
}

} // namespace sonvela::ui
