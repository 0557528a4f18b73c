#pragma once
// The page of one voxlet: a summary a screen reader reads line by line, Play, React…, Bookmark and
// More…, and below them the place of the voxlet's comments. It re-reads the voxlet when it opens and
// on F5, asks whether the member moderates its bubble, and keeps the comment-notification state.

#include "core/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/comment.h"
#include "sdk/models/voxlet.h"
#include "sdk/request.h"
#include "ui/feeds/view_timer.h"

#include <memory>
#include <optional>

class wxButton;
class wxMenu;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::platform {
class Clock;
}

namespace sonvela::ui {

class CommentsView;

class VoxletView final : public kit::ViewPanel {
public:
    /// Stores the state only; `init` builds the page. The clock dates ages and snoozes (the system
    /// clock when null).
    VoxletView(wxWindow* parent, app::AppContext& context, sdk::models::Voxlet voxlet,
               const platform::Clock* clock = nullptr, TimerFactory timers = {});
    /// Replies still on their way are dropped unseen; a page taken off its stack drops them from
    /// that moment, though it is destroyed only at the next idle time.
    ~VoxletView() override;

    wxWindow* focusTarget() override;
    /// F5: re-reads the voxlet and the comment-notification subscription.
    void reload() override;
    /// A comment being written is not thrown away without asking.
    bool confirmLeave() override;

    /// The page's own copy of the voxlet.
    const sdk::models::Voxlet& voxlet() const { return m_voxlet; }
    bool bubbleModerator() const { return m_bubbleModerator; }
    const std::optional<sdk::models::CommentSubscription>& subscription() const { return m_subscription; }
    bool subscriptionLoaded() const { return m_subscriptionLoaded; }
    /// The voxlet's comments pane, below the buttons.
    CommentsView* comments() const { return m_comments; }
    /// The menu the More… button pops up; its items act when their menu event is sent.
    std::unique_ptr<wxMenu> makeMoreMenu();
    /// What React… does; the menu it pops up is made by makeReactionMenu.
    void showReactions();
    /// The reaction items for the page's voxlet, or null when none are offered.
    std::unique_ptr<wxMenu> makeReactionMenu();

protected:
    void initUi() override;

private:
    /// Reads the voxlet again; with `commentsChanged` the screens that list it hear a new comment count.
    void refresh(bool commentsChanged = false);
    void checkBubbleRole();
    void render();
    /// The summary worded again for now, when its age reads otherwise.
    void rewordAge();
    void updatePlayButton();
    void loadNotifications();
    void appendNotifications(wxMenu& menu);
    void changeNotifications(sdk::Request request);
    void toggleBookmark();
    void showMore();

    app::AppContext& m_context;
    sdk::models::Voxlet m_voxlet;
    Connection m_playbackConnection;
    bool m_bubbleModerator = false;
    std::optional<sdk::models::CommentSubscription> m_subscription;
    bool m_subscriptionLoaded = false;
    const platform::Clock& m_clock;
    TimerFactory m_timers;
    std::unique_ptr<ViewTimer> m_ageTimer; ///< reads "Posted 3 minutes ago" again as time goes by
    wxTextCtrl* m_summary = nullptr;
    wxButton* m_play = nullptr;
    wxButton* m_react = nullptr;
    wxButton* m_bookmark = nullptr;
    wxButton* m_more = nullptr;
    CommentsView* m_comments = nullptr;
};

} // namespace sonvela::ui
