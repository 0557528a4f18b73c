#pragma once
// One feed of voxlets: a list paged on demand, kept current by a poll and by live events, with the
// keys and the context menu that play, open, react to, bookmark and share the selected voxlet.

#include "core/result.h"
#include "core/signal.h"
#include "kit/view_panel.h"
#include "ui/feeds/feed_commands.h"
#include "ui/feeds/feed_kind.h"
#include "ui/feeds/feed_merge.h"
#include "ui/feeds/view_timer.h"
#include "ui/voxlets/voxlet_list_source.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class wxButton;
class wxMenu;
class wxStaticText;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::realtime {
struct Event;
}

namespace sonvela::ui {

/// The poll that keeps an open feed current.
inline constexpr std::chrono::milliseconds kFeedPollInterval{180000};
/// The pause after a live event about a new voxlet, so that a burst costs one re-read.
inline constexpr std::chrono::milliseconds kFeedNewestDelay{1000};

class FeedView : public kit::ViewPanel {
public:
    /// Stores the state and sets the title; `init` builds the controls and loads the first page.
    /// `id` is the profile id of a User feed or the bubble's public id of a Bubble feed.
    /// The clock dates the rows' ages (the system clock when null).
    FeedView(wxWindow* parent, app::AppContext& context, FeedKind kind, wxString title, std::string id,
             TimerFactory timers = toolkitTimers(), const platform::Clock* clock = nullptr);
    /// Replies still on their way are dropped with the view.
    ~FeedView() override;

    wxWindow* focusTarget() override;
    /// Reverse order flips this feed.
    kit::CommandGroup* commands() override { return &m_commands; }
    /// Loads again from the first page.
    void reload() override;
    /// Flips the display order of this kind of feed, stores it and says the new order.
    void toggleOrder();
    /// The next page, when the last one said more follow and no load is on its way.
    void loadMore();
    /// Erases every listed voxlet with that public id.
    void removeVoxlet(const std::string& publicId);
    /// Fills the context menu of the selected voxlet; false, with nothing added, when none is selected.
    bool fillActions(wxMenu& menu);
    /// The voxlet of the selected row, or null; valid until the items change.
    const sdk::models::Voxlet* selectedVoxlet() const;

    FeedKind kind() const { return m_kind; }
    const VoxletListSource& source() const { return m_source; }
    kit::VirtualList* list() const { return m_list; }
    /// The text of the status line.
    wxString statusText() const;
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_paging.hasMore; }

    /// Set by the bubble page for an owner or moderator of the bubble: the voxlet menu then offers
    /// removing a voxlet from the bubble.
    void setBubbleModerator(bool on) { bubbleModerator = on; }
    bool bubbleModerator = false;

protected:
    void initUi() override;

private:
    void load(bool reset);
    void onLoaded(Result<FeedPage> reply, bool reset);
    void addNewest();
    void onNewest(Result<FeedPage> reply);
    void pollNewest();
    void onConfirmed(const std::string& channel);
    void onRealtime(const realtime::Event& event);
    void reread(const std::string& publicId);
    void takeChanged(const sdk::models::Voxlet& voxlet);
    bool onListKey(wxKeyEvent& event);
    void onListSelect(std::size_t row);
    void showActions();
    void openSelected();
    void setStatus(const wxString& text);
    void emptyText();
    void refreshList(bool selectFirst);
    bool signedIn() const;
    void speak(const std::string& text, int mode);

    app::AppContext& m_context;
    const FeedKind m_kind;
    const std::string m_id;
    VoxletListSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    wxButton* m_loadMore = nullptr;
    FeedPaging m_paging;
    bool m_loading = false;
    /// A re-read of the newest asked for while a load was on its way: it follows that load, whose
    /// answer may be older than the news it is meant to catch.
    bool m_newestAfterLoad = false;
    std::unique_ptr<ViewTimer> m_newestTimer;
    std::unique_ptr<ViewTimer> m_pollTimer;
    Connection m_playbackConnection;
    Connection m_realtimeConnection;
    Connection m_confirmedConnection;
    Connection m_changedConnection;
    Connection m_removedConnection;
    FeedCommands m_commands{*this};
};

/// The feed a page shows: the page itself when it is a feed view, the chosen feed of the Home page,
/// else null.
FeedView* feedViewOf(wxWindow* page);

} // namespace sonvela::ui
