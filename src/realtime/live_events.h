#pragma once
// The live events of the shared channels as typed records, read once by the realtime service.
//
// Listening:
//   - one type:  m_conn = realtime::on<realtime::CommentNewEvent>(service.events,
//                    [this](const realtime::CommentNewEvent& e) { ... e.voxletPublicId ... });
//   - any type:  m_conn = service.events.connect([this](const realtime::Event& e) {
//                    if (const auto* created = e.get<realtime::MessageNewEvent>()) ...; });
// Keep the returned Connection as a member: the listener goes with it.
//
// Reading rules, per field (each record says which applies):
//   - plain: an absent key reads as the default; a key of another JSON type is logged and read as
//     absent, the event still comes. JSON null counts as absent.
//   - strict: as plain, but a key of another JSON type drops the event.
//   - required: an absent key, or one of another JSON type, drops the event.
// A dropped event is logged once by the service (its type and the offending key, never the
// payload) and reaches no listener. A type outside the list arrives as an OtherEvent with its data.

#include "core/signal.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace sonvela::sdk::models {
struct HangoutParticipant;
struct Message;
} // namespace sonvela::sdk::models

namespace sonvela::realtime {

/// The event types, as the server names them.
inline constexpr std::string_view kVoxletNewEvent = "voxlet.new";
inline constexpr std::string_view kVoxletNewFollowingEvent = "voxlet.new_following";
inline constexpr std::string_view kVoxletUpdateEvent = "voxlet.update";
inline constexpr std::string_view kVoxletDeleteEvent = "voxlet.delete";
inline constexpr std::string_view kCommentNewEvent = "comment.new";
inline constexpr std::string_view kCommentDeleteEvent = "comment.delete";
inline constexpr std::string_view kMessageNewEvent = "message.new";
inline constexpr std::string_view kMessageDeleteEvent = "message.delete";
inline constexpr std::string_view kMessageReadEvent = "message.read";
inline constexpr std::string_view kConversationUpdatedEvent = "conversation.updated";
inline constexpr std::string_view kConversationRemovedEvent = "conversation.removed";
inline constexpr std::string_view kConversationInvitationsEvent = "conversation.invitations";
inline constexpr std::string_view kNotificationNewEvent = "notification.new";
inline constexpr std::string_view kNotificationReadEvent = "notification.read";
inline constexpr std::string_view kHangoutNewEvent = "hangout.new";
inline constexpr std::string_view kHangoutClosedEvent = "hangout.closed";
inline constexpr std::string_view kHangoutStateEvent = "hangout.state";
inline constexpr std::string_view kHangoutRoleEvent = "hangout.role";
inline constexpr std::string_view kHangoutChatEvent = "hangout.chat";
inline constexpr std::string_view kGameTableEvent = "game.table";
inline constexpr std::string_view kGameTurnEvent = "game.turn";
inline constexpr std::string_view kGameViewEvent = "game.view";
inline constexpr std::string_view kAudioStatusEvent = "audio.status";

/// "voxlet.new": a voxlet was published (feed "feed:public").
struct VoxletNewEvent {
    static constexpr std::string_view kType = kVoxletNewEvent;
    std::string voxletPublicId; ///< "voxlet_public_id", plain
    std::string authorId;       ///< "author_id", plain
    bool operator==(const VoxletNewEvent&) const = default;
};

/// "voxlet.new_following": someone the member follows published a voxlet.
struct VoxletNewFollowingEvent {
    static constexpr std::string_view kType = kVoxletNewFollowingEvent;
    std::string voxletPublicId; ///< "voxlet_public_id", plain
    std::string authorId;       ///< "author_id", plain
    bool operator==(const VoxletNewFollowingEvent&) const = default;
};

/// "voxlet.update": a voxlet changed; listed copies read it again.
struct VoxletUpdateEvent {
    static constexpr std::string_view kType = kVoxletUpdateEvent;
    std::string voxletPublicId; ///< "voxlet_public_id", plain
    bool operator==(const VoxletUpdateEvent&) const = default;
};

/// "voxlet.delete": a voxlet is gone.
struct VoxletDeleteEvent {
    static constexpr std::string_view kType = kVoxletDeleteEvent;
    std::string voxletPublicId; ///< "voxlet_public_id", plain
    bool operator==(const VoxletDeleteEvent&) const = default;
};

/// "comment.new": a voxlet has a new comment.
struct CommentNewEvent {
    static constexpr std::string_view kType = kCommentNewEvent;
    std::string voxletPublicId; ///< "voxlet_public_id", required: the comments pane matches on it
    bool operator==(const CommentNewEvent&) const = default;
};

/// "comment.delete": a comment of a voxlet was deleted.
struct CommentDeleteEvent {
    static constexpr std::string_view kType = kCommentDeleteEvent;
    std::string voxletPublicId; ///< "voxlet_public_id", required
    bool operator==(const CommentDeleteEvent&) const = default;
};

/// "message.new": a message in one of the member's conversations.
struct MessageNewEvent {
    static constexpr std::string_view kType = kMessageNewEvent;
    std::int64_t conversationId = 0;   ///< "conversation_id", plain
    std::optional<std::int64_t> delta; ///< "delta", plain: the change of the unread count
    /// "message" read as a Message; empty when absent, not an object or unreadable (then logged).
    std::shared_ptr<const sdk::models::Message> message;
    /// Compares the messages themselves, not their addresses.
    bool operator==(const MessageNewEvent& other) const;
};

/// "message.delete": a message was deleted.
struct MessageDeleteEvent {
    static constexpr std::string_view kType = kMessageDeleteEvent;
    std::int64_t conversationId = 0; ///< "conversation_id", plain
    std::int64_t messageId = 0;      ///< "message_id", plain
    bool operator==(const MessageDeleteEvent&) const = default;
};

/// "message.read": messages were read somewhere; listeners re-read what they show.
struct MessageReadEvent {
    static constexpr std::string_view kType = kMessageReadEvent;
    bool operator==(const MessageReadEvent&) const = default;
};

/// "conversation.updated": a conversation's details changed.
struct ConversationUpdatedEvent {
    static constexpr std::string_view kType = kConversationUpdatedEvent;
    std::int64_t conversationId = 0; ///< "conversation_id", plain
    bool operator==(const ConversationUpdatedEvent&) const = default;
};

/// "conversation.removed": the member is no longer in a conversation.
struct ConversationRemovedEvent {
    static constexpr std::string_view kType = kConversationRemovedEvent;
    std::int64_t conversationId = 0; ///< "conversation_id", plain
    bool operator==(const ConversationRemovedEvent&) const = default;
};

/// "conversation.invitations": the member's group invitations changed.
struct ConversationInvitationsEvent {
    static constexpr std::string_view kType = kConversationInvitationsEvent;
    std::int64_t conversationId = 0; ///< "conversation_id", plain
    bool operator==(const ConversationInvitationsEvent&) const = default;
};

/// "notification.new": the member has a new notification.
struct NotificationNewEvent {
    static constexpr std::string_view kType = kNotificationNewEvent;
    std::optional<std::int64_t> delta;           ///< "delta", plain (1 when absent, for the counts)
    std::optional<std::string> notificationType; ///< "notification_type", plain
    bool operator==(const NotificationNewEvent&) const = default;
};

/// "notification.read": notifications were marked read.
struct NotificationReadEvent {
    static constexpr std::string_view kType = kNotificationReadEvent;
    std::optional<std::int64_t> delta; ///< "delta", plain (−1 when absent, for the counts)
    bool operator==(const NotificationReadEvent&) const = default;
};

/// "hangout.new": a hangout started; listeners read the list again, not the payload.
struct HangoutNewEvent {
    static constexpr std::string_view kType = kHangoutNewEvent;
    bool operator==(const HangoutNewEvent&) const = default;
};

/// "hangout.closed": a hangout ended.
struct HangoutClosedEvent {
    static constexpr std::string_view kType = kHangoutClosedEvent;
    std::optional<std::string> hangoutId; ///< "hangout_id", plain: which one ended, when it says
    bool operator==(const HangoutClosedEvent&) const = default;
};

/// "hangout.state": one participant of a hangout changed. Dropped without a "participant".
struct HangoutStateEvent {
    static constexpr std::string_view kType = kHangoutStateEvent;
    std::string hangoutId; ///< "hangout_id", required
    /// "participant" read as a HangoutParticipant; empty when it did not read (logged): the
    /// session then fetches the whole room state.
    std::shared_ptr<const sdk::models::HangoutParticipant> participant;
    /// Compares the participants themselves, not their addresses.
    bool operator==(const HangoutStateEvent& other) const;
};

/// The "membership" object of a "hangout.role" event.
struct HangoutRoleChange {
    std::string profileId; ///< "profile_id", strict
    std::string role;      ///< "role", strict ("owner", "admin", "mod", "member")
    bool operator==(const HangoutRoleChange&) const = default;
};

/// "hangout.role": a person's role in a hangout changed.
struct HangoutRoleEvent {
    static constexpr std::string_view kType = kHangoutRoleEvent;
    std::string hangoutId; ///< "hangout_id", required
    /// "membership", plain: empty when absent or not an object (the session re-reads the list).
    std::optional<HangoutRoleChange> membership;
    bool operator==(const HangoutRoleEvent&) const = default;
};

/// "hangout.chat": a chat line in a hangout. Dropped without a "message" object.
struct HangoutChatEvent {
    static constexpr std::string_view kType = kHangoutChatEvent;
    std::string hangoutId;                     ///< "hangout_id", required
    std::string messageId;                     ///< "message"."id", strict
    std::string senderId;                      ///< "message"."sender"."id", strict
    std::optional<std::string> senderFullName; ///< "message"."sender"."full_name", plain
    std::optional<std::string> senderUsername; ///< "message"."sender"."username", plain
    std::string content;                       ///< "message"."content", strict, untrimmed
    bool operator==(const HangoutChatEvent&) const = default;
};

/// Where a game table lives: the "venue" object of a "game.table" event.
struct GameVenue {
    std::string hangoutId;                      ///< "hangout_id", plain
    std::optional<std::int64_t> conversationId; ///< "conversation_id", plain: a JSON integer only
    bool operator==(const GameVenue&) const = default;
};

/// "game.table": a venue's game table changed.
struct GameTableChangedEvent {
    static constexpr std::string_view kType = kGameTableEvent;
    std::optional<GameVenue> venue; ///< "venue", plain: empty when absent or not an object
    std::string tableId;            ///< "table_id", plain
    bool operator==(const GameTableChangedEvent&) const = default;
};

/// "game.turn": it is the member's turn at a table.
struct GameTurnEvent {
    static constexpr std::string_view kType = kGameTurnEvent;
    std::string tableId; ///< "table_id", plain
    std::string gameKey; ///< "game_key", plain
    bool operator==(const GameTurnEvent&) const = default;
};

/// "game.view" outside a table's own channel. The table session takes its updates raw from its
/// channel subscription and reads view and events with the games core's readers.
struct GameViewEvent {
    static constexpr std::string_view kType = kGameViewEvent;
    std::string tableId;  ///< "table_id", required
    std::int64_t seq = 0; ///< "seq", plain
    bool operator==(const GameViewEvent&) const = default;
};

/// "audio.status": the service moved on with an uploaded audio file.
struct AudioStatusEvent {
    static constexpr std::string_view kType = kAudioStatusEvent;
    std::string audioFileId; ///< "audio_file_id", strict
    std::string status;      ///< "status", strict
    bool operator==(const AudioStatusEvent&) const = default;
};

/// A publication of a type outside the list, passed on as it came.
struct OtherEvent {
    std::string type;                           ///< the publication's "type"
    std::shared_ptr<const nlohmann::json> data; ///< the whole data object, "type" included
    /// Compares the data themselves, not their addresses.
    bool operator==(const OtherEvent& other) const;
};

/// One typed publication of the shared channels, handed to listeners by const reference.
struct Event {
    /// Every record an event can hold.
    using Record = std::variant<
        VoxletNewEvent, VoxletNewFollowingEvent, VoxletUpdateEvent, VoxletDeleteEvent, CommentNewEvent,
        CommentDeleteEvent, MessageNewEvent, MessageDeleteEvent, MessageReadEvent, ConversationUpdatedEvent,
        ConversationRemovedEvent, ConversationInvitationsEvent, NotificationNewEvent, NotificationReadEvent,
        HangoutNewEvent, HangoutClosedEvent, HangoutStateEvent, HangoutRoleEvent, HangoutChatEvent,
        GameTableChangedEvent, GameTurnEvent, GameViewEvent, AudioStatusEvent, OtherEvent>;
    /// The record of the event's type.
    Record record;

    /// The type name ("voxlet.new"); an OtherEvent's own.
    std::string_view type() const;
    /// The record when the event is of type T, else null.
    template <typename T> const T* get() const { return std::get_if<T>(&record); }
    bool operator==(const Event&) const = default;
};

/// What reading one publication gave.
struct EventReading {
    std::optional<Event> event; ///< empty when the payload had the wrong shape and was dropped
    /// Why it was dropped, or the keys read as absent ("delta is not a whole number (string)");
    /// empty for a clean payload. Names keys and JSON types, never values.
    std::string problem;
};

/// Reads the data of a publication whose "type" is `type` into its record. Never throws; data
/// that is not an object reads as one without keys.
EventReading readEvent(std::string_view type, const nlohmann::json& data);

/// Registers `listener` (called with a const T&) for the events of type T only.
template <typename T, typename Listener>
[[nodiscard]] Connection on(Signal<const Event&>& events, Listener listener) {
    return events.connect([listener = std::move(listener)](const Event& event) {
        if (const T* record = event.get<T>())
            listener(*record);
    });
}

} // namespace sonvela::realtime
