#include "realtime/live_events.h"

#include "sdk/models/hangout.h"
#include "sdk/models/message.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <limits>
#include <type_traits>
#include <vector>

namespace sonvela::realtime {

using nlohmann::json;

namespace {

/// What went wrong while reading one payload: the first reason to drop it, and the keys read as
/// absent.
struct Problems {
    std::string dropped;
    std::vector<std::string> ignored;
};

/// The keys of one JSON object (or of nothing, for a value that is not an object) under the
/// reading rules of the header. Problems name the path of keys from the payload down.
class Fields {
public:
    Fields(const json& value, Problems& problems, std::string path = {})
        : m_object(value.is_object() ? &value : nullptr), m_problems(problems), m_path(std::move(path)) {}

    /// Plain text: "" when absent.
    std::string text(const char* key) {
        const auto* value = find(key);
        if (!value)
            return {};
        if (!value->is_string()) {
            ignore(key, value, "a text");
            return {};
        }
        return value->get<std::string>();
    }

    /// Plain optional text: empty when absent or of another type.
    std::optional<std::string> optionalText(const char* key) {
        const auto* value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string()) {
            ignore(key, value, "a text");
            return std::nullopt;
        }
        return value->get<std::string>();
    }

    /// Strict text: "" when absent; another type drops the event.
    std::string strictText(const char* key) {
        const auto* value = find(key);
        if (!value)
            return {};
        if (!value->is_string()) {
            drop(name(key) + " is not a text (" + value->type_name() + ")");
            return {};
        }
        return value->get<std::string>();
    }

    /// Required text: absent or another type drops the event.
    std::string requiredText(const char* key) {
        if (!find(key)) {
            drop(name(key) + " is missing");
            return {};
        }
        return strictText(key);
    }

    /// Plain whole number, signed or not; one above the signed range reads as its largest value.
    std::optional<std::int64_t> integer(const char* key) {
        const auto* value = find(key);
        if (!value)
            return std::nullopt;
        if (value->is_number_unsigned()) {
            const auto n = value->get<std::uint64_t>();
            return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(n);
        }
        if (value->is_number_integer())
            return value->get<std::int64_t>();
        ignore(key, value, "a whole number");
        return std::nullopt;
    }

    /// A nested object, or nothing when absent; `required` drops the event without one, else
    /// another type is read as absent.
    std::optional<Fields> object(const char* key, bool required = false) {
        const auto* value = find(key);
        if (value && value->is_object())
            return Fields(*value, m_problems, name(key));
        if (required)
            drop(name(key) + (value ? std::string(" is not an object (") + value->type_name() + ")"
                                    : std::string(" is missing")));
        else if (value)
            ignore(key, value, "an object");
        return std::nullopt;
    }

    /// A nested record read with its model reader; empty when absent, not an object or unreadable.
    template <typename Model> std::shared_ptr<const Model> model(const char* key) {
        const auto* value = find(key);
        if (!value)
            return nullptr;
        if (!value->is_object()) {
            ignore(key, value, "an object");
            return nullptr;
        }
        try {
            return std::make_shared<const Model>(value->get<Model>());
        } catch (const std::exception& e) {
            // The reader's text names the innermost key and the JSON types, never the values.
            m_problems.ignored.push_back(name(key) + ": " + e.what());
            return nullptr;
        }
    }

    /// Whether the key is there with a value other than null.
    bool has(const char* key) const { return find(key) != nullptr; }

    void drop(std::string why) {
        if (m_problems.dropped.empty())
            m_problems.dropped = std::move(why);
    }

private:
    const json* find(const char* key) const {
        if (!m_object)
            return nullptr;
        const auto it = m_object->find(key);
        return it == m_object->end() || it->is_null() ? nullptr : &*it;
    }

    std::string name(const char* key) const { return m_path.empty() ? key : m_path + "." + key; }

    void ignore(const char* key, const json* value, const char* wanted) {
        m_problems.ignored.push_back(name(key) + " is not " + wanted + " (" + value->type_name() + ")");
    }

    const json* m_object;
    Problems& m_problems;
    std::string m_path;
};

// One reader per record, picked by the record type; each reads only what its consumers use.

VoxletNewEvent read(std::type_identity<VoxletNewEvent>, Fields& f) {
    return {f.text("voxlet_public_id"), f.text("author_id")};
}

VoxletNewFollowingEvent read(std::type_identity<VoxletNewFollowingEvent>, Fields& f) {
    return {f.text("voxlet_public_id"), f.text("author_id")};
}

VoxletUpdateEvent read(std::type_identity<VoxletUpdateEvent>, Fields& f) {
    return {f.text("voxlet_public_id")};
}

VoxletDeleteEvent read(std::type_identity<VoxletDeleteEvent>, Fields& f) {
    return {f.text("voxlet_public_id")};
}

CommentNewEvent read(std::type_identity<CommentNewEvent>, Fields& f) {
    return {f.requiredText("voxlet_public_id")};
}

CommentDeleteEvent read(std::type_identity<CommentDeleteEvent>, Fields& f) {
    return {f.requiredText("voxlet_public_id")};
}

MessageNewEvent read(std::type_identity<MessageNewEvent>, Fields& f) {
    return {f.integer("conversation_id").value_or(0), f.integer("delta"),
            f.model<sdk::models::Message>("message")};
}

MessageDeleteEvent read(std::type_identity<MessageDeleteEvent>, Fields& f) {
    return {f.integer("conversation_id").value_or(0), f.integer("message_id").value_or(0)};
}

MessageReadEvent read(std::type_identity<MessageReadEvent>, Fields&) {
    return {};
}

ConversationUpdatedEvent read(std::type_identity<ConversationUpdatedEvent>, Fields& f) {
    return {f.integer("conversation_id").value_or(0)};
}

ConversationRemovedEvent read(std::type_identity<ConversationRemovedEvent>, Fields& f) {
    return {f.integer("conversation_id").value_or(0)};
}

ConversationInvitationsEvent read(std::type_identity<ConversationInvitationsEvent>, Fields& f) {
    return {f.integer("conversation_id").value_or(0)};
}

NotificationNewEvent read(std::type_identity<NotificationNewEvent>, Fields& f) {
    return {f.integer("delta"), f.optionalText("notification_type")};
}

NotificationReadEvent read(std::type_identity<NotificationReadEvent>, Fields& f) {
    return {f.integer("delta")};
}

HangoutNewEvent read(std::type_identity<HangoutNewEvent>, Fields&) {
    return {};
}

HangoutClosedEvent read(std::type_identity<HangoutClosedEvent>, Fields& f) {
    return {f.optionalText("hangout_id")};
}

HangoutStateEvent read(std::type_identity<HangoutStateEvent>, Fields& f) {
    HangoutStateEvent event{f.requiredText("hangout_id"), nullptr};
    // Without a participant the event says nothing; one that does not read still makes the
    // session fetch the whole room state.
    if (!f.has("participant"))
        f.drop("participant is missing");
    else
        event.participant = f.model<sdk::models::HangoutParticipant>("participant");
    return event;
}

HangoutRoleEvent read(std::type_identity<HangoutRoleEvent>, Fields& f) {
    HangoutRoleEvent event{f.requiredText("hangout_id"), std::nullopt};
    if (auto membership = f.object("membership"))
        event.membership =
            HangoutRoleChange{membership->strictText("profile_id"), membership->strictText("role")};
    return event;
}

HangoutChatEvent read(std::type_identity<HangoutChatEvent>, Fields& f) {
    HangoutChatEvent event;
    event.hangoutId = f.requiredText("hangout_id");
    auto message = f.object("message", true);
    if (!message)
        return event;
    event.messageId = message->strictText("id");
    event.content = message->strictText("content");
    // A chat line without a sender keeps empty sender fields; one that is not an object drops it.
    if (message->has("sender")) {
        if (auto sender = message->object("sender", true)) {
            event.senderId = sender->strictText("id");
            event.senderFullName = sender->optionalText("full_name");
            event.senderUsername = sender->optionalText("username");
        }
    }
    return event;
}

GameTableChangedEvent read(std::type_identity<GameTableChangedEvent>, Fields& f) {
    GameTableChangedEvent event;
    if (auto venue = f.object("venue"))
        event.venue = GameVenue{venue->text("hangout_id"), venue->integer("conversation_id")};
    event.tableId = f.text("table_id");
    return event;
}

GameTurnEvent read(std::type_identity<GameTurnEvent>, Fields& f) {
    return {f.text("table_id"), f.text("game_key")};
}

GameViewEvent read(std::type_identity<GameViewEvent>, Fields& f) {
    return {f.requiredText("table_id"), f.integer("seq").value_or(0)};
}

AudioStatusEvent read(std::type_identity<AudioStatusEvent>, Fields& f) {
    return {f.strictText("audio_file_id"), f.strictText("status")};
}

static_assert(
    std::is_same_v<std::variant_alternative_t<std::variant_size_v<Event::Record> - 1, Event::Record>,
                   OtherEvent>,
    "OtherEvent stays the last record: the listed ones come before it");

/// The listed record whose type is `type`, or nothing for a type outside the list.
template <std::size_t I = 0> std::optional<Event::Record> readListed(std::string_view type, Fields& fields) {
    if constexpr (I + 1 < std::variant_size_v<Event::Record>) {
        using Record = std::variant_alternative_t<I, Event::Record>;
        if (type == Record::kType)
            return Event::Record(std::in_place_index<I>, read(std::type_identity<Record>{}, fields));
        return readListed<I + 1>(type, fields);
    } else {
        return std::nullopt;
    }
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

template <typename T> bool samePointee(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

} // namespace

bool MessageNewEvent::operator==(const MessageNewEvent& other) const {
    return conversationId == other.conversationId && delta == other.delta &&
           samePointee(message, other.message);
}

bool HangoutStateEvent::operator==(const HangoutStateEvent& other) const {
    return hangoutId == other.hangoutId && samePointee(participant, other.participant);
}

bool OtherEvent::operator==(const OtherEvent& other) const {
    return type == other.type && samePointee(data, other.data);
}

std::string_view Event::type() const {
    return std::visit(
        [](const auto& r) -> std::string_view {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, OtherEvent>)
                return r.type;
            else
                return std::decay_t<decltype(r)>::kType;
        },
        record);
}

EventReading readEvent(std::string_view type, const json& data) {
    Problems problems;
    Fields fields(data, problems);
    auto record = readListed(type, fields);
    if (!problems.dropped.empty())
        return {std::nullopt, std::move(problems.dropped)};
    if (!record)
        return {Event{OtherEvent{std::string(type), std::make_shared<const json>(data)}}, {}};
    return {Event{std::move(*record)}, joined(problems.ignored)};
}

} // namespace sonvela::realtime
