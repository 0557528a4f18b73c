#include "app/tab_counts.h"

#include "api/api_client.h"
#include "realtime/live_events.h"
#include "sdk/models/message.h"
#include "sdk/models/notification_list_response.h"
#include "sdk/requests/notification_requests.h"
#include "sdk/requests/summary_requests.h"
#include "text/conversation_text.h"
#include "text/notification_text.h"
#include "text/time_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <utility>

namespace sonvela::app {

namespace {

/// The games list names games for this renderer version.
constexpr int kGamesRenderer = 1;

std::string countedLabel(const char* label, std::int64_t count) {
    if (count < 1)
        return label;
    return std::string(label) + " (" + std::to_string(count) + ")";
}

/// Adds without wrapping: a huge delta from the server must not turn a count negative or overflow.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

/// The message's preview; a message.new event whose message did not read still gives a notice.
std::string messagePreviewOf(const realtime::MessageNewEvent& event) {
    return event.message ? format::messagePreview(*event.message) : std::string("New message");
}

/// A text member of the games list's reply, empty unless it is a string: one odd entry must not
/// lose the names of the others.
std::string replyText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string turnNotice(const std::string& name) {
    return "It's your turn in " + (name.empty() ? std::string("a game") : name) + ".";
}

class ApiCountsRequests final : public CountsRequests {
public:
    ApiCountsRequests(api::ApiClient& api, CancelToken token) : m_api(api), m_token(std::move(token)) {}

    void summary(std::function<void(Result<sdk::models::Summary>)> done) override {
        m_api.call<sdk::models::SummaryResponse>(
            sdk::summaryRequest(), m_token,
            [done = std::move(done)](Result<sdk::models::SummaryResponse> result) {
                if (!result)
                    done(std::move(result).error());
                else
                    done(std::move(result.value().data));
            });
    }

    void games(std::function<void(Result<nlohmann::json>)> done) override {
        m_api.call<nlohmann::json>(sdk::gamesRequest(kGamesRenderer), m_token, std::move(done));
    }

    void newestNotification(std::function<void(std::optional<sdk::models::Notification>)> done) override {
        m_api.call<sdk::models::NotificationListResponse>(
            sdk::listNotificationsRequest(1, std::nullopt), m_token,
            [done = std::move(done)](Result<sdk::models::NotificationListResponse> result) {
                if (!result || result.value().data.items.empty())
                    return done(std::nullopt);
                done(std::move(result.value().data.items.front()));
            });
    }

private:
    api::ApiClient& m_api;
    CancelToken m_token;
};

} // namespace

std::string notificationsTabLabel(std::int64_t count) {
    return countedLabel("Notifications", count);
}

std::string messagesTabLabel(std::int64_t count) {
    return countedLabel("Messages", count);
}

std::string followRequestsLabel(std::int64_t count) {
    return countedLabel("&Follow requests", count);
}

std::string trayTooltipText(std::int64_t notifications, std::int64_t messages) {
    std::string parts;
    if (notifications > 0)
        parts = format::countNoun(notifications, "notification");
    if (messages > 0)
        parts += (parts.empty() ? "" : ", ") + format::countNoun(messages, "message");
    return parts.empty() ? std::string("Sonvela") : "Sonvela: " + parts;
}

std::unique_ptr<CountsRequests> apiCountsRequests(api::ApiClient& api, CancelToken token) {
    return std::make_unique<ApiCountsRequests>(api, std::move(token));
}

TabCounts::TabCounts(Hooks hooks, std::unique_ptr<CountsRequests> requests, const TimerFactory& timers)
    : m_hooks(std::move(hooks)), m_requests(std::move(requests)) {
    m_labels[CountLabel::Notifications] = notificationsTabLabel(0);
    m_labels[CountLabel::Messages] = messagesTabLabel(0);
    m_labels[CountLabel::FollowRequests] = followRequestsLabel(0);
    m_countsTimer = timers([this] { refreshCounts(); });
    m_pollTimer = timers([this] { scheduleCountsRefresh(); });
    m_hangoutsTimer = timers([this] { scheduleCountsRefresh(); });
}

TabCounts::~TabCounts() = default;

void TabCounts::start() {
    scheduleCountsRefresh();
    m_pollTimer->start(kPoll, true);
}

void TabCounts::scheduleCountsRefresh() {
    if (!m_countsTimer->running())
        m_countsTimer->start(kDebounce, false);
}

void TabCounts::refreshCounts() {
    const auto signedIn = [this] { return m_hooks.signedIn && m_hooks.signedIn(); };
    const bool wasSignedIn = signedIn();
    if (!wasSignedIn)
        clearMemberCounts();
    if (!m_requests)
        return;
    // Also sent when signed out: the live hangout count is public.
    m_requests->summary(m_replies.wrap([this, wasSignedIn, signedIn](Result<sdk::models::Summary> result) {
        if (!result)
            return; // a failed summary keeps every count; the next trigger tries again
        const auto& summary = result.value();
        setHangoutCount(summary.active_hangouts);
        if (!wasSignedIn || !signedIn())
            return;
        setNotificationCount(summary.unread_notifications.value_or(0));
        setMessageCount(saturatingAdd(summary.pending_group_invitations.value_or(0),
                                      summary.unread_messages.value_or(0)));
        setFollowRequestCount(summary.pending_follow_requests.value_or(0));
    }));
}

void TabCounts::showLabel(CountLabel which, const std::string& text) {
    auto& shown = m_labels[which];
    if (shown == text)
        return;
    shown = text;
    if (m_hooks.setLabel)
        m_hooks.setLabel(which, text);
}

void TabCounts::setNotificationCount(std::int64_t count) {
    m_notificationCount = count >= 1 ? count : 0;
    showLabel(CountLabel::Notifications, notificationsTabLabel(m_notificationCount));
    updateTrayTooltip();
}

void TabCounts::setMessageCount(std::int64_t count) {
    m_messageCount = count >= 1 ? count : 0;
    showLabel(CountLabel::Messages, messagesTabLabel(m_messageCount));
    updateTrayTooltip();
}

void TabCounts::setFollowRequestCount(std::int64_t count) {
    showLabel(CountLabel::FollowRequests, followRequestsLabel(count));
}

void TabCounts::setHangoutCount(std::int64_t count) {
    m_hangoutCount = count > 0 ? count : 0;
    if (m_hooks.hangoutCountChanged)
        m_hooks.hangoutCountChanged(m_hangoutCount);
}

void TabCounts::clearMemberCounts() {
    setNotificationCount(0);
    setMessageCount(0);
    setFollowRequestCount(0);
}

void TabCounts::updateTrayTooltip() {
    auto text = trayTooltipText(m_notificationCount, m_messageCount);
    if (text == m_tooltip)
        return;
    m_tooltip = std::move(text);
    if (m_hooks.setTrayTooltip)
        m_hooks.setTrayTooltip(m_tooltip);
}

void TabCounts::handleRealtimeEvent(const realtime::Event& event) {
    using namespace realtime;
    const auto play = [this](AppSound sound) {
        if (m_hooks.play)
            m_hooks.play(sound);
    };
    if (const auto* notification = event.get<NotificationNewEvent>()) {
        play(AppSound::NewNotification);
        setNotificationCount(saturatingAdd(m_notificationCount, notification->delta.value_or(1)));
        scheduleCountsRefresh();
        noticeNotification(notification->notificationType);
        if (m_hooks.reloadNotifications)
            m_hooks.reloadNotifications();
    } else if (const auto* read = event.get<NotificationReadEvent>()) {
        setNotificationCount(saturatingAdd(m_notificationCount, read->delta.value_or(-1)));
    } else if (const auto* message = event.get<MessageNewEvent>()) {
        if (message->delta.value_or(0) <= 0)
            return;
        play(AppSound::NewMessage);
        scheduleCountsRefresh();
        noticeMessage(*message);
    } else if (event.get<MessageReadEvent>() || event.get<MessageDeleteEvent>() ||
               event.get<ConversationRemovedEvent>() || event.get<ConversationInvitationsEvent>() ||
               event.get<ConversationUpdatedEvent>()) {
        scheduleCountsRefresh();
    } else if (const auto* turn = event.get<GameTurnEvent>()) {
        noticeTurn(*turn);
    } else if (event.get<HangoutNewEvent>() || event.get<HangoutClosedEvent>()) {
        m_hangoutsTimer->start(kHangoutsDelay, false);
    } else if (event.get<VoxletNewFollowingEvent>()) {
        play(AppSound::NewVoxlet);
    }
}

void TabCounts::onRecovery(bool complete) {
    scheduleCountsRefresh();
    if (!complete && m_hooks.reloadCurrent)
        m_hooks.reloadCurrent();
}

void TabCounts::onSignedIn() {
    refreshCounts();
    m_rereadWhenConnected = true;
}

void TabCounts::onConnected() {
    // Later connections are reconnections: their recovery notice re-reads the counts.
    if (std::exchange(m_rereadWhenConnected, false))
        scheduleCountsRefresh();
}

bool TabCounts::isNews(const sdk::models::Notification& newest,
                       const std::optional<std::string>& type) const {
    if (newest.read_at && !newest.read_at->empty())
        return false;
    if (type && !type->empty() && newest.type != *type)
        return false; // the list does not hold the arrival yet, or the newest is another one
    if (!newest.id.empty() && std::find(m_saidNotifications.begin(), m_saidNotifications.end(), newest.id) !=
                                  m_saidNotifications.end())
        return false;
    const auto at = format::parseTimestamp(newest.updated_at);
    const auto lastSaid = format::parseTimestamp(m_lastSaidAt);
    return !(at && lastSaid && *at < *lastSaid);
}

void TabCounts::noticeNotification(const std::optional<std::string>& type) {
    if (!m_hooks.speakQueued)
        return;
    // Said once its text is known; those that come meanwhile are counted into one sentence.
    if (m_readingNewest) {
        ++m_notificationsMeanwhile;
        return;
    }
    m_readingNewest = true;
    const std::function<void(std::optional<sdk::models::Notification>)> told =
        m_replies.wrap([this, type](std::optional<sdk::models::Notification> newest) {
            m_readingNewest = false;
            const std::string me = m_hooks.memberId ? m_hooks.memberId() : std::string();
            // The list's newest is said only when it is what arrived: an older one, already read or
            // already said, is no news.
            if (newest && isNews(*newest, type)) {
                m_hooks.speakQueued("New notification: " + format::notificationText(*newest, me));
                if (!newest->id.empty()) {
                    m_saidNotifications.push_back(newest->id);
                    constexpr std::size_t kRemembered = 64;
                    if (m_saidNotifications.size() > kRemembered)
                        m_saidNotifications.erase(m_saidNotifications.begin());
                }
                if (format::parseTimestamp(newest->updated_at))
                    m_lastSaidAt = newest->updated_at;
            } else {
                m_hooks.speakQueued("New notification");
            }
            if (const int more = std::exchange(m_notificationsMeanwhile, 0); more > 0)
                m_hooks.speakQueued(std::to_string(more) +
                                    (more == 1 ? " more new notification" : " more new notifications"));
        });
    if (m_requests)
        m_requests->newestNotification(told);
    else
        told(std::nullopt);
}

void TabCounts::noticeMessage(const realtime::MessageNewEvent& event) {
    if (m_hooks.watchingConversation && m_hooks.watchingConversation(event.conversationId))
        return; // the member sees the message arrive
    if (m_hooks.notify)
        m_hooks.notify(messagePreviewOf(event));
}

void TabCounts::noticeTurn(const realtime::GameTurnEvent& event) {
    const auto& key = event.gameKey;
    if (m_hooks.atGameTable && m_hooks.atGameTable(event.tableId))
        return; // the member is at that table
    if (m_gameNames.contains(key) || !m_requests) {
        noticeTurnIn(key);
        return;
    }
    m_requests->games(m_replies.wrap([this, key](Result<nlohmann::json> result) {
        if (result)
            storeGameNames(result.value());
        noticeTurnIn(key);
    }));
}

void TabCounts::noticeTurnIn(const std::string& gameKey) {
    const auto found = m_gameNames.find(gameKey);
    if (m_hooks.notify)
        m_hooks.notify(turnNotice(found == m_gameNames.end() ? std::string() : found->second));
}

void TabCounts::storeGameNames(const nlohmann::json& reply) {
    const auto& payload = reply.is_object() && reply.contains("data") ? reply.at("data") : reply;
    if (!payload.is_object())
        return;
    const auto games = payload.find("games");
    if (games == payload.end() || !games->is_array())
        return;
    for (const auto& game : *games)
        if (game.is_object())
            m_gameNames[replyText(game, "key")] = replyText(game, "name");
}

} // namespace sonvela::app
