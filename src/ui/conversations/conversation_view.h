#pragma once
// The page of one conversation, direct or group: its messages oldest first (moving onto the top row
// fetches older ones), the composer with its reply mode and the conversation's draft, voice
// messages recorded and played on the page's own player, the message menu, live messages and read
// marks, and the conversation's game table behind the "Game" button.

#include "core/cancel_token.h"
#include "core/signal.h"
#include "games/venue_table.h"
#include "kit/reload_gate.h"
#include "kit/view_panel.h"
#include "sdk/models/conversation_detail.h"
#include "sdk/models/message.h"
#include "ui/compose/page_takes.h"
#include "ui/compose/voice_clip.h"
#include "ui/conversations/message_list_source.h"
#include "ui/conversations/message_rules.h"
#include "ui/feeds/view_timer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxKeyEvent;
class wxMenu;
class wxShowEvent;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::audio {
class ContentPlayer;
}
namespace sonvela::platform {
class Clock;
}
namespace sonvela::realtime {
struct Event;
}

namespace sonvela::ui {

class ConversationView final : public kit::ViewPanel {
public:
    using Page = MessagePage;

    /// Keeps the state only; `init` builds the page and starts its first reads. `title` shows until
    /// the conversation's detail names it.
    ConversationView(wxWindow* parent, app::AppContext& context, std::int64_t conversationId,
                     const wxString& title, TimerFactory timers = toolkitTimers(),
                     const platform::Clock* clock = nullptr);
    /// Stops the page's player and takes it off the playback controller before anything goes.
    ~ConversationView() override;

    /// Opens the direct conversation with `userId`: the service makes it or hands back the existing
    /// one, then `openConversation` shows it. Nothing happens once `cancel` is cancelled.
    static void openDirect(app::AppContext& context, const std::string& userId, CancelToken cancel);

    wxWindow* focusTarget() override;
    /// F5: the detail and the newest messages again; the composer, a reply and a recording stay.
    void reload() override;
    /// A reload of the messages is on its way or waits behind one.
    bool reloading() const { return m_messageReloads.inFlight() || m_messageReloads.waiting(); }

    std::int64_t conversationId() const { return m_conversationId; }
    /// The member is looking at this page: top of its stack, shown, in the active window.
    bool isWatching() const;

    void sendText();
    void toggleRecording();
    void startReply(const sdk::models::Message& message);
    void clearReply();
    /// Plays, pauses or resumes one voice message on the page's player.
    void toggleAudio(const sdk::models::Message& message);
    /// The actions menu for the selected message and the page, as it would pop up.
    std::unique_ptr<wxMenu> makeActionsMenu();
    /// Ctrl+R, and Escape while recording: true when the key was handled.
    bool handleKey(wxKeyEvent& event);
    /// Asks the view's timer hook to check the read mark now.
    void markReadIfWatching();
    /// The view's realtime listener.
    void onRealtime(const realtime::Event& event);

    const MessageListSource& source() const { return m_source; }
    kit::VirtualList* list() const { return m_list; }
    wxTextCtrl* composer() const { return m_composer; }
    wxStaticText* statusLine() const { return m_status; }
    wxStaticText* cannotSendLine() const { return m_cannotSend; }
    wxButton* gameButton() const { return m_game; }
    wxButton* recordButton() const { return m_record; }
    /// Shown while the conversation keeps voice messages that did not go out.
    wxButton* sendAgainButton() const { return m_sendAgain; }
    /// Beside it: throws the oldest kept voice message away.
    wxButton* discardKeptButton() const { return m_discardKept; }
    /// Sends the oldest kept voice message again.
    void sendKeptVoice();
    /// Throws the oldest kept voice message away.
    void discardKeptVoice();
    /// Shows or hides the commands of the kept voice messages.
    void updateKeptVoice();
    const audio::ContentPlayer& player() const { return *m_player; }
    const std::optional<sdk::models::Message>& replyTarget() const { return m_replyTarget; }
    const std::optional<sdk::models::ConversationDetail>& detail() const { return m_detail; }
    /// How far the page has reported the member read, and whether a report is on its way.
    const ReadMarks& readMarks() const { return m_readMarks; }
    bool canSend() const;

    /// The delete question; a test answers it.
    std::function<bool(wxWindow*, const kit::QuestionOptions&)> ask = kit::askYesNo;

protected:
    void initUi() override;

private:
    void loadDetail(kit::ReloadGate::Ticket ticket = {});
    void load(Page page, kit::ReloadGate::Ticket ticket = {});
    std::vector<sdk::models::Message> appendMessages(std::vector<sdk::models::Message> incoming);
    void updateStatus();
    void setStatus(const wxString& text);
    void updateComposer();
    bool composerAreaHasFocus() const;
    bool isOwnMessage(const sdk::models::Message& message) const;
    const sdk::models::Message* selectedMessage() const;
    std::string myUserId() const;
    void postMessage(const sdk::models::CreateMessageRequest& request);
    /// Keeps what the box holds as the conversation's draft (none when it is empty).
    void keepDraft();
    /// Puts an unsent text back in front of what the box holds.
    void giveBack(const std::string& text);
    void discardVoice(bool announce);
    void onRecordingError(const std::string& message);
    void sendVoice(double seconds);
    void reveal(std::int64_t messageId);
    void showActions();
    void appendMessageActions(wxMenu& menu, const sdk::models::Message& message);
    void remove(std::int64_t messageId);
    void copyMessage(const sdk::models::Message& message);
    void jumpTo(std::int64_t messageId);
    bool onListKey(wxKeyEvent& event);
    void updateGameButton();
    void openHeldTable();
    void startGame();
    games::VenueTable::Place place() const;
    void speak(const std::string& text, int mode);

    app::AppContext& m_context;
    std::int64_t m_conversationId;
    std::optional<sdk::models::ConversationDetail> m_detail;
    MessageListSource m_source;
    kit::VirtualList* m_list = nullptr;
    CancelToken m_lifetimeToken;
    CancelToken m_loadToken;
    std::optional<std::string> m_olderCursor;
    bool m_hasOlder = false;
    bool m_loading = false;
    bool m_sending = false;
    bool m_loaded = false;
    bool m_removed = false;
    /// A First or Reload page is on its way: what gets listed meanwhile is kept in `m_arrivedMeanwhile`,
    /// so the page merges with it instead of dropping it.
    bool m_replacing = false;
    /// The last append moved the selection onto the newest message.
    bool m_followedLast = false;
    std::vector<sdk::models::Message> m_arrivedMeanwhile;
    /// F5 and live events ask for the detail and the newest messages again through these, so a burst
    /// of events costs at most two requests of each.
    kit::ReloadGate m_detailReloads{
        [this](kit::ReloadGate::Ticket ticket) { loadDetail(std::move(ticket)); }};
    kit::ReloadGate m_messageReloads{
        [this](kit::ReloadGate::Ticket ticket) { load(Page::Reload, std::move(ticket)); }};
    const platform::Clock& m_clock;
    TimerFactory m_timers; // before the takes, which wait on it
    std::optional<sdk::models::Message> m_replyTarget;
    Connection m_realtimeConnection;
    std::unique_ptr<audio::ContentPlayer> m_player;
    Connection m_speedConnection;
    Connection m_stopAllConnection;
    std::int64_t m_audioMessageId = 0;
    VoiceClip m_voiceClip;
    PageTakes<sdk::models::MessageSuccessResponse> m_takes;
    ReadMarks m_readMarks;
    std::unique_ptr<ViewTimer> m_readTimer;
    std::unique_ptr<games::VenueTable> m_venueTable;
    Connection m_tableConnection;
    std::string m_lastTableId;
    bool m_gameButtonUpdated = false;
    std::unique_ptr<ViewTimer> m_tableTimer;

    wxButton* m_game = nullptr;
    wxButton* m_actions = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_replying = nullptr;
    wxTextCtrl* m_composer = nullptr;
    wxButton* m_send = nullptr;
    wxButton* m_record = nullptr;
    wxButton* m_sendAgain = nullptr;
    wxButton* m_discardKept = nullptr;
    wxButton* m_cancelReply = nullptr;
    wxStaticText* m_cannotSend = nullptr;
};

/// The message a "message.new" event carries, when it carries a readable one.
std::optional<sdk::models::Message> parseMessageEvent(const realtime::Event& event);

} // namespace sonvela::ui
