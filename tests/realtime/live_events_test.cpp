// The live event records: each listed type from a sample payload to its record, the keys that
// drop a payload or are read as absent, and listening to one type.
#include "realtime/live_events.h"
#include "sdk/models/hangout.h"
#include "sdk/models/message.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <set>

namespace sonvela::realtime {

using nlohmann::json;

namespace {

// Serves twice in the message.new row: nested in the payload, and read through model() to make the
// expected record. The later checks on "See you at six" and "ana" depend on these values too.
const json kMessage{{"id", 41},
                    {"conversation_id", 7},
                    {"content", {{"type", "text"}, {"text", "See you at six"}}},
                    {"created_at", "2026-01-01T10:00:00Z"},
                    {"sender", {{"id", "u1"}, {"username", "ana"}}}};
const json kParticipant{
    {"profile", {{"id", "p1"}, {"username", "ana"}}}, {"is_speaker", true}, {"hand_state", "none"}};

// Builds the expected nested record with the SDK model's own JSON conversion. It sits in its own
// allocation, so the event comparisons below can hold only if equality looks at the records behind
// the pointers and not at their addresses.
template <typename Model> std::shared_ptr<const Model> model(const json& value) {
    return std::make_shared<const Model>(value.get<Model>());
}

// One row: the type name passed to readEvent, the payload, and the event that must come out. The
// braces around each expected record build the Event from it.
struct Case {
    const char* type;
    json data;
    Event expected;
};

} // namespace

TEST(LiveEvents, EachListedTypeReadsItsSamplePayloadIntoItsRecord) {
    // The order matters once: cases[6] is taken by position further down and must stay the
    // message.new row. hangout.closed has two rows because a payload with "id" leaves the record's
    // id empty, while "hangout_id" fills it; neither counts as a problem. game.table also has two,
    // one for each kind of venue, and each fills just its own id.
    const std::vector<Case> cases{
        {"voxlet.new", {{"voxlet_public_id", "v1"}, {"author_id", "ann"}}, {VoxletNewEvent{"v1", "ann"}}},
        {"voxlet.new_following",
         {{"voxlet_public_id", "v1"}, {"author_id", "ann"}},
         {VoxletNewFollowingEvent{"v1", "ann"}}},
        {"voxlet.update", {{"voxlet_public_id", "v2"}}, {VoxletUpdateEvent{"v2"}}},
        {"voxlet.delete", {{"voxlet_public_id", "v3"}}, {VoxletDeleteEvent{"v3"}}},
        {"comment.new", {{"voxlet_public_id", "v4"}, {"comment_id", "c1"}}, {CommentNewEvent{"v4"}}},
        {"comment.delete", {{"voxlet_public_id", "v4"}}, {CommentDeleteEvent{"v4"}}},
        {"message.new",
         {{"conversation_id", 7}, {"delta", 1}, {"message_id", 41}, {"message", kMessage}},
         {MessageNewEvent{7, 1, model<sdk::models::Message>(kMessage)}}},
        {"message.delete", {{"conversation_id", 7}, {"message_id", 41}}, {MessageDeleteEvent{7, 41}}},
        {"message.read", {{"conversation_id", 7}}, {MessageReadEvent{}}},
        {"conversation.updated", {{"conversation_id", 8}}, {ConversationUpdatedEvent{8}}},
        {"conversation.removed", {{"conversation_id", 9}}, {ConversationRemovedEvent{9}}},
        {"conversation.invitations", {{"conversation_id", 10}}, {ConversationInvitationsEvent{10}}},
        {"notification.new",
         {{"delta", 2}, {"notification_type", "follow_request_received"}},
         {NotificationNewEvent{2, "follow_request_received"}}},
        {"notification.read", {{"delta", -3}}, {NotificationReadEvent{-3}}},
        {"hangout.new", {{"id", "h1"}}, {HangoutNewEvent{}}},
        {"hangout.closed", {{"id", "h1"}}, {HangoutClosedEvent{}}},
        {"hangout.closed", {{"hangout_id", "h1"}}, {HangoutClosedEvent{"h1"}}},
        {"hangout.state",
         {{"hangout_id", "h1"}, {"participant", kParticipant}},
         {HangoutStateEvent{"h1", model<sdk::models::HangoutParticipant>(kParticipant)}}},
        {"hangout.role",
         {{"hangout_id", "h1"}, {"membership", {{"profile_id", "p1"}, {"role", "mod"}}}},
         {HangoutRoleEvent{"h1", HangoutRoleChange{"p1", "mod"}}}},
        {"hangout.chat",
         {{"hangout_id", "h1"},
          {"message",
           {{"id", "m1"},
            {"sender", {{"id", "p1"}, {"full_name", " Ana B "}, {"username", "ana"}}},
            {"content", " hi "}}}},
         {HangoutChatEvent{"h1", "m1", "p1", " Ana B ", "ana", " hi "}}},
        {"game.table",
         {{"venue", {{"type", "conversation"}, {"conversation_id", 7}}}, {"table_id", "t1"}},
         {GameTableChangedEvent{GameVenue{"", 7}, "t1"}}},
        {"game.table",
         {{"venue", {{"type", "hangout"}, {"hangout_id", "h1"}}}, {"table_id", "t2"}},
         {GameTableChangedEvent{GameVenue{"h1", std::nullopt}, "t2"}}},
        {"game.turn", {{"table_id", "t1"}, {"game_key", "chess"}}, {GameTurnEvent{"t1", "chess"}}},
        {"game.view", {{"table_id", "t1"}, {"seq", 12}, {"view", json::object()}}, {GameViewEvent{"t1", 12}}},
        {"audio.status", {{"audio_file_id", "af1"}, {"status", "ready"}}, {AudioStatusEvent{"af1", "ready"}}},
    };
    // A set, because hangout.closed and game.table have two rows each: 25 rows give 23 distinct
    // types.
    std::set<std::string> covered;
    for (const auto& c : cases) {
        json data = c.data;
        data["type"] = c.type; // as published: the data object carries its type
        const auto reading = readEvent(c.type, data);
        // An assertion that ends the test, since the next lines dereference the event. The problem
        // text goes into the failure message and tells why the payload was dropped.
        ASSERT_TRUE(reading.event) << c.type << ": " << reading.problem;
        EXPECT_EQ(*reading.event, c.expected) << c.type;
        EXPECT_EQ(reading.event->type(), c.type);
        EXPECT_EQ(reading.problem, "") << c.type;
        covered.insert(c.type);
    }
    // Ties the table to the variant: a record added to Event::Record without a row above makes
    // this fail. With 23 types covered, the variant has 24 alternatives.
    EXPECT_EQ(covered.size(), std::variant_size_v<Event::Record> - 1); // every listed type, OtherEvent aside

    // This payload has no "type" key, as the loop added it to a copy. The record is therefore
    // chosen by the first argument alone.
    const auto reading = readEvent("message.new", cases[6].data);
    const auto* message = reading.event->get<MessageNewEvent>();
    // Two pointers can be null here: get() gives null when the event holds another record, and the
    // nested message is null when the payload had none that could be read.
    ASSERT_TRUE(message && message->message);
    EXPECT_EQ(message->message->content.text, std::optional<std::string>("See you at six"));
    EXPECT_EQ(message->message->sender.username, "ana");
}

// Absent texts read as "", ids as "" or 0, optional values as nullopt and nested records as null.
// A JSON null counts as absent too, as the delta row shows.
TEST(LiveEvents, AbsentPlainKeysReadAsTheirDefaults) {
    // What the feeds and the counts have always done with a bare payload.
    const std::vector<Case> cases{
        {"voxlet.new", json::object(), {VoxletNewEvent{}}},
        {"voxlet.delete", json::array({1, 2}), {VoxletDeleteEvent{}}}, // not an object: no keys
        {"message.new", json::object(), {MessageNewEvent{0, std::nullopt, nullptr}}},
        {"message.delete", json::object(), {MessageDeleteEvent{0, 0}}},
        {"notification.new", {{"delta", nullptr}}, {NotificationNewEvent{}}},
        {"hangout.role", {{"hangout_id", "h1"}}, {HangoutRoleEvent{"h1", std::nullopt}}},
        {"hangout.chat",
         {{"hangout_id", "h1"}, {"message", json::object()}},
         {HangoutChatEvent{"h1", "", "", std::nullopt, std::nullopt, ""}}},
        {"game.table", json::object(), {GameTableChangedEvent{}}},
        {"game.turn", json::object(), {GameTurnEvent{}}},
        {"audio.status", {{"status", "failed"}}, {AudioStatusEvent{"", "failed"}}},
    };
    for (const auto& c : cases) {
        const auto reading = readEvent(c.type, c.data);
        ASSERT_TRUE(reading.event) << c.type << ": " << reading.problem;
        EXPECT_EQ(*reading.event, c.expected) << c.type;
        // Absence is silent. A key that is present with the wrong type is named in the problem,
        // which is what separates these rows from the ones in the tests below.
        EXPECT_EQ(reading.problem, "") << c.type;
    }
}

// Covers the keys a record can't do without. Absence is enough to drop some payloads, such as a
// comment without voxlet_public_id, while others are dropped for a wrong type: hangout.role may
// come without a membership, but a numeric role inside one loses the whole event.
TEST(LiveEvents, AWrongTypedOrMissingKeyThatMattersDropsThePayload) {
    // Rows are matched by index with the problems below, so a row added or moved here needs the
    // same change there. Each row's text names one key, even where others are absent as well: the
    // message with id 3 also lacks a sender, yet just message.id is reported.
    const std::vector<std::pair<const char*, json>> cases{
        {"comment.new", json::object()},
        {"comment.delete", {{"voxlet_public_id", 5}}},
        {"hangout.state", {{"participant", kParticipant}}},
        {"hangout.state", {{"hangout_id", "h1"}}},
        {"hangout.role", {{"hangout_id", 1}, {"membership", {{"profile_id", "p1"}}}}},
        {"hangout.role", {{"hangout_id", "h1"}, {"membership", {{"profile_id", "p1"}, {"role", 2}}}}},
        {"hangout.chat", {{"hangout_id", "h1"}}},
        {"hangout.chat", {{"hangout_id", "h1"}, {"message", "hi"}}},
        {"hangout.chat", {{"hangout_id", "h1"}, {"message", {{"id", 3}, {"content", "hi"}}}}},
        {"hangout.chat", {{"hangout_id", "h1"}, {"message", {{"id", "m1"}, {"sender", "p1"}}}}},
        {"hangout.chat",
         {{"hangout_id", "h1"}, {"message", {{"id", "m1"}, {"sender", {{"id", 9}}}, {"content", "hi"}}}}},
        {"game.view", {{"seq", 3}}},
        {"audio.status", {{"audio_file_id", "af1"}, {"status", 1}}},
    };
    // A nested key is given by its dotted path, as in message.sender.id, and the JSON type found
    // stands in brackets. The value itself does not appear, so a payload's content can't get into
    // a log through this text.
    const std::vector<std::string> problems{
        "voxlet_public_id is missing",
        "voxlet_public_id is not a text (number)",
        "hangout_id is missing",
        "participant is missing",
        "hangout_id is not a text (number)",
        "membership.role is not a text (number)",
        "message is missing",
        "message is not an object (string)",
        "message.id is not a text (number)",
        "message.sender is not an object (string)",
        "message.sender.id is not a text (number)",
        "table_id is missing",
        "status is not a text (number)",
    };
    // Must end the test on a mismatch, because problems[i] would otherwise be read past its end.
    ASSERT_EQ(cases.size(), problems.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [type, data] = cases[i];
        const auto reading = readEvent(type, data);
        // A dropped payload gives no event but does give a problem. The caller needs both to tell
        // it from an event that was read with some keys ignored.
        EXPECT_FALSE(reading.event) << type << " " << data.dump();
        EXPECT_EQ(reading.problem, problems[i]) << type << " " << data.dump();
    }
}

// Here the event and a problem come together: the bad key falls back to its default and the rest
// of the payload is kept.
TEST(LiveEvents, PlainKeysOfTheWrongTypeAreReadAsAbsentAndNamed) {
    struct Ignored {
        const char* type;
        json data;
        Event expected;
        const char* problem;
    };
    // Several problems are joined with "; " in the order the reader takes the keys, not the order
    // of the JSON object: game.table names venue before table_id, though the object keeps its keys
    // sorted. A whole number must also be stored as one, so 7.0 is refused just like 1.5. A venue
    // whose id can't be read stays as an empty GameVenue, whereas a membership that is no object
    // becomes nullopt.
    const std::vector<Ignored> cases{
        {"voxlet.new",
         {{"voxlet_public_id", 7}, {"author_id", 3}},
         {VoxletNewEvent{}},
         "voxlet_public_id is not a text (number); author_id is not a text (number)"},
        {"notification.new",
         {{"delta", "seven"}, {"notification_type", 4}},
         {NotificationNewEvent{}},
         "delta is not a whole number (string); notification_type is not a text (number)"},
        {"notification.read",
         {{"delta", 1.5}},
         {NotificationReadEvent{}},
         "delta is not a whole number (number)"},
        {"message.new",
         {{"delta", 1}, {"conversation_id", true}, {"message", "not a record"}},
         {MessageNewEvent{0, 1, nullptr}},
         "conversation_id is not a whole number (boolean); message is not an object (string)"},
        {"hangout.role",
         {{"hangout_id", "h1"}, {"membership", "p1"}},
         {HangoutRoleEvent{"h1", std::nullopt}},
         "membership is not an object (string)"},
        {"hangout.chat",
         {{"hangout_id", "h1"}, {"message", {{"id", "m1"}, {"sender", {{"id", "p1"}, {"full_name", 5}}}}}},
         {HangoutChatEvent{"h1", "m1", "p1", std::nullopt, std::nullopt, ""}},
         "message.sender.full_name is not a text (number)"},
        {"game.table",
         {{"venue", {{"conversation_id", 7.0}}}, {"table_id", 3}},
         {GameTableChangedEvent{GameVenue{}, ""}},
         "venue.conversation_id is not a whole number (number); table_id is not a text (number)"},
        {"game.turn", {{"game_key", 12}}, {GameTurnEvent{}}, "game_key is not a text (number)"},
    };
    for (const auto& c : cases) {
        const auto reading = readEvent(c.type, c.data);
        ASSERT_TRUE(reading.event) << c.type << ": " << reading.problem;
        EXPECT_EQ(*reading.event, c.expected) << c.type;
        // The full text is compared, so the wording, the order and the separator are all fixed by
        // these rows.
        EXPECT_EQ(reading.problem, c.problem) << c.type;
    }
}

TEST(LiveEvents, NestedRecordsThatDoNotReadAreEmptyAndNamed) {
    // A participant that does not read still comes, empty, so the session fetches the room
    // state; a message that does not read gives the counts their plain notice.
    auto state = readEvent("hangout.state", {{"hangout_id", "h1"}, {"participant", {{"is_speaker", "yes"}}}});
    // The participant is an object, so it passes the check that drops a payload without one; it
    // fails later, when "yes" is read as is_speaker. That is why the event survives with a null
    // record.
    ASSERT_TRUE(state.event);
    EXPECT_EQ(*state.event, (Event{HangoutStateEvent{"h1", nullptr}}));
    // rfind with position 0 tests for a prefix. What follows comes from the model's own reading
    // and is left open here.
    EXPECT_EQ(state.problem.rfind("participant: is_speaker: ", 0), 0u) << state.problem;

    // The counts need delta even when the message is unusable, so 1 must survive. The absent
    // conversation_id reads as 0 and is not reported.
    auto message = readEvent("message.new", {{"delta", 1}, {"message", {{"id", "forty-one"}}}});
    ASSERT_TRUE(message.event);
    EXPECT_EQ(*message.event, (Event{MessageNewEvent{0, 1, nullptr}}));
    EXPECT_EQ(message.problem.rfind("message: id: ", 0), 0u) << message.problem;
    EXPECT_EQ(message.problem.find("forty-one"), std::string::npos) << "values stay out of the log";
}

TEST(LiveEvents, WholeNumbersKeepTheirSignAndHugeOnesStayInRange) {
    // Returns delta by value, so it is copied before the temporary reading is destroyed. The event
    // is dereferenced unchecked, which holds because notification.new is read whatever its delta
    // is.
    const auto delta = [](const json& value) {
        return readEvent("notification.new", {{"delta", value}}).event->get<NotificationNewEvent>()->delta;
    };
    EXPECT_EQ(delta(-5), -5);
    EXPECT_EQ(delta(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
    // 18446744073709551615 does not fit a signed 64-bit number. It is held at 9223372036854775807;
    // a plain cast would turn it into -1 and make a count go down.
    EXPECT_EQ(delta(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::int64_t>::max());
    // The same number parsed from text, the way it arrives in a real payload.
    EXPECT_EQ(delta(json::parse("18446744073709551615")), std::numeric_limits<std::int64_t>::max());
}

// A type with no record of its own is no error: it becomes an OtherEvent that keeps the name and
// the whole payload, including the "type" key.
TEST(LiveEvents, UnlistedTypesPassOnWithTheirData) {
    const json data{{"type", "bubble.new"}, {"bubble_id", "b1"}};
    const auto reading = readEvent("bubble.new", data);
    ASSERT_TRUE(reading.event);
    EXPECT_EQ(reading.event->type(), "bubble.new");
    const auto* other = reading.event->get<OtherEvent>();
    ASSERT_TRUE(other && other->data);
    EXPECT_EQ(*other->data, data);
    EXPECT_EQ(reading.problem, "");
    // Type names are compared exactly.
    EXPECT_NE(readEvent("Voxlet.New", json::object()).event->get<OtherEvent>(), nullptr);
}

TEST(LiveEvents, OnHearsOnlyItsOwnType) {
    Signal<const Event&> events;
    std::vector<std::string> heard;
    auto comments =
        on<CommentNewEvent>(events, [&](const CommentNewEvent& e) { heard.push_back(e.voxletPublicId); });
    int all = 0;
    auto any = events.connect([&](const Event&) { ++all; });
    // The first two events carry the same id, v1, but differ in type. Had the filter looked at the
    // content and not at the record's type, heard would hold v1 twice.
    events.emit(Event{CommentNewEvent{"v1"}});
    events.emit(Event{CommentDeleteEvent{"v1"}});
    events.emit(Event{VoxletNewEvent{"v2", "ann"}});
    events.emit(Event{CommentNewEvent{"v3"}});
    EXPECT_EQ(heard, (std::vector<std::string>{"v1", "v3"}));
    EXPECT_EQ(all, 4);
    // The fifth event is again a CommentNewEvent, so the unchanged size of heard shows that
    // disconnecting worked and not that the filter turned it away.
    comments.disconnect();
    events.emit(Event{CommentNewEvent{"v4"}});
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace sonvela::realtime
