/*
 * Runs two list pages, one with the member's invitations and own bubbles, the other browsing all
 * bubbles page by page. Each list draws from a source object held by its page, so answers change
 * the source first and then refresh the list. Activating a row opens that bubble, and later
 * answers to the same read replace earlier ones through replies().latest. The browse page keeps a
 * cursor between reads and asks for more when the selection reaches the last row.
 */
#include "ui/bubbles/bubbles_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/keys.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "sdk/models/bubble_pages.h"
#include "sdk/models/feed.h"
#include "sdk/requests/bubble_requests.h"
#include "sdk/requests/compose_requests.h"
#include "ui/bubbles/bubble_form.h"
#include "ui/bubbles/bubble_rules.h"
#include "ui/navigation.h"

#include <wx/button.h>
#include <wx/stattext.h>

namespace sonvela::ui {

namespace {

/// Of overlapping reads of one list only the newest answer is shown.
enum BubblesReplies { InvitesReply, MyBubblesReply, BrowseReply };

// Swaps in a whole new set of rows and selects the first when the list has no selection, so a
// keyboard user starts on a row. An empty set selects nothing.
void replaceItems(kit::VirtualList& list, BubbleListSource& source, std::vector<sdk::models::Bubble> items) {
    source.items = std::move(items);
    list.refresh(true);
    if (!list.selection() && source.count() > 0)
        list.select(0);
}

// Joins the pieces as they are, so what must end with its own separator: "Couldn't load bubbles: "
// and "timed out" give "Couldn't load bubbles: timed out. Press", then the refresh key's name and
// "to try again."
std::string tryAgain(const std::string& what, const std::string& message) {
    return what + message + ". Press " + kit::kRefreshKeyName + " to try again.";
}

} // namespace

BubblesView::BubblesView(wxWindow* parent, app::AppContext& context)
    : kit::ViewPanel(parent), m_context(context) {
    setTitle("Bubbles");
    m_invites.invited = true;
}

void BubblesView::initUi() {
    m_invitesList = addList({.caption = "Invites",
                             .source = &m_invites,
                             .columns = bubbleListColumns(),
                             .header = false,
                             .backend = kit::kDefaultBackend,
                             .section = "main",
                             .proportion = 0});
    m_invitesList->window()->SetMinSize(FromDIP(wxSize(-1, 80)));
    m_invitesList->onActivate = [this](std::size_t row) {
        // The row is checked against the source's current size, since items can be replaced by a
        // newer answer.
        if (row < m_invites.count())
            openBubble(m_context, m_invites.items[row].public_id);
    };
    m_mineList = addList({.caption = "Your bubbles",
                          .source = &m_mine,
                          .columns = bubbleListColumns(),
                          .header = false,
                          .backend = kit::kDefaultBackend,
                          .section = "main",
                          .proportion = 0});
    m_mineList->onActivate = [this](std::size_t row) {
        if (row < m_mine.count())
            openBubble(m_context, m_mine.items[row].public_id);
    };
    addButton(
        {.label = kit::fromUtf8("New bubble…"), .onClick = [this] { newBubble(); }, .section = "buttons"});
    addButton({.label = "Browse bubbles",
               .onClick =
                   [this] {
                       if (!m_context.stack)
                           return;
                       kit::openPage(*m_context.stack, kit::pageKey("browse-bubbles"),
                                     [this] { return new BubbleBrowseView(m_context.stack, m_context); });
                   },
               .section = "buttons"});
    m_status = addStatus({.text = kit::fromUtf8("Loading…"), .section = "main"});
    // Hides the still empty invitations list. It has to follow the creation of both lists, because
    // it may move focus from one to the other.
    updateInvites();
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        // m_loaded keeps the first showing from repeating the read started below. Later showings
        // read again, which picks up bubbles joined, left or created on other pages.
        if (event.IsShown() && m_loaded)
            reload();
    });
    reload();
}

// Goes straight to the page of the created bubble. The list here is not changed; it catches up
// when this page is shown again.
void BubblesView::newBubble() {
    createBubble(this, m_context,
                 [this](const sdk::models::Bubble& bubble) { openBubble(m_context, bubble.public_id); });
}

wxWindow* BubblesView::focusTarget() {
    // Both lists are created in initUi, the invitations first, so a non-null m_mineList means both
    // exist.
    if (!m_mineList)
        return kit::ViewPanel::focusTarget();
    return m_invites.count() > 0 ? m_invitesList->window() : m_mineList->window();
}

wxString BubblesView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

// Starts two independent reads whose answers may come in either order. Only the one for the
// member's own bubbles touches the status line.
void BubblesView::reload() {
    m_context.api->call<sdk::models::ListMyBubbleInvitesResponse>(
        sdk::myBubbleInvitesRequest(), replies().token(),
        replies().latest(InvitesReply, [this](Result<sdk::models::ListMyBubbleInvitesResponse> reply) {
            // A failed read says nothing about the invitations: the ones shown stay.
            if (!reply.ok())
                return;
            replaceItems(*m_invitesList, m_invites, reply.value().data.items);
            updateInvites();
        }));
    m_context.api->call<sdk::models::ListMyBubblesResponse>(
        sdk::myBubblesRequest(), replies().token(),
        replies().latest(MyBubblesReply, [this](Result<sdk::models::ListMyBubblesResponse> reply) {
            // Set on failure as well, so returning to the page after a failed read tries again.
            m_loaded = true;
            if (!reply.ok()) {
                kit::reportStatus(
                    m_context, m_status,
                    kit::fromUtf8(tryAgain("Couldn't load your bubbles: ", reply.error().message)),
                    a11y::kInterrupt);
                return;
            }
            replaceItems(*m_mineList, m_mine, reply.value().data.items);
            // An empty list is announced, because there are no rows to tell the member the read
            // has finished. With rows, the status line changes without an announcement.
            if (m_mine.count() == 0)
                kit::reportStatus(m_context, m_status, kit::fromUtf8(myBubblesStatus(0)), a11y::kQueue);
            else
                m_status->SetLabelText(kit::fromUtf8(myBubblesStatus(m_mine.count())));
        }));
}

// Shows the invitations list and its caption only while there are invitations, and puts the number
// in the caption, so three give "Invites (3)".
void BubblesView::updateInvites() {
    const bool empty = m_invites.count() == 0;
    auto* window = m_invitesList->window();
    // Focus moves to the member's own bubbles before the list is hidden, since a hidden window
    // cannot usefully hold it.
    if (empty && wxWindow::FindFocus() == window)
        m_mineList->focus();
    auto* caption = captionOf(window);
    if (caption)
        caption->Show(!empty);
    window->Show(!empty);
    if (!empty) {
        const wxString label = wxString::Format("Invites (%zu)", m_invites.count());
        if (caption)
            caption->SetLabel(label); // the list is renamed with its caption
    }
    layout.relayout();
}

BubbleBrowseView::BubbleBrowseView(wxWindow* parent, app::AppContext& context)
    : kit::ViewPanel(parent), m_context(context) {
    setTitle("Browse bubbles");
}

void BubbleBrowseView::initUi() {
    addLabel({.text = "Communities with their own feed of voxlets, most members first.", .section = "main"});
    m_list = addList({.caption = "Bubbles",
                      .source = &m_source,
                      .columns = bubbleListColumns(),
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    m_status = addStatus({.text = kit::fromUtf8("Loading…"), .section = "main"});
    m_list->onActivate = [this](std::size_t row) {
        if (row < m_source.count())
            openBubble(m_context, m_source.items[row].public_id);
    };
    m_list->onSelect = [this](std::size_t row) { onSelect(row); };
    load(true);
}

// m_list is null until initUi has run, so the base class answers until then.
wxWindow* BubbleBrowseView::focusTarget() {
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

wxString BubbleBrowseView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

// Asks for the next page at the last row: with 25 rows, row 24 gives 24 + 1 >= 25 and loads, while
// row 23 does not. m_loading stops repeated moves at the end from sending the same request again.
void BubbleBrowseView::onSelect(std::size_t row) {
    if (row + 1 >= m_source.count() && m_hasMore && !m_loading)
        load(false);
}

// Reads one page of up to 25 bubbles. A reset drops the cursor and so starts from the first page;
// otherwise the stored cursor continues the list. A reset during a running read supersedes it, so
// the older page is not mixed into the new rows.
void BubbleBrowseView::load(bool reset) {
    m_loading = true;
    if (reset)
        m_cursor.reset();
    m_context.api->call<sdk::models::ListBubblesResponse>(
        sdk::listBubblesRequest(m_cursor, 25, std::string("popular")), replies().token(),
        replies().latest(BrowseReply, [this, reset](Result<sdk::models::ListBubblesResponse> reply) {
            m_loading = false;
            // A failure leaves the rows and m_hasMore alone. After a failed next page the cursor
            // is also unchanged, so reaching the last row again retries that page.
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_status,
                                  kit::fromUtf8(tryAgain("Couldn't load bubbles: ", reply.error().message)),
                                  a11y::kInterrupt);
                return;
            }
            const auto& page = reply.value().data;
            // Pages can overlap when the ranking shifts between reads. If 2 of 25 bubbles are
            // already listed, added is 23, and that is the number spoken below.
            const auto added = takeBubblePage(m_source.items, page.items, reset);
            // Stored before the list is refreshed, so an onSelect that follows sees the state that
            // belongs to the new rows.
            m_hasMore = page.has_more;
            m_cursor = page.next_cursor;
            m_list->refresh(true);
            if (!m_list->selection() && m_source.count() > 0)
                m_list->select(0);
            if (m_source.count() == 0)
                kit::reportStatus(m_context, m_status, kit::fromUtf8(browseStatus(0, m_hasMore)),
                                  a11y::kQueue);
            else
                m_status->SetLabelText(kit::fromUtf8(browseStatus(m_source.count(), m_hasMore)));
            // Only continuation pages are spoken, since they arrive while the member is already
            // moving through the list. A page with nothing new is announced too.
            if (!reset)
                kit::speak(m_context, moreBubblesText(added), a11y::kQueue);
        }));
}

// Chooses the page by sign-in state and does nothing without a view stack. The browse key is the
// same one the Browse bubbles button uses, so both routes name the same page.
void openBubbles(app::AppContext& context) {
    if (!context.stack)
        return;
    const bool member = kit::signedIn(context);
    kit::openPage(*context.stack, kit::pageKey(member ? "bubbles" : "browse-bubbles"),
                  [&]() -> kit::ViewPanel* {
                      if (member)
                          return new BubblesView(context.stack, context);
                      return new BubbleBrowseView(context.stack, context);
                  });
}

} // namespace sonvela::ui
