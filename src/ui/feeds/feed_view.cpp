/*
 * Shows one feed as a list and keeps it current while the page exists. Pages come in through load
 * and onLoaded; live events, a confirmed channel and the poll timer lead to addNewest and
 * onNewest, which merge the newest page. m_source.items stays in server order, and
 * m_source.reversed turns only the display round. m_loading marks a page on its way, and
 * m_newestAfterLoad remembers a newest read put off until it is in. Once the records have changed,
 * refreshList redraws the rows and emptyText updates the status line and the load button.
 */
#include "ui/feeds/feed_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "context/prefs.h"
#include "kit/context_helpers.h"
#include "kit/keys.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "playback/playback_controller.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "sdk/models/voxlet.h"
#include "sdk/requests/voxlet_requests.h"
#include "text/voxlet_text.h"
#include "ui/feeds/feed_events.h"
#include "ui/feeds/feed_page_request.h"
#include "ui/navigation.h"
#include "ui/voxlet_menu.h"
#include "ui/voxlets/voxlet_actions.h"
#include "ui/voxlets/voxlet_summary.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

namespace sonvela::ui {

using kit::fromUtf8;

namespace {

/// The replies of which only the newest counts: a page load, and a re-read of the newest voxlets.
enum FeedReplies { FeedPageReply, NewestReply };

// What a reaction or a bookmark changed, read from a copy that holds nothing else: a bookmark can
// only have been added (the copy's false is no news), and a reaction shows as reaction counts.
void takeActionChange(sdk::models::Voxlet& listed, const sdk::models::Voxlet& change) {
    if (change.is_bookmarked)
        listed.is_bookmarked = true;
    // Reaction counts mark a reaction change; without that test a copy that carries only a
    // bookmark would clear the member's own reaction. A listed voxlet that already shows the same
    // reaction is left alone.
    if (change.reaction_counts && change.my_reaction_type_name != listed.my_reaction_type_name)
        format::applyMyReaction(listed, change.my_reaction_type_name);
}

} // namespace

// Creates the timers but starts neither and loads nothing; initUi does that once the controls
// exist. Without a clock the source keeps its own.
FeedView::FeedView(wxWindow* parent, app::AppContext& context, FeedKind kind, wxString title, std::string id,
                   TimerFactory timers, const platform::Clock* clock)
    : kit::ViewPanel(parent), m_context(context), m_kind(kind), m_id(std::move(id)), m_source(context) {
    if (clock)
        m_source.clock = clock;
    m_newestTimer = timers(*this, [this] { addNewest(); });
    m_pollTimer = timers(*this, [this] { pollNewest(); });
    setTitle(title);
}

FeedView::~FeedView() {
    // Both timer callbacks hold this view, so the timers go first, while the other members still
    // exist.
    m_newestTimer.reset();
    m_pollTimer.reset();
}

void FeedView::initUi() {
    // Read before the list is built, so that the rows appear in the stored order from the start.
    m_source.reversed = app::Prefs::feedReversed(feedKindName(m_kind));

    m_list = addList({.caption = title(),
                      .source = &m_source,
                      .columns = VoxletListSource::columns(),
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    // Both buttons stay out of the Tab order: the context menu and the last row do the same.
    addButton({.label = fromUtf8("Actions…"),
               .onClick = [this] { showActions(); },
               .focusable = false,
               .section = "buttons"});
    m_loadMore = addButton(
        {.label = "Load more", .onClick = [this] { loadMore(); }, .focusable = false, .section = "buttons"});
    // Off until a page says that more follows.
    m_loadMore->Disable();
    m_status = addStatus({.text = fromUtf8("Loading…"), .section = "main"});

    m_list->onSelect = [this](std::size_t row) { onListSelect(row); };
    m_list->onActivate = [this](std::size_t) { openSelected(); };
    m_list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
    m_list->onKey = [this](wxKeyEvent& event) { return onListKey(event); };

    m_playbackConnection = m_context.playback->changed.connect([this] { refreshList(false); });
    m_realtimeConnection = m_context.realtime->events.connect(
        replies().wrap([this](const realtime::Event& event) { onRealtime(event); }));
    m_confirmedConnection = m_context.realtime->confirmed.connect(
        replies().wrap([this](const std::string& channel) { onConfirmed(channel); }));
    m_changedConnection =
        m_context.voxletChanged.connect([this](const sdk::models::Voxlet& voxlet) { takeChanged(voxlet); });
    m_removedConnection =
        m_context.voxletRemoved.connect([this](const std::string& publicId) { removeVoxlet(publicId); });

    // Comes after the controls, since load writes to the status line and its reply fills the list.
    load(true);
    // Polling starts even when load turned a signed-out member away. Each tick checks the sign-in
    // again, so after a sign-in the next poll can fill the empty list through mergeNewest.
    m_pollTimer->start(kFeedPollInterval, false);
}

// The list exists only after initUi; until then the base class chooses the target.
wxWindow* FeedView::focusTarget() {
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

// The old rows stay until the new page arrives, and a failed reload leaves them listed.
void FeedView::reload() {
    load(true);
}

bool FeedView::signedIn() const {
    return kit::signedIn(m_context);
}

void FeedView::speak(const std::string& text, int mode) {
    kit::speak(m_context, text, mode);
}

void FeedView::load(bool reset) {
    // Returns before m_loading is set: no reply would come to clear it, and the feed would then
    // refuse further pages and newest reads.
    if (needsSignIn(m_kind) && !signedIn()) {
        kit::reportStatus(m_context, m_status, "Sign in to see this. Use File, Sign in.", a11y::kQueue);
        return;
    }
    m_loading = true;
    if (reset) {
        // The first page asked for now holds whatever a pending re-read of the newest would find.
        m_paging.cursor.reset();
        m_newestTimer->stop();
        m_newestAfterLoad = false;
        replies().supersede(NewestReply);
    }
    setStatus(fromUtf8(reset ? "Loading…" : "Loading more…"));
    // Only Bookmarks uses the offset, which is the number of rows listed: 25 rows ask for the page
    // from 25 on. When a removed bookmark shortens the list to 24, the offset drops with it.
    const auto offset = reset ? std::int64_t{0} : static_cast<std::int64_t>(m_source.items.size());
    // Only the newest load counts: an older page arriving late would undo a reload.
    requestPage(*m_context.api, m_kind, m_id, m_paging.cursor, offset, replies().token(),
                replies().latest(FeedPageReply, [this, reset](Result<FeedPage> reply) {
                    onLoaded(std::move(reply), reset);
                }));
}

void FeedView::onLoaded(Result<FeedPage> reply, bool reset) {
    // Cleared first, because the addNewest call at the end would otherwise just put itself off
    // again.
    m_loading = false;
    if (!reply) {
        const auto& message = reply.error().message;
        setStatus("Couldn't load: " + fromUtf8(message) + ". Press Refresh to try again.");
        speak("Couldn't load " + std::string(title().utf8_str()) + ": " + message, a11y::kInterrupt);
    } else {
        const auto outcome = applyLoadedPage(m_kind, m_source.items, m_paging, reply.value(), reset);
        refreshList(true);
        emptyText();
        if (!reset)
            speak(outcome.spoken, a11y::kQueue);
    }
    // The flag is cleared as it is read, so the postponed read happens once. It also runs after a
    // failed load.
    if (std::exchange(m_newestAfterLoad, false))
        addNewest();
}

// The button, the last row and the Up key all end here, so the guard keeps repeated key presses at
// the end of the list down to one request at a time.
void FeedView::loadMore() {
    if (m_paging.hasMore && !m_loading)
        load(false);
}

// Asks for the first page whatever m_paging says. It does not set m_loading, so the member can
// still load pages meanwhile, and a reload discards the answer to this request.
void FeedView::addNewest() {
    // Merged ahead of a first page still on its way, the newest would be wiped by it.
    if (m_loading) {
        m_newestAfterLoad = true;
        return;
    }
    requestPage(
        *m_context.api, m_kind, m_id, std::nullopt, 0, replies().token(),
        replies().latest(NewestReply, [this](Result<FeedPage> reply) { onNewest(std::move(reply)); }));
}

void FeedView::onNewest(Result<FeedPage> reply) {
    // A failed background re-read says nothing: the next poll tries again.
    if (!reply)
        return;
    const auto outcome =
        mergeNewest(m_kind, m_source.items, m_paging, reply.value(),
                    [this](const sdk::models::Voxlet& fresh) { return m_source.update(fresh); });
    // New rows need a new count in the status line; changed texts need just a redraw.
    if (outcome.inserted > 0) {
        refreshList(true);
        emptyText();
    } else if (outcome.changed) {
        refreshList(false);
    }
    // The notice would overwrite the count, but mergeNewest never gives one together with inserted
    // voxlets.
    if (!outcome.notice.empty())
        setStatus(fromUtf8(outcome.notice));
}

// Skips a tick when the page is not visible, when a page is loading, or when the newest timer is
// about to make the same read.
void FeedView::pollNewest() {
    if (!IsShownOnScreen() || m_loading || m_newestTimer->running())
        return;
    if (needsSignIn(m_kind) && !signedIn())
        return;
    addNewest();
}

void FeedView::onConfirmed(const std::string& channel) {
    // News of new voxlets published before the channel was confirmed never came: read the newest
    // once, at the first connect as after every reconnect. The member's own channel is confirmed with
    // the connect, before this one, so the Following feed is covered too.
    if (channel != realtime::kPublicFeedChannel || !takesNewVoxletsLive(m_kind))
        return;
    if (needsSignIn(m_kind) && !signedIn())
        return;
    // A read that was waiting on the timer would only repeat the one made now.
    m_newestTimer->stop();
    addNewest();
}

void FeedView::onRealtime(const realtime::Event& event) {
    const auto action = feedEventAction(m_kind, m_id, event);
    switch (action.kind) {
    case FeedEventAction::MergeNewest:
        // A voxlet already listed needs no read. While the timer runs, further events neither
        // restart nor add to it, so ten quick announcements cost one request and cannot keep
        // delaying it.
        if (!m_source.find(action.publicId) && !m_newestTimer->running())
            m_newestTimer->start(kFeedNewestDelay, true);
        break;
    case FeedEventAction::Remove:
        removeVoxlet(action.publicId);
        break;
    case FeedEventAction::Reread:
        // Updates arrive for voxlets of any feed; without this test each one would cost a request.
        if (m_source.find(action.publicId))
            reread(action.publicId);
        break;
    case FeedEventAction::None:
        break;
    }
}

// Reads a voxlet afresh and swaps it in whole. The list can change before the reply comes, so the
// id is kept instead of a pointer and looked up again; a failed read leaves the old copy.
void FeedView::reread(const std::string& publicId) {
    m_context.api->call<sdk::models::VoxletSuccessResponse>(
        sdk::voxletRequest(publicId), replies().token(),
        replies().wrap([this, publicId](Result<sdk::models::VoxletSuccessResponse> reply) {
            if (!reply)
                return;
            if (auto* listed = m_source.find(publicId))
                *listed = std::move(reply.value().data);
            refreshList(false);
        }));
}

void FeedView::takeChanged(const sdk::models::Voxlet& voxlet) {
    auto* listed = m_source.find(voxlet.public_id);
    if (!listed)
        return;
    // Has to come before the bookmark test: such a copy says not bookmarked merely because it does
    // not know, and would drop the row from Bookmarks.
    if (knownOnlyById(voxlet)) {
        // A page that knows the voxlet only by its id (its re-read failed) tells a change over an
        // almost empty copy: take only what its action changed, never the empty rest.
        takeActionChange(*listed, voxlet);
        refreshList(false);
        return;
    }
    // In Bookmarks a voxlet that lost its bookmark no longer belongs in the list, wherever the
    // bookmark was taken away.
    if (m_kind == FeedKind::Bookmarks && !voxlet.is_bookmarked) {
        removeVoxlet(voxlet.public_id);
        return;
    }
    *listed = voxlet;
    refreshList(false);
}

void FeedView::removeVoxlet(const std::string& publicId) {
    // The same removal can arrive both as a live event and through voxletRemoved; the second finds
    // nothing and so does not report an empty feed again.
    if (removeListed(m_source.items, publicId) == 0)
        return;
    refreshList(false);
    emptyText();
}

// Flips the display and not the records, so paging and merging go on unaffected. The choice is
// stored per kind, so other feeds of that kind start with it too.
void FeedView::toggleOrder() {
    m_source.reversed = !m_source.reversed;
    app::Prefs::setFeedReversed(feedKindName(m_kind), m_source.reversed);
    refreshList(false);
    speak(orderText(m_kind, m_source.reversed), a11y::kQueue);
}

// Null without a list, without a selection, or when the selected row lies beyond the rows the
// source now has. The pointer leads into the source's records, so callers that wait for something
// copy the voxlet first.
const sdk::models::Voxlet* FeedView::selectedVoxlet() const {
    if (!m_list)
        return nullptr;
    const auto row = m_list->selection();
    if (!row || *row >= m_source.count())
        return nullptr;
    return &m_source.at(*row);
}

// With 25 rows this asks for more at row 24, or at row 0 when reversed. Adding one to the row
// avoids taking one from a count of zero, which would wrap round.
void FeedView::onListSelect(std::size_t row) {
    // The row of the last item in server order is the oldest listed: reaching it asks for more.
    const bool atEnd = m_source.reversed ? row == 0 : row + 1 >= m_source.count();
    if (atEnd)
        loadMore();
}

// Gives true when the key was used up here. The refresh and transcript keys are tried before the
// modifier test because the transcript opens with Ctrl+T, which that test would turn away.
bool FeedView::onListKey(wxKeyEvent& event) {
    if (kit::isRefreshKey(event)) {
        reload();
        return true;
    }
    if (const auto* voxlet = selectedVoxlet(); voxlet && handleTranscriptKey(m_context, event, *voxlet))
        return true;
    if (event.HasAnyModifiers())
        return false;
    const int key = event.GetKeyCode();
    if (key == WXK_SPACE) {
        const auto* voxlet = selectedVoxlet();
        if (!voxlet)
            return false;
        m_context.playback->playOrToggle(*voxlet);
        return true;
    }
    // On the top row Up has nowhere to move the selection, so the older voxlets are asked for
    // here. The key is still passed on to the list.
    if (key == WXK_UP && m_source.reversed && m_list->selection() == std::optional<std::size_t>(0))
        loadMore();
    return false;
}

void FeedView::openSelected() {
    if (const auto* voxlet = selectedVoxlet())
        openVoxlet(m_context, *voxlet);
}

void FeedView::showActions() {
    wxMenu menu;
    // PopupMenu returns once the menu is closed, so the menu can live on the stack.
    if (fillActions(menu))
        m_list->window()->PopupMenu(&menu);
}

bool FeedView::fillActions(wxMenu& menu) {
    const auto* selected = selectedVoxlet();
    if (!selected)
        return false;
    // A copy, because live events can change or remove the listed voxlet while the menu is open,
    // and the handlers below run later.
    const sdk::models::Voxlet voxlet = *selected;
    const int state = m_context.playback->stateOf(voxlet.public_id);

    kit::appendMenuItem(menu, state == 2 ? "&Pause\tSpace" : "&Play\tSpace",
                        [this, voxlet] { m_context.playback->playOrToggle(voxlet); });
    // The queue is built when the item is chosen and follows the displayed order: records C, B, A
    // shown reversed give A, B, C, and starting from B means index 1. A voxlet that has gone by
    // then starts nothing.
    kit::appendMenuItem(menu, "Play all &from here", [this, publicId = voxlet.public_id] {
        auto queue = m_source.items;
        if (m_source.reversed)
            std::reverse(queue.begin(), queue.end());
        const auto it = std::find_if(queue.begin(), queue.end(),
                                     [&](const sdk::models::Voxlet& v) { return v.public_id == publicId; });
        if (it == queue.end())
            return;
        const auto index = static_cast<std::size_t>(it - queue.begin());
        m_context.playback->playAll(std::move(queue), index);
    });
    kit::appendMenuItem(menu, "&Open\tEnter", [this] { openSelected(); });
    kit::appendMenuItem(menu, "&Transcript\tCtrl+T", [this, voxlet] { openTranscript(m_context, voxlet); });
    voxletActions::appendReactions(
        menu, m_context, voxlet, replies(),
        [this, publicId = voxlet.public_id](const std::optional<std::string>& reaction) {
            if (auto* listed = m_source.find(publicId))
                format::applyMyReaction(*listed, reaction);
            refreshList(false);
        });
    kit::appendMenuItem(menu, voxlet.is_bookmarked ? "Remove boo&kmark" : "&Bookmark", [this, voxlet] {
        voxletActions::toggleBookmark(m_context, voxlet, replies(),
                                      [this, publicId = voxlet.public_id](bool bookmarked) {
                                          if (auto* listed = m_source.find(publicId))
                                              listed->is_bookmarked = bookmarked;
                                          // Removing the row redraws the list itself, so the plain
                                          // refresh is needed only when the row stays.
                                          if (m_kind == FeedKind::Bookmarks && !bookmarked)
                                              removeVoxlet(publicId);
                                          else
                                              refreshList(false);
                                      });
    });
    kit::appendMenuItem(menu, "Copy &link", [this, voxlet] { voxletActions::copyLink(m_context, voxlet); });
    // In a member's own feed this item would lead back to that member; the bubble item is left out
    // of a bubble's feed likewise.
    if (m_kind != FeedKind::User)
        kit::appendMenuItem(menu, "&View profile",
                            [this, authorId = voxlet.author.id] { openProfile(m_context, authorId); });
    if (voxlet.bubble && m_kind != FeedKind::Bubble)
        kit::appendMenuItem(menu, "Open &bubble",
                            [this, id = voxlet.bubble->public_id] { openBubble(m_context, id); });
    // An edit or a removal reaches this list through the context's voxletChanged and voxletRemoved.
    VoxletMenuOptions options;
    options.bubbleModerator = bubbleModerator;
    appendMoreActions(menu, this, m_context, voxlet, replies().token(), std::move(options));
    return true;
}

// Changes the visible text and speaks nothing. SetLabelText shows an ampersand as it is, where
// SetLabel would take it for a shortcut mark; error messages may contain one.
void FeedView::setStatus(const wxString& text) {
    if (m_status)
        m_status->SetLabelText(text);
}

wxString FeedView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

// Despite its name it also serves a filled feed. Call it after the records or m_paging change, or
// the count and the load button go stale.
void FeedView::emptyText() {
    const auto count = m_source.items.size();
    if (m_loadMore)
        m_loadMore->Enable(m_paging.hasMore);
    if (count == 0)
        kit::reportStatus(m_context, m_status, fromUtf8(emptyFeedText(m_kind)), a11y::kQueue);
    else
        setStatus(fromUtf8(feedCountText(count, m_paging.hasMore)));
}

// Redraws the rows from the source. selectFirst acts only when nothing is selected, so a page or
// merge that arrives later does not move the member off the current row.
void FeedView::refreshList(bool selectFirst) {
    if (!m_list)
        return;
    m_list->refresh(true);
    if (selectFirst && !m_list->selection() && !m_source.items.empty())
        m_list->select(0);
}

} // namespace sonvela::ui
