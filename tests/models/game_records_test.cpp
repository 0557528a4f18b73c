// The game records where they are stricter than the games core's own readers, and the two request bodies
// as their callers write them.

#include "sdk/models/game.h"
#include "sdk/models/game_catalogue.h"
#include "sdk/models/game_requests.h"

#include "sdk/model_fields.h"

#include "read_failure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using sonvela::test::readFailure;

using namespace sonvela::sdk::models;
using nlohmann::json;

// Comparing dump() text pins the whole body at once: an optional written as null, a plain key left
// out or an extra key would each change the string. nlohmann::json keeps object keys sorted, so
// the expected text is alphabetical whatever order the members are declared in.
TEST(GameRequestRecords, DefaultBodiesWriteExactlyTheirPlainKeys) {
    EXPECT_EQ(json(CreateTableRequest{}).dump(), R"({"game_key":"","renderer":0,"venue":{"type":""}})");
    EXPECT_EQ(json(SendGameActionRequest{}).dump(),
              R"({"action":{"type":""},"based_on_seq":0,"client_id":""})");

    CreateTableRequest alone;
    // An optional list that is held but empty counts as present, so it is written as [] where an
    // unset one leaves its key out.
    alone.bots = std::vector<TableBot>{};
    EXPECT_EQ(json(alone).at("bots"), json::array());

    // The third member starts unset, so the first dump lacks conversation_id; once 42 is assigned
    // the key appears and the others stay as they were.
    CreateTableVenue venue{"hangout", "h-9", std::nullopt};
    EXPECT_EQ(json(venue).dump(), R"({"hangout_id":"h-9","type":"hangout"})");
    venue.conversation_id = 42;
    EXPECT_EQ(json(venue).dump(), R"({"conversation_id":42,"hangout_id":"h-9","type":"hangout"})");
}

TEST(GameRequestRecords, ReadingFollowsTheFieldRules) {
    // Fractions are cut toward zero: 2.9 gives 2 and -1.5 gives -1, where rounding down would give
    // -2.
    EXPECT_EQ(json::parse(R"({"renderer": 2.9})").get<CreateTableRequest>().renderer, 2);
    EXPECT_EQ(json::parse(R"({"renderer": -1.5})").get<CreateTableRequest>().renderer, -1);

    // The bare 5 neither fails the read nor is dropped. It becomes a bot with an empty skill, so
    // "steady" keeps index 1.
    const auto bots = json::parse(R"({"bots": [5, {"skill": "steady"}]})").get<CreateTableRequest>().bots;
    ASSERT_TRUE(bots);
    ASSERT_EQ(bots->size(), 2u);
    EXPECT_EQ((*bots)[0].skill, "");
    EXPECT_EQ((*bots)[1].skill, "steady");

    // A value that is no object empties the optionals and leaves the plain members alone.
    CreateTableRequest held;
    held.bots = std::vector<TableBot>{{"steady"}};
    held.options = std::map<std::string, json>{{"rounds", 3}};
    held.pace = "live";
    held.game_key = "chess";
    held.renderer = 1;
    for (const json& notObject : {json::array({1}), json(5)}) {
        // A fresh copy for each value, so what the first read empties cannot make the second one
        // pass.
        CreateTableRequest r = held;
        // Called directly on a filled record: get<CreateTableRequest>() would start from a default
        // one and could not show which members a read leaves alone.
        from_json(notObject, r);
        EXPECT_FALSE(r.bots || r.options || r.pace);
        EXPECT_EQ(r.game_key, "chess");
        EXPECT_EQ(r.renderer, 1);
    }

    // The modelled action body keeps only its type.
    const auto action =
        json::parse(R"({"action": {"type": "play", "option": 2}})").get<SendGameActionRequest>();
    // "option" is dropped while reading, so a body that went through this record can't be sent on
    // with its extra fields.
    EXPECT_EQ(json(action).at("action").dump(), R"({"type":"play"})");
}

TEST(GameRecords, WrongTypesFailWithTheInnermostKeyAlone) {
    struct Case {
        const char* name;
        std::string failure;
        const char* expected;
    };
    // Each read runs while this array is being built. The message starts with the key nearest to
    // the bad value and carries no outer path: venue.conversation_id fails as "conversation_id". A
    // bad item in a plain list or map has no key of its own to report, so "items" and "tones" name
    // the container, with neither an index nor the entry's key.
    const Case cases[] = {
        {"renderer boolean", readFailure<CreateTableRequest>(json::parse(R"({"renderer": true})")),
         "renderer: [json.exception.type_error.302] type must be number, but is boolean"},
        {"bots object", readFailure<CreateTableRequest>(json::parse(R"({"bots": {}})")),
         "bots: [json.exception.type_error.302] type must be array, but is object"},
        {"venue conversation id",
         readFailure<CreateTableRequest>(json::parse(R"({"venue": {"conversation_id": true}})")),
         "conversation_id: [json.exception.type_error.302] type must be number, but is boolean"},
        {"bot skill", readFailure<CreateTableRequest>(json::parse(R"({"bots": [{"skill": 3}]})")),
         "skill: [json.exception.type_error.302] type must be string, but is number"},
        {"catalogue games object",
         readFailure<GameCatalogueResponse>(json::parse(R"({"data": {"games": {}}})")),
         "games: [json.exception.type_error.302] type must be array, but is object"},
        {"max seats text", readFailure<GameCatalogueEntry>(json::parse(R"({"max_seats": "4"})")),
         "max_seats: [json.exception.type_error.302] type must be number, but is string"},
        {"rules list item",
         readFailure<GameDetailResponse>(json::parse(
             R"({"data": {"game": {"rules": {"sections": [{"body": [{"kind": "list", "items": ["a", 2]}]}]}}}})")),
         "items: [json.exception.type_error.302] type must be string, but is number"},
        {"layout tone", readFailure<GameTableLayout>(json::parse(R"({"tones": {"red": 1}})")),
         "tones: [json.exception.type_error.302] type must be string, but is number"},
        {"layout zones array", readFailure<GameTableLayout>(json::parse(R"({"zones": []})")),
         "zones: [json.exception.type_error.302] type must be object, but is array"},
        {"piece seat text", readFailure<GamePiece>(json::parse(R"({"seats": ["1"]})")),
         "seats: [json.exception.type_error.302] type must be number, but is string"},
        {"info value number", readFailure<GameInfoItem>(json::parse(R"({"value": 3})")),
         "value: [json.exception.type_error.302] type must be string, but is number"},
        {"action params array", readFailure<GameAction>(json::parse(R"({"params": []})")),
         "params: [json.exception.type_error.302] type must be object, but is array"},
        {"update events object", readFailure<GameUpdate>(json::parse(R"({"events": {}})")),
         "events: [json.exception.type_error.302] type must be array, but is object"},
        {"seat score in a state's view",
         readFailure<GameSnapshotResponse>(
             json::parse(R"({"data": {"view": {"seats": [{}, {"score": "high"}]}}})")),
         "score: [json.exception.type_error.302] type must be number, but is string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.failure, c.expected) << c.name;
}

TEST(GameRecords, StrictDefaultsDifferFromTheLenientReaders) {
    // Three rules in one piece: a missing face_up is false, 2.0 is accepted as the integer 2, and
    // a null raw value is left out again on writing.
    const auto piece = json::parse(R"({"id": "p1", "seats": [1, 2.0], "value": null})").get<GamePiece>();
    EXPECT_FALSE(piece.face_up);
    EXPECT_EQ(piece.seats, (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(json(piece).contains("value"));
    EXPECT_EQ(json(json::parse(R"({"value": 7})").get<GamePiece>()).at("value"), 7);

    const auto action = json::parse(R"({"id": "take", "constraints": {"zone": "hand"}})").get<GameAction>();
    ASSERT_TRUE(action.constraints);
    // An absent limit stays unset instead of turning into 0, which a caller would take for a real
    // bound. The dump below shows that it isn't written as null either.
    EXPECT_FALSE(action.constraints->min || action.constraints->max);
    EXPECT_EQ(json(*action.constraints).dump(), R"({"zone":"hand"})");
    EXPECT_FALSE(json::parse(R"({"id": "pass"})").get<GameAction>().constraints);

    // Any non-null value holds an optional record, at its defaults when it is no object.
    const auto seat = json::parse(R"({"user": 5})").get<GameSeat>();
    ASSERT_TRUE(seat.user);
    EXPECT_EQ(*seat.user, GameSeatUser{});
    const auto view = json::parse(R"({"countdown": "soon", "host": [1]})").get<GameView>();
    EXPECT_TRUE(view.countdown && view.host);

    const auto move =
        json::parse(R"({"body": {"type": "play", "option": 2}, "label": "Play"})").get<GameMove>();
    EXPECT_EQ(json(move).dump(), R"({"body":{"type":"play"},"label":"Play"})");
}

TEST(GameRecords, StateAndUpdateReadTheirFiguresAndKeepWhatIsAbsent) {
    // 9.7 is cut to 9, as for other integer members, and the missing channel and seat stay unset.
    const auto state = json::parse(R"({"seq": 9.7, "view": {"status": "finished"}})").get<GameTableState>();
    EXPECT_EQ(state.seq, 9);
    EXPECT_EQ(state.view.status, "finished");
    EXPECT_FALSE(state.channel || state.my_seat);
    // Comparing with a default view that differs in status alone proves that the read touched no
    // other member.
    GameView onlyStatus;
    onlyStatus.status = "finished";
    EXPECT_EQ(state.view, onlyStatus);

    GameUpdate update;
    update.events = {GameEvent{std::nullopt, "Your turn", std::nullopt, "turn"}};
    // Reading into a filled record shows what null does to a plain list: the one event stays,
    // while seq, which has a value, is overwritten with 3.
    from_json(json::parse(R"({"events": null, "seq": 3})"), update);
    EXPECT_EQ(update.events.size(), 1u);
    EXPECT_EQ(update.seq, 3);

    const auto reply = json::parse(R"({"seq": 4, "events": []})").get<GameUpdateReply>();
    EXPECT_FALSE(reply.replayed);
    // replayed is a plain member, so it is written as false even though the body it was read from
    // had no such key.
    EXPECT_EQ(json(reply).at("replayed"), false);
}

TEST(GameCatalogueRecords, SoundsAndLayoutKeepRawValuesAndLeaveOutEmptyOnes) {
    const auto sounds =
        json::parse(R"({"cues": {"turn": ["chime-turn", "tap-soft"], "bad": null}})").get<GameSoundTable>();
    EXPECT_EQ(sounds.cues.turn, json::array({"chime-turn", "tap-soft"}));
    EXPECT_TRUE(sounds.cues.bad.is_null());
    // The null "bad" and the four cues that were absent are both left out, so a cue that was sent
    // as null can't be told from a missing one after a round trip.
    EXPECT_EQ(json(sounds).at("cues").dump(), R"({"turn":["chime-turn","tap-soft"]})");
    EXPECT_EQ(json(GameSoundCues{}).dump(), "{}");
    EXPECT_EQ(json(GameLocalSounds{}).dump(), "{}");

    const json layoutBody =
        json::parse(R"({"surface": "felt", "zones": {"hand": {"area": "mine", "board": {"fold": 8}}}})");
    const auto layout = layoutBody.get<GameTableLayout>();
    ASSERT_EQ(layout.zones.size(), 1u);
    const GameZoneLayout& hand = layout.zones.at("hand");
    EXPECT_EQ(hand.area, "mine");
    ASSERT_TRUE(hand.board);
    EXPECT_EQ(hand.board->fold, 8);
    EXPECT_FALSE(hand.arrange || hand.columns || hand.size || hand.board->caption || hand.board->links);
    // Equality with the source body also proves that none of the unset optionals was written,
    // since one extra key would break it.
    EXPECT_EQ(json(layout), layoutBody);

    // A zone entry that is no object reads as a default zone layout.
    EXPECT_EQ(json::parse(R"({"zones": {"deck": 3}})").get<GameTableLayout>().zones.at("deck"),
              GameZoneLayout{});

    // The two raw maps and the nested records are plain members, so they appear as {} even when
    // empty; the optional tones below does not.
    EXPECT_EQ(json(GameDetail{}).at("sounds").dump(),
              R"({"bank":0,"cues":{},"events":{},"local":{},"tokens":{}})");
    EXPECT_EQ(json(GameDetail{}).at("layout").dump(), R"({"surface":"","zones":{}})");
}

} // namespace
