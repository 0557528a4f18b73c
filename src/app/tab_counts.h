#pragma once
// The unread counts on the tabs, the Go menu and the tray tooltip, and the program-wide reaction to
// live events: sounds, immediate count changes, a debounced summary request, a poll, and the notices
// of new messages and game turns. Free of windows: the main window fills the hooks.

#include "app/app_timer.h"
#include "app/interface_sounds.h"
#include "core/cancel_token.h"
#include "core/result.h"
#include "kit/replies.h"
#include "sdk/models/notification.h"
#include "sdk/models/summary.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::api {
class ApiClient;
}
namespace sonvela::realtime {
struct Event;
struct GameTurnEvent;
struct MessageNewEvent;
} // namespace sonvela::realtime

namespace sonvela::app {

/// The labels that carry a count.
enum class CountLabel { Notifications, Messages, FollowRequests };

/// "Notifications", or "Notifications (3)" for a count of 1 or more.
std::string notificationsTabLabel(std::int64_t count);
/// "Messages", or "Messages (3)".
std::string messagesTabLabel(std::int64_t count);
/// "&Follow requests", or "&Follow requests (3)".
std::string followRequestsLabel(std::int64_t count);
/// "Sonvela", or "Sonvela: 3 notifications, 1 message".
std::string trayTooltipText(std::int64_t notifications, std::int64_t messages);

/// The two requests the counts make; the answers arrive on the UI thread.
class CountsRequests {
public:
    virtual ~CountsRequests() = default;
    /// GET "/summary".
    virtual void summary(std::function<void(Result<sdk::models::Summary>)> done) = 0;
    /// GET "/games" with "renderer" 1; the reply unchanged.
    virtual void games(std::function<void(Result<nlohmann::json>)> done) = 0;
    /// GET "/notifications" with "limit" 1: the newest notification, nothing when it can't be read.
    /// By default nothing, at once.
    virtual void newestNotification(std::function<void(std::optional<sdk::models::Notification>)> done) {
        done(std::nullopt);
    }
};

/// The requests through the API client; answers are dropped once `token` is cancelled.
std::unique_ptr<CountsRequests> apiCountsRequests(api::ApiClient& api, CancelToken token);

/// The counts and the live events' reaction; UI thread only.
class TabCounts {
public:
    static constexpr std::chrono::milliseconds kDebounce{400};
    static constexpr std::chrono::milliseconds kPoll{180000};
    static constexpr std::chrono::milliseconds kHangoutsDelay{31000};

    /// What the counts need of the window; every hook may stay empty.
    struct Hooks {
        std::function<bool()> signedIn;
        /// A label's new text; called only when the text changes.
        std::function<void(CountLabel, const std::string&)> setLabel;
        /// The live hangout count changed (or was read again): the Hangouts tab label follows it.
        std::function<void(std::int64_t)> hangoutCountChanged;
        /// The tray tooltip's new text; called only when the text changes.
        std::function<void(const std::string&)> setTrayTooltip;
        /// An interface sound; the player skips one that is off or was just played.
        std::function<void(AppSound)> play;
        /// Speaks without interrupting.
        std::function<void(const std::string&)> speakQueued;
        /// The signed-in member's profile id, which words a notification about them ("your voxlet").
        std::function<std::string()> memberId;
        /// A notice of a message or a turn: spoken in front, else a desktop notification.
        std::function<void(const std::string&)> notify;
        /// The notifications list re-reads itself when it is the top view of its tab.
        std::function<void()> reloadNotifications;
        /// The view in front re-reads what it shows.
        std::function<void()> reloadCurrent;
        /// The conversation is the current tab's top view and is being watched.
        std::function<bool(std::int64_t conversationId)> watchingConversation;
        /// The game table is the current tab's top view and the focus is in the main window.
        std::function<bool(const std::string& tableId)> atGameTable;
    };

    TabCounts(Hooks hooks, std::unique_ptr<CountsRequests> requests, const TimerFactory& timers);
    ~TabCounts();
    TabCounts(const TabCounts&) = delete;
    TabCounts& operator=(const TabCounts&) = delete;

    /// Starts the poll and schedules the first request (the window calls it once it is built).
    void start();

    /// Asks for the summary now.
    void refreshCounts();
    /// One request 400 ms after the first of a burst of triggers.
    void scheduleCountsRefresh();

    /// Count setters: below 1 stores 0; each label and the tooltip follow when their text changes.
    void setNotificationCount(std::int64_t count);
    /// Unread messages plus pending group invitations.
    void setMessageCount(std::int64_t count);
    /// Lives only in the Go menu's label.
    void setFollowRequestCount(std::int64_t count);
    /// Live hangouts, for the Hangouts tab label.
    void setHangoutCount(std::int64_t count);
    /// Zeroes the three counts of the member (at sign-out); the hangout count stays.
    void clearMemberCounts();

    /// The program-wide reaction to a live event: sound, count, refresh, notice.
    void handleRealtimeEvent(const realtime::Event& event);
    /// After a reconnect: re-read the counts, and the view in front when publications were missed.
    void onRecovery(bool complete);
    /// A sign-in: the counts are read now, and once more when the live connection first comes up
    /// after it, since an event between this read and the connection reached nobody.
    void onSignedIn();
    /// The live connection is up; the first time after a sign-in, the counts are read again.
    void onConnected();

    /// The counts as shown.
    std::int64_t notificationCount() const { return m_notificationCount; }
    std::int64_t messageCount() const { return m_messageCount; }
    std::int64_t hangoutCount() const { return m_hangoutCount; }
    /// The current tray tooltip text.
    const std::string& trayTooltip() const { return m_tooltip; }

private:
    void showLabel(CountLabel which, const std::string& text);
    void updateTrayTooltip();
    /// `type` is the arrival's "notification_type", when it names one.
    void noticeNotification(const std::optional<std::string>& type);
    /// True when the listed newest notification is the one that just arrived: unread, not said
    /// before, no older than the last one said, and of the arrival's type.
    bool isNews(const sdk::models::Notification& newest, const std::optional<std::string>& type) const;
    void noticeMessage(const realtime::MessageNewEvent& event);
    void noticeTurn(const realtime::GameTurnEvent& event);
    void noticeTurnIn(const std::string& gameKey);
    void storeGameNames(const nlohmann::json& reply);

    Hooks m_hooks;
    std::unique_ptr<CountsRequests> m_requests;
    std::unique_ptr<Timer> m_countsTimer;
    std::unique_ptr<Timer> m_pollTimer;
    std::unique_ptr<Timer> m_hangoutsTimer;
    std::int64_t m_notificationCount = 0;
    std::int64_t m_messageCount = 0;
    std::int64_t m_hangoutCount = 0;
    std::map<CountLabel, std::string> m_labels;
    std::string m_tooltip = "Sonvela";
    std::map<std::string, std::string> m_gameNames;
    bool m_rereadWhenConnected = false;
    bool m_readingNewest = false;     ///< the newest notification was asked for and has not come yet
    int m_notificationsMeanwhile = 0; ///< further notifications that came while it was asked for
    std::vector<std::string> m_saidNotifications; ///< ids of the notifications said, newest last
    std::string m_lastSaidAt;                     ///< "updated_at" of the newest one said
    /// Cleared when the counts go, so answers that arrive later are dropped.
    kit::Replies m_replies; ///< last member: dropped first, before what the replies use
};

} // namespace sonvela::app
