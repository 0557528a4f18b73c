#pragma once
// The Home tab's root page: a "Feed" choice and, below it, the feed view of the chosen kind. The
// choice is remembered, so Home opens on the same feed next time.

#include "kit/view_panel.h"
#include "ui/feeds/feed_kind.h"
#include "ui/feeds/view_timer.h"

#include <array>

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class FeedView;

/// One entry of the Home page's feed choice; the label is also the feed view's title.
struct HomeFeed {
    const char* label;
    FeedKind kind;
};

/// The feeds Home offers, in choice order.
inline constexpr std::array<HomeFeed, 4> homeFeeds{{{"Following", FeedKind::Following},
                                                    {"Popular", FeedKind::Popular},
                                                    {"Latest", FeedKind::Latest},
                                                    {"Bubbles", FeedKind::Bubbles}}};

class FeedsView : public kit::ViewPanel {
public:
    FeedsView(wxWindow* parent, app::AppContext& context, TimerFactory timers = toolkitTimers());

    /// The shown feed's list, else the panel's default.
    wxWindow* focusTarget() override;
    /// Reloads the shown feed from its first page.
    void reload() override;
    /// The feed view on show; null before initUi.
    FeedView* current() const { return m_current; }
    /// The stored choice, clamped to the table (Latest when none is stored).
    static int storedFeedIndex();
    /// Stores the choice and shows that feed.
    void feedChoiceChanged(int index);

protected:
    void initUi() override;

private:
    void showFeed(int index);

    app::AppContext* m_context;
    TimerFactory m_timers;
    FeedView* m_current = nullptr;
};

} // namespace sonvela::ui
