/*
 * Hosts one feed at a time below a choice box. Building the panel reads the stored index and shows
 * that feed; a later choice stores its index and swaps the view. Both paths end in showFeed, which
 * indexes the table unchecked, so the index is clamped or range-checked before it gets there.
 * Focus and reload pass on to the feed on show.
 */
#include "ui/feeds/home_feeds.h"

#include "context/prefs.h"
#include "ui/feeds/feed_view.h"

#include <wx/sizer.h>

#include <algorithm>

namespace sonvela::ui {

namespace {
// An index into homeFeeds, so reordering that table changes which feed it means.
constexpr long kDefaultHomeFeed = 2; // Latest: it needs no sign-in
}

FeedsView::FeedsView(wxWindow* parent, app::AppContext& context, TimerFactory timers)
    : kit::ViewPanel(parent), m_context(&context), m_timers(std::move(timers)) {
    setTitle("Home");
}

int FeedsView::storedFeedIndex() {
    const long index = app::Prefs::homeFeed(kDefaultHomeFeed);
    // With four feeds, a stored 7 becomes 3 and a stored -1 becomes 0.
    return static_cast<int>(std::clamp<long>(index, 0, static_cast<long>(homeFeeds.size()) - 1));
}

void FeedsView::initUi() {
    std::vector<wxString> items;
    for (const auto& feed : homeFeeds)
        items.emplace_back(feed.label);
    const int index = storedFeedIndex();
    addChoice({.caption = "Feed",
               .items = std::move(items),
               .selection = index,
               .onChange = [this](int chosen) { feedChoiceChanged(chosen); },
               .section = "feed",
               .proportion = 0});
    showFeed(index);
}

void FeedsView::feedChoiceChanged(int index) {
    if (index < 0 || index >= static_cast<int>(homeFeeds.size()))
        return;
    app::Prefs::setHomeFeed(index);
    showFeed(index);
}

void FeedsView::showFeed(int index) {
    const auto& entry = homeFeeds[static_cast<std::size_t>(index)];
    auto* feed = new FeedView(this, *m_context, entry.kind, entry.label, std::string(), m_timers);
    feed->init();
    auto* column = layout.sizerFor("main", wxVERTICAL);
    if (m_current) {
        // Comes before Destroy: a destroyed window leaves its sizer, and the new feed could no
        // longer take over its place, proportion and flags.
        column->Replace(m_current, feed);
        // Destroyed now: its requests are cancelled and its timers and listeners end with it.
        m_current->Destroy();
    } else {
        column->Add(feed, 1, wxEXPAND, 0);
    }
    m_current = feed;
    layout.relayout();
}

wxWindow* FeedsView::focusTarget() {
    return m_current ? m_current->focusTarget() : kit::ViewPanel::focusTarget();
}

void FeedsView::reload() {
    if (m_current)
        m_current->reload();
}

} // namespace sonvela::ui
