// The table session over fake requests and a fake realtime side with a manual clock: patience
// for a table not shown yet, updates in sequence order with catch-up, the live and caught-up
// rules, presence, and the member's actions with their one retry and refusals.
#include "game_fakes.h"
#include "games/client_id.h"
#include "games/table_session.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <set>

namespace sonvela::games::testing {

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr const char* kChannel = "game:t1";

json seat(int n, bool you, bool turn) {
    return {{"seat", n}, {"is_you", you}, {"is_turn", turn}};
}

// Members of `extra` replace those of the state whole, without merging: a "view" passed in drops
// the default view's status and seq.
json stateAt(std::int64_t seq, json extra = json::object()) {
    json state = {{"table", {{"public_id", "t1"}, {"game_key", "noughts"}, {"status", "active"}}},
                  {"channel", kChannel},
                  {"seq", seq},
                  {"view", {{"status", "active"}, {"seq", seq}}},
                  {"sounds", {{"cues", {{"turn", "chime"}}}}}};
    state.update(extra);
    return state;
}

// The number is in the text, so a test can tell from the texts alone which steps were told.
json recent(std::initializer_list<int> seqs) {
    json list = json::array();
    for (int s : seqs)
        list.push_back(
            {{"seq", s}, {"type", "move"}, {"text", "move " + std::to_string(s)}, {"cue", "play"}});
    return list;
}

// Without a text the update has no "events" member at all, so it moves the table on and says
// nothing.
json viewUpdate(std::int64_t seq, const std::string& text = "") {
    json update = {{"type", "game.view"}, {"table_id", "t1"}, {"seq", seq}, {"view", {{"status", "active"}}}};
    if (!text.empty())
        update["events"] = json::array({{{"type", "move"}, {"text", text}, {"cue", "play"}}});
    return update;
}

// Holds one session between the fake requests and the fake realtime side, and records what its
// three signals send. Tests drive it by hand: they answer or fail a request by its index, publish
// on the channel, advance the clock and call tick.
class TableSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<TableSession>(requests, live, "t1", clock);
        connections.push_back(
            session->updated.connect([this](const TableSession::Update& u) { updates.push_back(u); }));
        connections.push_back(
            session->refused.connect([this](const std::string& t) { refusals.push_back(t); }));
        connections.push_back(
            session->openFailed.connect([this](const std::string& t) { failures.push_back(t); }));
    }
    /// Opens at `seq` and, unless told otherwise, makes the channel live and caught up.
    void openAt(std::int64_t seq, json extra = json::object(), bool goLive = true) {
        // No patience: the first answer decides whether the table opens.
        session->start(0s);
        requests.answerData(requests.calls.size() - 1, stateAt(seq, std::move(extra)));
        if (!goLive)
            return;
        live.channelState(kChannel, true);
        // The index is taken before the tick, because the tick sends the catch-up read first and
        // the presence after it. Only the answer to a read sent while live makes the session
        // caught up.
        const auto read = requests.calls.size();
        session->tick(true, true); // the catch-up read, then presence
        requests.answerData(read, stateAt(seq));
        // Leaves nothing unanswered, so a test that goes on from here can count its own requests.
        presenceAnswered();
    }
    // Needs at least one request; with none, the subtraction would wrap round to a huge index.
    std::size_t lastIndex() const { return requests.calls.size() - 1; }
    // Requests without a body, such as reads, are ruled out before the action is looked at.
    bool isPresence(std::size_t i) const {
        const auto& body = requests.calls[i].request.body;
        return body && (*body)["action"]["type"] == "table.here";
    }
    /// Answers any outstanding presence request with nothing new.
    void presenceAnswered() {
        // Goes by index and rereads the size on each round, since an answer can make the session
        // send another request and so lengthen the list.
        for (std::size_t i = 0; i < requests.calls.size(); ++i)
            if (!requests.calls[i].answered && isPresence(i))
                requests.answerData(i, json::object());
    }

    test::LogCapture log;
    test::ManualClock clock;
    FakeRequests requests;
    FakeLive live;
    // Declared after the log, clock and fakes, so it is destroyed before them; SetUp hands it the
    // clock and both fakes.
    std::unique_ptr<TableSession> session;
    std::vector<Connection> connections;
    std::vector<TableSession::Update> updates;
    std::vector<std::string> refusals;
    std::vector<std::string> failures;
};

} // namespace

TEST(TableSessionRules, SeqStepAndCatchUpNotices) {
    EXPECT_EQ(seqStep(5, 5), kSeqStale);
    EXPECT_EQ(seqStep(5, 4), kSeqStale);
    EXPECT_EQ(seqStep(5, 6), kSeqNext);
    EXPECT_EQ(seqStep(5, 8), kSeqGap);
    // At the largest number there is no next one. The step must come out as stale without the held
    // number plus one overflowing.
    EXPECT_EQ(seqStep(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()),
              kSeqStale);
    EXPECT_EQ(seqStep(4'000'000'000, 4'000'000'001), kSeqNext);

    const auto texts = [](int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i)
            out.push_back("t" + std::to_string(i));
        return out;
    };
    EXPECT_TRUE(catchUpNotices({}).empty());
    // Up to six texts are told as they are. From seven on they shrink to a count and the last two,
    // and the count covers all of them, those two included.
    EXPECT_EQ(catchUpNotices(texts(6)), texts(6));
    EXPECT_EQ(catchUpNotices(texts(7)),
              (std::vector<std::string>{"You missed 7 announcements. The table is up to date.", "t6", "t7"}));
    EXPECT_EQ(catchUpNotices(texts(9)),
              (std::vector<std::string>{"You missed 9 announcements. The table is up to date.", "t8", "t9"}));
}

TEST(TableSessionRules, ClientIdsAreRandomVersionFourUuids) {
    // The third group must begin with 4, the version, and the fourth with 8, 9, a or b, the
    // variant. Capital letters don't match.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto id = newClientId();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set keeps one of each, so 200 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(TableSessionTest, A404IsAskedAgainUntilTheDeadline) {
    // The 20 s of patience run from here. The 404 at 5 s leads to a second request at 7 s; its 404
    // comes at 21 s, past the deadline, and is final.
    session->start(20s);
    ASSERT_EQ(requests.calls.size(), 1u);
    EXPECT_EQ(requests.calls[0].request.path, "/games/tables/t1");
    EXPECT_EQ(requests.calls[0].request.query,
              (std::vector<std::pair<std::string, std::string>>{{"renderer", "1"}}));
    clock.advance(5s);
    requests.fail(0, 404, "http_404", "Not found.");
    EXPECT_TRUE(log.contains("game: table t1 not open to us yet, asking again"));
    session->refresh(); // a retry is pending: nothing more
    // The new request is due 2 s after the 404 came in, not after the request went out: 1.9 s is
    // too early, and 100 ms more makes it due.
    clock.advance(1900ms);
    session->tick(true, true);
    EXPECT_EQ(requests.calls.size(), 1u);
    clock.advance(100ms);
    session->tick(true, true);
    ASSERT_EQ(requests.calls.size(), 2u);

    clock.advance(14s); // 21 s after the start
    requests.fail(1, 404, "http_404", "Not found.");
    EXPECT_EQ(failures, (std::vector<std::string>{"Not found."}));
    EXPECT_TRUE(log.contains("game: table t1 didn't open (404 http_404)"));
    // Once opening has failed, ticks alone don't try again.
    clock.advance(10s);
    session->tick(true, true);
    EXPECT_EQ(requests.calls.size(), 2u);

    // A later refresh opens again and succeeds.
    session->refresh();
    requests.answerData(2, stateAt(5));
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].full);
    EXPECT_EQ(session->tableState().seq, 5);
    EXPECT_TRUE(live.listening(kChannel));
    EXPECT_TRUE(log.contains("game: table t1 (noughts) at 5, live"));
}

TEST_F(TableSessionTest, A404WithoutPatienceFailsAtOnce) {
    session->start(0s);
    requests.fail(0, 404, "http_404", "Not found.");
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(TableSessionTest, AGapStartsOneCatchUpWithExclusiveBounds) {
    openAt(5);
    // Counted after the session is live and caught up, so any request beyond this comes from the
    // updates below.
    const auto before = requests.calls.size();
    // 6 follows 5 directly, so it is applied without a read.
    live.publish(kChannel, viewUpdate(6, "X took the centre"));
    EXPECT_EQ(session->tableState().seq, 6);
    EXPECT_EQ(requests.calls.size(), before);
    ASSERT_EQ(updates.back().texts, (std::vector<std::string>{"X took the centre"}));

    // 9 after 6 is a gap. The update is applied at once, without waiting for the missing steps,
    // and a read is sent for what came after 6.
    live.publish(kChannel, viewUpdate(9));
    EXPECT_EQ(session->tableState().seq, 9);
    ASSERT_EQ(requests.calls.size(), before + 1);
    EXPECT_EQ(requests.query(before, "since"), "6");

    // Stale and foreign publications change nothing.
    const auto seen = updates.size();
    live.publish(kChannel, viewUpdate(9));
    // Number 10 would be the next step, so it is the table id, and below it the type, that keeps
    // these two out.
    json other = viewUpdate(10);
    other["table_id"] = "t2";
    live.publish(kChannel, other);
    other = viewUpdate(10);
    other["type"] = "game.chat";
    live.publish(kChannel, other);
    EXPECT_EQ(updates.size(), seen);

    // The catch-up brings 7..9 (9 is the update's own, excluded) and nothing newer.
    requests.answerData(before, stateAt(9, {{"recent", recent({6, 7, 8, 9})}}));
    ASSERT_EQ(updates.size(), seen + 1);
    // The bounds leave out 6, which was held before the gap, and 9, which the live update brought.
    EXPECT_EQ(updates.back().texts, (std::vector<std::string>{"move 7", "move 8"}));
    // What the catch-up adds comes as texts only, not as events.
    EXPECT_TRUE(updates.back().events.empty());
}

TEST_F(TableSessionTest, ACatchUpThatIsNewerAdoptsTheStateAndAddsTheNewerTexts) {
    openAt(5);
    live.publish(kChannel, viewUpdate(8));
    const auto index = lastIndex();
    requests.answerData(index,
                        stateAt(10, {{"recent", recent({6, 7, 8, 9, 10})}, {"sounds", json::object()}}));
    // The gap from 5 to 8 lacks 6 and 7. The answer is already at 10, so 9 and 10 are told too; 8
    // is left out, as the live update carried that step.
    EXPECT_EQ(updates.back().texts, (std::vector<std::string>{"move 6", "move 7", "move 9", "move 10"}));
    EXPECT_EQ(session->tableState().seq, 10);
    // An empty sounds document keeps the one held before.
    EXPECT_EQ(session->tableState().sounds["cues"]["turn"], "chime");

    // A catch-up with nothing to say and nothing newer tells nobody.
    live.publish(kChannel, viewUpdate(12));
    const auto seen = updates.size();
    requests.answerData(lastIndex(), stateAt(12, {{"recent", recent({11})}}));
    EXPECT_EQ(updates.back().texts, (std::vector<std::string>{"move 11"}));
    live.publish(kChannel, viewUpdate(14));
    requests.answerData(lastIndex(), stateAt(14));
    // Counted from after the update to 12: one for "move 11" and one for the update to 14. The
    // last catch-up has no texts and no newer number, so it adds none.
    EXPECT_EQ(updates.size(), seen + 2);
}

TEST_F(TableSessionTest, LiveAndCaughtUpStopsReadsAndAStateReportDuringAReadKeepsThemGoing) {
    session->start(0s);
    // The seat belongs to someone else, so the member is an onlooker and the first shown tick
    // sends presence.
    requests.answerData(0, stateAt(5, {{"view", {{"seats", {seat(2, false, false)}}}}}));
    session->tick(true, false); // not live: a read is due only after 3 s
    // Done before afterOpen is taken, so the presence request isn't part of the counts that
    // follow.
    presenceAnswered();
    const auto afterOpen = requests.calls.size();
    clock.advance(3s);
    session->tick(true, false);
    ASSERT_EQ(requests.calls.size(), afterOpen + 1);
    EXPECT_EQ(requests.query(afterOpen, "since"), "5");
    requests.answerData(afterOpen, stateAt(5));

    // Live: the next tick still reads once, to catch up.
    live.channelState(kChannel, true);
    // No time has passed since the last answer: going live makes a read due at once instead of
    // after 3 s.
    session->tick(true, false);
    ASSERT_EQ(requests.calls.size(), afterOpen + 2);
    // A report while that read is out keeps its answer from counting as caught up.
    live.channelState(kChannel, false);
    // Back to live, but updates may have been missed in between, and the read already out can't
    // vouch for them. One more read is needed before the session counts as caught up.
    live.channelState(kChannel, true);
    requests.answerData(afterOpen + 1, stateAt(5));
    session->tick(true, false);
    EXPECT_EQ(requests.calls.size(), afterOpen + 2); // every answer puts the next read 3 s on
    clock.advance(3s);
    session->tick(true, false);
    ASSERT_EQ(requests.calls.size(), afterOpen + 3);
    requests.answerData(afterOpen + 2, stateAt(5));

    // Caught up: ticks stop reading, however long.
    clock.advance(30s);
    session->tick(true, false);
    session->tick(true, false);
    EXPECT_EQ(requests.calls.size(), afterOpen + 3);

    // Leaving live makes ticks read again.
    live.channelState(kChannel, false);
    clock.advance(3s);
    session->tick(true, false);
    EXPECT_EQ(requests.calls.size(), afterOpen + 4);
}

TEST_F(TableSessionTest, AReadBringsMissedTextsEventsAndTheTurnStart) {
    session->start(0s);
    // A null channel means there is nothing to subscribe to, so the table is followed by reads
    // alone.
    requests.answerData(0, stateAt(5, {{"channel", nullptr}, {"view", {{"seats", {seat(1, true, false)}}}}}));
    EXPECT_FALSE(live.listening(kChannel));
    clock.advance(3s);
    session->tick(true, false);
    // The member is seated and not watching, so the tick sent no presence and the last request is
    // the read.
    auto read = lastIndex();
    requests.answerData(read, stateAt(8, {{"channel", nullptr},
                                          {"recent", recent({5, 6, 7, 8})},
                                          {"view", {{"seats", {seat(1, true, true)}}}}}));
    // A reference into `updates`, good only until the next update is added; it is not used beyond
    // this block.
    const auto& u = updates.back();
    EXPECT_FALSE(u.full);
    EXPECT_EQ(u.texts, (std::vector<std::string>{"move 6", "move 7", "move 8"}));
    // Three moves and a fourth event that isn't in "recent": the session adds turn.started itself
    // when the member's own seat goes from not on turn to on turn.
    ASSERT_EQ(u.events.size(), 4u);
    EXPECT_EQ(u.events.back().type, "turn.started");
    EXPECT_EQ(u.events.back().cue, "turn");

    // More than 6 s since the last contact: texts but no events, and no turn start.
    clock.advance(10s);
    json notMine = {{"channel", nullptr}, {"view", {{"seats", {seat(1, true, false)}}}}};
    session->tick(true, false);
    // Takes the turn away again, so that the next read brings a fresh turn start, which must then
    // stay out because of the 10 s gap.
    requests.answerData(lastIndex(), stateAt(9, notMine));
    clock.advance(10s);
    session->tick(true, false);
    requests.answerData(lastIndex(), stateAt(17, {{"channel", nullptr},
                                                  {"recent", recent({10, 11, 12, 13, 14, 15, 16})},
                                                  {"view", {{"seats", {seat(1, true, true)}}}}}));
    // Steps 10 to 16 are seven texts, one too many to tell in full, so they become the count and
    // the last two.
    EXPECT_EQ(updates.back().texts.size(), 3u);
    EXPECT_EQ(updates.back().texts[0], "You missed 7 announcements. The table is up to date.");
    EXPECT_TRUE(updates.back().events.empty());
}

TEST_F(TableSessionTest, PresenceForOnlookersAndWatchingSeatedMembers) {
    session->start(0s);
    requests.answerData(0, stateAt(5, {{"view", {{"seats", {seat(1, false, true)}}}}}));
    session->tick(false, false);
    EXPECT_EQ(requests.calls.size(), 1u); // not shown
    // The channel isn't live and 3 s haven't passed, so no read is due and the one new request is
    // the presence.
    session->tick(true, false);
    ASSERT_EQ(requests.calls.size(), 2u);
    ASSERT_TRUE(isPresence(1));
    // Refers into the recorded request, so it is read before the answer below, which could lead to
    // more requests and move it.
    const auto& body = *requests.calls[1].request.body;
    EXPECT_EQ(requests.calls[1].request.path, "/games/tables/t1/actions");
    EXPECT_EQ(body["based_on_seq"], 5);
    EXPECT_EQ(body["client_id"].get<std::string>().size(), 36u);
    // The answer to a presence is applied like an update: it moves the table to 6 and shows the
    // member seated.
    requests.answerData(1, json{{"seq", 6}, {"view", {{"seats", {seat(1, true, true)}}}}});
    EXPECT_EQ(session->tableState().seq, 6);

    // Now seated: shown but not watched sends nothing, even a minute on.
    live.channelState(kChannel, true);
    session->tick(true, false);
    // Answers the read that going live caused, so the session is caught up and later ticks send no
    // reads to confuse the counts.
    requests.answerData(lastIndex(), stateAt(6, {{"view", {{"seats", {seat(1, true, true)}}}}}));
    const auto settled = requests.calls.size();
    clock.advance(61s);
    session->tick(true, false);
    EXPECT_EQ(requests.calls.size(), settled);
    // Watched and a minute since the last: one presence, but not while an action is out.
    session->submit(json{{"type", "play"}});
    session->tick(true, true);
    // The one new request is the action itself; the presence that is due waits until the action is
    // answered.
    EXPECT_EQ(requests.calls.size(), settled + 1);
    requests.answerData(settled, json{{"seq", 7}, {"view", {{"seats", {seat(1, true, true)}}}}});
    session->tick(true, true);
    ASSERT_EQ(requests.calls.size(), settled + 2);
    EXPECT_TRUE(isPresence(settled + 1));
    // One second short of a minute since the last presence, so none is due.
    clock.advance(59s);
    session->tick(true, true);
    EXPECT_EQ(requests.calls.size(), settled + 2);
}

TEST_F(TableSessionTest, ANetworkFailureIsResentWithTheSameClientIdThenRefused) {
    openAt(5);
    session->submit(json{{"type", "play"}, {"cell", 4}});
    session->submit(json{{"type", "play"}, {"cell", 5}}); // dropped: one in flight
    const auto first = lastIndex();
    EXPECT_TRUE(session->isBusy());
    // A copy, not a reference, because the failure below adds a request to the list.
    const json sent = *requests.calls[first].request.body;
    EXPECT_EQ(sent["action"], json({{"type", "play"}, {"cell", 4}}));
    EXPECT_EQ(sent["based_on_seq"], 5);

    // Status 0 stands for a request that got no answer. It is sent again at once, without a tick.
    requests.fail(first, 0, "network");
    ASSERT_EQ(requests.calls.size(), first + 2);
    // The whole body is the same, client_id and based_on_seq included, so the second sending is
    // still the same move and not a new one.
    EXPECT_EQ((*requests.calls[first + 1].request.body), sent);
    EXPECT_TRUE(refusals.empty());
    EXPECT_TRUE(session->isBusy());

    // One retry is all: the second failure ends the action and tells the refusal.
    requests.fail(first + 1, 0, "network");
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(refusals, (std::vector<std::string>{"Could not reach the table. Try again."}));
    EXPECT_TRUE(log.contains("game: t1 refused play (0 network)"));
    // The table is read again at once.
    ASSERT_EQ(requests.calls.size(), first + 3);
    EXPECT_EQ(requests.calls[first + 2].request.method, "GET");
    EXPECT_EQ(requests.query(first + 2, "since"), "5");
}

TEST_F(TableSessionTest, AServerRefusalTellsItsSentenceAndReads) {
    openAt(5);
    session->submit(json{{"type", "play"}});
    // An answer from the server, even a refusal, is final: there is no second sending, and the
    // server's own sentence is passed on.
    requests.fail(lastIndex(), 409, "http_409", "That square is taken.");
    EXPECT_EQ(refusals, (std::vector<std::string>{"That square is taken."}));
    EXPECT_TRUE(log.contains("game: t1 refused play (409 http_409)"));
    EXPECT_EQ(requests.calls.back().request.method, "GET");

    // A success that skips numbers is applied and caught up.
    requests.answerData(lastIndex(), stateAt(5));
    session->submit(json{{"type", "play"}});
    // 8 after 5 is a gap, handled as on the channel: the state is taken at once and a read asks
    // for what came after 5.
    requests.answerData(lastIndex(), json{{"seq", 8}, {"view", json::object()}});
    EXPECT_EQ(session->tableState().seq, 8);
    EXPECT_EQ(requests.query(lastIndex(), "since"), "5");
}

// The answer to a move and the channel's update of the same step cross on their way in. The move
// that was taken is told once and never refused; a move refused because another device moved
// first is refused once, and that other move is told once, in either order.
namespace {

// One combination of outcome and order. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct Crossing {
    const char* name;
    bool taken;       // the answer applies the move; else the server refuses it as stale
    bool answerFirst; // the answer comes in before the channel's update
};

// Adds the parameter to the fixture, so TEST_P has the session, the fakes and the current Crossing
// at hand.
class MoveAnswerCrossing : public TableSessionTest, public ::testing::WithParamInterface<Crossing> {};

} // namespace

TEST_P(MoveAnswerCrossing, TheMoveIsToldOnceAndRefusedOnlyWhenItWasNotTaken) {
    const Crossing c = GetParam();
    const std::string stale = "The table moved on before your move arrived. Try again.";
    const std::string placed = "River Okafor placed X in the top right.";
    openAt(5);
    // Drops what opening the table reported, so `heard` holds only what the move and the channel
    // bring.
    updates.clear();
    session->submit(json{{"type", "place"}, {"option", 2}});
    const auto action = lastIndex();
    // Called once, before or after the publication. A taken move is answered with the same update
    // the channel carries, so whichever comes second finds the table already at 6 and must add
    // nothing.
    const auto answer = [&] {
        if (c.taken)
            requests.answerData(action, viewUpdate(6, placed));
        else
            requests.fail(action, 409, "STALE", stale);
    };
    if (c.answerFirst)
        answer();
    live.publish(kChannel, viewUpdate(6, placed));
    if (!c.answerFirst)
        answer();
    // The read that follows a refusal finds the table where the channel left it.
    for (std::size_t i = action + 1; i < requests.calls.size(); ++i)
        if (!requests.calls[i].answered)
            requests.answerData(i, stateAt(6, {{"recent", recent({6})}}));

    std::vector<std::string> heard;
    for (const auto& u : updates)
        heard.insert(heard.end(), u.texts.begin(), u.texts.end());
    // The follow-up read offers step 6 again as "move 6". Comparing the whole list catches that
    // text as well as a second telling of the move.
    EXPECT_EQ(heard, std::vector<std::string>{placed});
    EXPECT_EQ(refusals, c.taken ? std::vector<std::string>{} : std::vector<std::string>{stale});
    EXPECT_EQ(session->tableState().seq, 6);
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(requests.unanswered(), 0u);
}

// Both outcomes in both orders, four runs in all.
INSTANTIATE_TEST_SUITE_P(BothOrders, MoveAnswerCrossing,
                         ::testing::Values(Crossing{"TakenAnswerFirst", true, true},
                                           Crossing{"TakenUpdateFirst", true, false},
                                           Crossing{"RefusedAnswerFirst", false, true},
                                           Crossing{"RefusedUpdateFirst", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableSessionTest, TableWideRequests) {
    openAt(5);
    int done = 0;
    session->submit(json{{"type", "play"}});
    // Dropped, not queued, while the action is out: the last request is still the action, and this
    // callback never runs.
    session->end([&] { ++done; });
    const auto action = lastIndex();
    EXPECT_EQ(requests.calls[action].request.path, "/games/tables/t1/actions");
    // The answer frees the session for the next request, even without a view in it.
    requests.answerData(action, json{{"seq", 6}});

    session->end([&] { ++done; });
    EXPECT_EQ(requests.calls.back().request.path, "/games/tables/t1/end");
    EXPECT_EQ(requests.calls.back().request.method, "POST");
    // A single network failure is enough for the refusal here, whereas a move is sent once more
    // first.
    requests.fail(lastIndex(), 0, "network");
    EXPECT_EQ(refusals.back(), "Could not reach the table. Try again.");
    EXPECT_EQ(done, 0);

    session->end([&] { ++done; });
    requests.answerData(lastIndex(), json{{"seq", 7}, {"view", {{"status", "finished"}}}});
    // The callback runs on success only: neither the dropped call nor the failed one has raised
    // the count.
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(session->isOver());

    // Leaving the seat still works once the table is over, and its answer still moves the number
    // on.
    session->leaveSeat();
    EXPECT_EQ(requests.calls.back().request.method, "DELETE");
    EXPECT_EQ(requests.calls.back().request.path, "/games/tables/t1/join");
    requests.answerData(lastIndex(), json{{"seq", 8}, {"view", {{"status", "finished"}}}});
    EXPECT_EQ(session->tableState().seq, 8);

    // Over: ticks neither read nor send presence.
    live.channelState(kChannel, false);
    const auto settled = requests.calls.size();
    clock.advance(120s);
    session->tick(true, true);
    EXPECT_EQ(requests.calls.size(), settled);
}

TEST_F(TableSessionTest, AChangedChannelMovesTheSubscription) {
    openAt(5);
    // The gap from 5 to 8 causes the read whose answer then names another channel.
    live.publish(kChannel, viewUpdate(8));
    requests.answerData(lastIndex(), stateAt(9, {{"channel", "game:t1:b"}}));
    // The old channel is let go exactly once, and the new one is taken up.
    EXPECT_EQ(live.released, (std::vector<std::string>{kChannel}));
    EXPECT_TRUE(live.listening("game:t1:b"));
    EXPECT_FALSE(live.listening(kChannel));
}

TEST_F(TableSessionTest, DestroyedWithAnswersUnderWayHandlesNone) {
    openAt(5);
    session->submit(json{{"type", "play"}});
    // Destroyed with the move unanswered. The fakes live on, so the answer below is still
    // delivered and must not reach the destroyed session.
    session.reset();
    // The destructor gives up the channel too.
    EXPECT_FALSE(live.listening(kChannel));
    const auto seen = updates.size();
    requests.answerData(requests.calls.size() - 1, json{{"seq", 6}});
    EXPECT_EQ(updates.size(), seen);
}

} // namespace sonvela::games::testing
