// People, roles, events, chat, hands and moderation of a joined hangout, and the diagnostics.

#include "sdk/models/room_token.h"
#include "session_fixture.h"
#include "support/log_capture.h"
#include "text/readable_speech.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sonvela::hangout {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::SessionFixture;

// The text comes from the room as a free string, so the cases cover an empty string and plain
// words, which are not JSON, as well as valid JSON of the wrong shape. Only the JSON boolean true
// counts: neither the string "yes" nor the number 1 is converted.
TEST(MetadataHandRaised, OnlyAnObjectWithTrueRaisesAHand) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"{}", false},
        {"[]", false},
        {"plain words", false},
        {R"({"handRaised":true})", true},
        {R"({"handRaised":false})", false},
        {R"({"handRaised":"yes"})", false},
        {R"({"handRaised":1})", false},
    };
    for (const auto& [text, raised] : cases)
        EXPECT_EQ(metadataHandRaised(text), raised) << text;
}

TEST(ListText, JoinsNamesForSpeech) {
    EXPECT_EQ(listText({}), "");
    EXPECT_EQ(listText({"a"}), "a");
    EXPECT_EQ(listText({"a", "b"}), "a and b");
    EXPECT_EQ(listText({"a", "b", "c"}), "a, b and c");
}

// The urls field of a token's server entry can be a single string or an array. Each string in it
// becomes its own server, carrying the credential and username of its entry.
TEST(IceServersOf, OneEntryPerUrl) {
    sdk::models::IssuedToken token;
    // Expected result by entry: the array gives turn:a and turn:b and skips the number 5, the
    // plain string gives stun:c, and null and the empty object give nothing. That makes 2 + 1 + 0
    // + 0 = 3 servers, in the order of the token.
    token.ice_servers = {{"secret", json::array({"turn:a", 5, "turn:b"}), "user"},
                         {std::nullopt, "stun:c", std::nullopt},
                         {std::nullopt, nullptr, std::nullopt},
                         {std::nullopt, json::object(), std::nullopt}};
    const auto servers = iceServersOf(token);
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].url, "turn:a");
    EXPECT_EQ(servers[0].credential, "secret");
    EXPECT_EQ(servers[1].url, "turn:b");
    EXPECT_EQ(servers[1].username, "user");
    EXPECT_EQ(servers[2].url, "stun:c");
    // A username missing from the token becomes an empty string.
    EXPECT_EQ(servers[2].username, "");
}

// A session that has joined the hangout and has applied the service's first answers. The cast is
// olive and bob off the stage, zed on it, amy with a raised hand, and "me" with the role given by
// the test.
struct Joined : SessionFixture {
    Joined(const std::string& myRole = "member") {
        // The answers and the other participants are set up before the join, because joining is
        // what asks for the memberships and the state.
        service.set(
            route("GET", "/memberships"),
            {200, test::envelope({{"memberships", json::array({{{"profile_id", "me"},
                                                                {"role", myRole},
                                                                {"profile", test::profile("me", "Me")},
                                                                {"hangout_id", test::kHangout}}})}})});
        service.set(route("GET", "/state"),
                    {200, test::envelope(
                              {{"participants", json::array({test::participant("olive", "Olive", false),
                                                             test::participant("zed", "zed", true),
                                                             test::participant("amy", "Amy", false, "raised"),
                                                             test::participant("bob", "Bob", false)})}})});
        // The room's metadata, not the service's state, has the last word on a hand.
        for (const char* who : {"olive", "zed", "amy", "bob"})
            peers.push_back(
                space->addParticipant(who, who, std::string(who) == "amy" ? R"({"handRaised":true})" : ""));
        // EXPECT rather than ASSERT, since gtest's fatal assertions return from the function and
        // can't be used in a constructor. A failed join is reported, but the test body still runs.
        EXPECT_TRUE(joinAndConnect());
        // The two answers arrive separately, so the wait needs proof of each: my role comes from
        // the memberships and zed's place on the stage from the state. Each person is checked for
        // existence before being read, as the predicate also runs while the roster is still
        // incomplete.
        EXPECT_TRUE(until([&] {
            return service.answered(route("GET", "/state")) == 1 &&
                   service.answered(route("GET", "/memberships")) == 1 && !session->ownerId().empty() &&
                   session->person("amy") && session->person("amy")->handRaised && session->person("me") &&
                   !session->person("me")->role.empty() && session->person("zed") &&
                   session->person("zed")->onStage; // the state's answer is applied, not just sent
        }));
        // Runs what is still queued, so that a test counting sentences or sounds starts from a
        // quiet session.
        ui.drain();
    }
    std::vector<std::shared_ptr<rtc::LoopbackPeer>> peers;
};

TEST(HangoutSession, ASpoiledStateAnswerIsLoggedAndSaidAndTheRoomGoesOn) {
    const json spoiled[] = {
        json{{"data", {{"participants", {{"olive", true}}}}}, {"success", true}}, // not a list
        json(),                                                                   // no body at all
    };
    // The state is read on joining, so each spoiled body needs a fixture of its own, with the body
    // set before the join.
    for (const auto& body : spoiled) {
        SCOPED_TRACE(body.dump());
        test::SessionFixture f;
        f.service.set(f.route("GET", "/state"), {200, body});
        // The capture starts before the join, or the line logged while the answer is handled could
        // be missed.
        sonvela::test::LogCapture logs;
        ASSERT_TRUE(f.joinAndConnect());
        const std::string said =
            "Couldn't read who is on the stage: The service sent an answer Sonvela can't read";
        ASSERT_TRUE(f.until([&] { return f.said(said); }));
        EXPECT_TRUE(logs.contains(std::string("hangout: the state of ") + test::kHangout +
                                  " couldn't be read (0 parse)"));
        EXPECT_EQ(f.session->state(), HangoutState::Connected) << "the room itself still works";
    }
}

// The expected order follows from the fixture: olive as owner, zed from the stage, amy for her
// hand, then the audience by name, where "Bob" comes before "You" because B is a smaller byte than
// Y.
TEST(HangoutSession, TheRosterPutsTheOwnerThenSpeakersThenHandsThenTheAudience) {
    Joined f;
    std::vector<std::string> order;
    for (const auto& p : f.session->people())
        order.push_back(p.identity);
    // Olive owns the hangout without being on the stage; "You" sorts by its bytes among the audience.
    EXPECT_EQ(order, (std::vector<std::string>{"olive", "zed", "amy", "bob", "me"}));
    EXPECT_FALSE(f.session->onStage());
}

TEST(HangoutSession, PermissionsFollowTheRanks) {
    // Each flag is the answer expected for my role. The two ban columns differ because the target
    // matters too: bob is an ordinary participant and olive is the owner.
    struct Row {
        const char* myRole;
        bool moderator, owner, roles, moderateBob, banBob, banOlive;
    };
    // Role names are compared exactly, so "Mod" gives no rights at all. A mod may moderate bob but
    // neither ban him nor manage roles. An admin may do all three, yet can't ban the owner. The
    // owner column is false in each row because olive owns this hangout.
    const Row rows[] = {
        {"member", false, false, false, false, false, false},
        {"mod", true, false, false, true, false, false},
        {"Mod", false, false, false, false, false, false},
        {"admin", true, false, true, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.myRole);
        // My role is read from the memberships answer at the join, so each row joins afresh.
        Joined f(row.myRole);
        const auto& bob = *f.session->person("bob");
        const auto& olive = *f.session->person("olive");
        const auto& me = *f.session->person("me");
        EXPECT_EQ(f.session->isModerator(), row.moderator);
        EXPECT_EQ(f.session->isOwner(), row.owner);
        EXPECT_EQ(f.session->canManageRoles(), row.roles);
        EXPECT_EQ(f.session->canModerate(bob), row.moderateBob);
        EXPECT_EQ(f.session->canBan(bob), row.banBob);
        EXPECT_EQ(f.session->canBan(olive), row.banOlive);
        // No rank lets me moderate myself, not even admin.
        EXPECT_FALSE(f.session->canModerate(me));
        // The state's answer has no entry for me, so being on the stage here can come from the
        // role alone.
        EXPECT_EQ(f.session->onStage(), std::string(row.myRole) == "admin")
            << "an admin counts as on the stage";
    }
}

TEST(HangoutSession, ArrivalsAndDeparturesAreToldOnceSettled) {
    Joined f;
    // Counted after the join, which may itself have said something; only a sentence added from
    // here on matters.
    const auto spoken = f.announcer.spoken.size();
    auto early = f.space->addParticipant("kim", "Kim");
    f.ui.drain();
    // The roster is updated at once even though the arrival is not announced. Settling holds back
    // the speech, not the data.
    ASSERT_TRUE(f.session->person("kim") && f.session->person("kim")->present);
    EXPECT_EQ(f.announcer.spoken.size(), spoken) << "not settled yet";

    // Five seconds take the session past its settling time, so lou's arrival is told where kim's
    // was not.
    f.clock.advance(5s);
    auto late = f.space->addParticipant("lou", "Lou");
    ASSERT_TRUE(f.until([&] { return f.said("Lou joined the audience."); }));
    EXPECT_EQ(f.stage->sounds, std::vector<std::string>{"join-audience"});
    f.clock.advance(1s);
    // Max comes 1 s after lou, inside the 1.2 s gap between join sounds. The sentence is still
    // said; only the sound is dropped.
    f.space->addParticipant("max", "Max");
    ASSERT_TRUE(f.until([&] { return f.said("Max joined the audience."); }));
    EXPECT_EQ(f.stage->sounds.size(), 1u) << "a second join sound within 1.2 s is dropped";

    // A raised hand from the room; one of the wrong type changes nothing.
    f.space->setMetadata("amy", R"({"handRaised":"no"})");
    f.ui.drain();
    EXPECT_TRUE(f.session->person("amy")->handRaised);
    f.space->setMetadata("bob", R"({"handRaised":true})");
    f.ui.drain();
    EXPECT_TRUE(f.said("Bob raised their hand."));
    // An object without the key lowers the hand, while the wrongly typed value above left it as it
    // was. Missing means "not raised"; unreadable means "no news".
    f.space->setMetadata("amy", "{}");
    f.ui.drain();
    EXPECT_FALSE(f.session->person("amy")->handRaised);

    // Gone and back within 2 s: nothing is said. The loopback room tells on the test's thread, so
    // each callback is queued by the time the call returns.
    late->leave();
    f.ui.drain();
    f.space->addParticipant("lou", "Lou");
    f.ui.drain();
    // Three seconds are more than the 2 s grace, so this tick would announce lou's departure if
    // the comeback had not cancelled it.
    f.clock.advance(3s);
    f.session->tick();
    EXPECT_FALSE(f.said("Lou left the audience."));
    ASSERT_TRUE(f.session->person("lou")->present);

    // The grace ends at exactly 2 s: at 1999 ms a tick says nothing, and 1 ms later it speaks.
    // Kim's departure is told although her arrival, before the session settled, was not.
    early->leave();
    f.ui.drain();
    f.clock.advance(1999ms);
    f.session->tick();
    EXPECT_FALSE(f.said("Kim left the audience."));
    f.clock.advance(1ms);
    f.session->tick();
    EXPECT_TRUE(f.said("Kim left the audience."));
    // Someone who left stays in the roster with present set to false, so person() still finds her.
    EXPECT_FALSE(f.session->person("kim")->present);
}

// A member who leaves and comes back: within the grace neither is said; after it both are, the leave
// first, once each, also when the comeback comes before the tick that would have ended the grace and
// whatever the service tells of her meanwhile (her next token publishes her state).
TEST(HangoutSession, EachDepartureIsSaidOnceAfterItsGraceHoweverSoonTheComeback) {
    // One visit: join, leave, stay away for a while, come back. The away time is measured on the
    // fake clock, and the two "Meanwhile" flags choose what the session hears before the comeback.
    struct Row {
        const char* what;
        std::chrono::milliseconds away;
        bool tickMeanwhile;
        bool stateMeanwhile;
        bool gone; ///< the leave and the comeback are said
    };
    // The 2 s limit belongs to the departed side: 1999 ms is still within the grace, 2000 ms is
    // past it. The rows without a tick show that the comeback itself must check the elapsed time,
    // since no tick has yet had the chance to announce the leave.
    const Row rows[] = {
        {"back within the grace", 1000ms, true, false, false},
        {"back within the grace, her state told meanwhile", 1500ms, true, true, false},
        {"back just before the grace ends", 1999ms, true, false, false},
        {"back as the grace ends, before a tick", 2000ms, false, false, true},
        {"back after the grace, before a tick", 2500ms, false, false, true},
        {"back after the grace, her state told meanwhile, before a tick", 2500ms, false, true, true},
        {"back after the grace and a tick", 2500ms, true, false, true},
        {"back long after, before a tick", 10s, false, false, true},
    };
    // All rows share one session, so each uses its own identity and name. The counts compare whole
    // sentences, and one guest's comings and goings can't be mistaken for another's.
    Joined f;
    // Past the settling time, or the first guest's arrival would go unannounced and the count of 1
    // below would fail.
    f.clock.advance(5s);
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto id = "guest" + std::to_string(++n);
        const auto name = "Guest " + std::to_string(n);
        const auto count = [&](const std::string& text) {
            return std::count_if(f.announcer.spoken.begin(), f.announcer.spoken.end(),
                                 [&](const auto& s) { return s.text == text; });
        };
        const auto joined = name + " joined the audience.";
        const auto left = name + " left the audience.";
        auto visit = f.space->addParticipant(id, name);
        f.ui.drain();
        ASSERT_EQ(count(joined), 1);
        visit->leave();
        f.ui.drain();
        f.clock.advance(row.away);
        // A state event about someone who is away must neither mark her as back nor restart or
        // drop the pending departure. With 2500 ms away, the leave is still due at the comeback.
        if (row.stateMeanwhile)
            f.publish("hangout.state", json{{"hangout_id", test::kHangout},
                                            {"participant", test::participant(id, name, false)}});
        if (row.tickMeanwhile)
            f.session->tick();
        // Taken after the tick, so in the rows without one the comeback itself must add exactly
        // two sentences: the overdue leave, then the new arrival.
        const auto before = f.announcer.spoken.size();
        auto again = f.space->addParticipant(id, name);
        f.ui.drain();
        // For a guest gone 2500 ms this gives one leave and two arrivals, the first visit and the
        // comeback. For one gone 1000 ms the first arrival stays the only sentence.
        EXPECT_EQ(count(left), row.gone ? 1 : 0);
        EXPECT_EQ(count(joined), row.gone ? 2 : 1);
        if (row.gone && !row.tickMeanwhile) {
            ASSERT_EQ(f.announcer.spoken.size(), before + 2);
            EXPECT_EQ(f.announcer.spoken[before].text, left) << "the leave is said before the comeback";
        }
        ASSERT_TRUE(f.session->person(id) && f.session->person(id)->present);
        // Waits out a further grace while she is present. A departure left pending by mistake
        // would be announced by this tick.
        f.clock.advance(3s);
        f.session->tick();
        EXPECT_EQ(count(left), row.gone ? 1 : 0) << "said once";
        EXPECT_TRUE(f.session->person(id)->present);
        // The second departure must be handled like a first one. It adds one leave to the count,
        // so a row that had 1 ends with 2 and a row that had 0 ends with 1.
        again->leave();
        f.ui.drain();
        f.clock.advance(2s);
        f.session->tick();
        EXPECT_EQ(count(left), row.gone ? 2 : 1) << "the last leave is said after its grace";
        EXPECT_FALSE(f.session->person(id)->present);
    }
}

// A hand comes both in the service's event and in the room's metadata, in either order: it is said
// once, by the first, and a second raise after it went down is said again.
TEST(HangoutSession, ARaisedHandIsSaidOnceWhicheverNewsComesFirst) {
    // The service's version of the news: bob's whole participant record, with his hand in the
    // given state and his place still in the audience.
    const auto event = [](Joined& f, const char* hand) {
        f.publish("hangout.state", json{{"hangout_id", test::kHangout},
                                        {"participant", test::participant("bob", "Bob", false, hand)}});
    };
    // The room's version of the same news, as metadata. The drain runs the queued callback, so the
    // session has handled it when this returns.
    const auto metadata = [](Joined& f, bool raised) {
        f.space->setMetadata("bob", raised ? R"({"handRaised":true})" : R"({"handRaised":false})");
        f.ui.drain();
    };
    for (const bool eventFirst : {true, false}) {
        SCOPED_TRACE(eventFirst ? "the event first" : "the metadata first");
        Joined f;
        f.clock.advance(5s);
        const auto times = [&] {
            const auto texts = f.announcer.texts();
            return std::count(texts.begin(), texts.end(), "Bob raised their hand.");
        };
        // The second round shows that lowering the hand makes the next raise news again: the
        // sentence has been said once after round 1 and twice after round 2, not four times for
        // the four reports.
        for (int round = 1; round <= 2; ++round) {
            if (eventFirst) {
                event(f, "raised");
                metadata(f, true);
            } else {
                metadata(f, true);
                event(f, "raised");
            }
            EXPECT_EQ(times(), round);
            EXPECT_TRUE(f.session->person("bob")->handRaised);
            // Both sources have to report the hand as down before the next round, or the session
            // would still hold a raised hand from one of them.
            event(f, "none");
            metadata(f, false);
            EXPECT_FALSE(f.session->person("bob")->handRaised);
        }
    }
}

TEST(HangoutSession, RealtimeEventsOfTheJoinedHangoutOnly) {
    Joined f;
    const auto base = json{{"hangout_id", test::kHangout}};
    // Builds a chat event. The sender's name is padded with spaces to show that it is trimmed, and
    // an empty id leaves the field out altogether.
    auto chat = [](const std::string& hangout, const std::string& id, const std::string& sender,
                   const std::string& text) {
        json message = {{"content", text}, {"sender", {{"id", sender}, {"full_name", "  " + sender + "  "}}}};
        if (!id.empty())
            message["id"] = id;
        return json{{"type", "hangout.chat"}, {"hangout_id", hangout}, {"message", message}};
    };
    std::vector<std::string> received;
    auto conn = f.session->chatReceived.connect(
        [&](const ChatLine& l) { received.push_back(l.senderName + ": " + l.text); });
    // The same id is used in another hangout first. That line is dropped for its hangout and must
    // not use up "m1", so "hi" is accepted next and "hi again" is then dropped as a repeat. Lines
    // without an id can't be matched with each other, so both of bob's are kept.
    f.publish("hangout.chat", chat("hg-other", "m1", "zed", "elsewhere"));
    f.publish("hangout.chat", chat(test::kHangout, "m1", "zed", " hi "));
    f.publish("hangout.chat", chat(test::kHangout, "m1", "zed", "hi again"));
    f.publish("hangout.chat", chat(test::kHangout, "", "bob", "no id"));
    f.publish("hangout.chat", chat(test::kHangout, "", "bob", "no id either"));
    f.publish("hangout.chat", chat(test::kHangout, "m2", "me", "from my phone"));
    EXPECT_EQ(received,
              (std::vector<std::string>{"zed: hi", "bob: no id", "bob: no id either", "me: from my phone"}));
    EXPECT_TRUE(f.session->chatLines().back().mine);
    EXPECT_TRUE(f.said("zed: hi"));
    EXPECT_FALSE(f.said("me: from my phone")) << "my own line is not read out";
    // A very long line is said cut, as a message is, and kept whole in the chat.
    const std::string longLine(5000, 'a');
    f.publish("hangout.chat", chat(test::kHangout, "m4", "zed", longLine));
    EXPECT_EQ(f.session->chatLines().back().text, longLine);
    EXPECT_TRUE(f.said("zed: " + format::readableSpeech(longLine)));

    // A stage move of someone else; my own move publishes.
    f.publish("hangout.state",
              json{{"hangout_id", test::kHangout}, {"participant", test::participant("bob", "Bob", true)}});
    EXPECT_TRUE(f.session->person("bob")->onStage);
    // Moving me to the stage starts publishing without a call from the test, and starts it muted,
    // so nobody is heard before choosing to talk.
    f.publish("hangout.state",
              json{{"hangout_id", test::kHangout}, {"participant", test::participant("me", "Me", true)}});
    EXPECT_TRUE(f.said("You moved to the stage. Your microphone is muted: Control Shift M to talk."));
    // Published, then muted by the next command.
    EXPECT_TRUE(f.space->waitFor([&] {
        // There is no microphone to read until the track is published, so the wait first checks
        // that it exists.
        const auto mic = f.space->microphoneOf("me");
        return mic && mic->muted;
    }));
    EXPECT_TRUE(f.session->publishing());

    // A role event that carries the membership changes the role directly.
    f.publish("hangout.role",
              json{{"hangout_id", test::kHangout}, {"membership", {{"profile_id", "bob"}, {"role", "mod"}}}});
    EXPECT_EQ(f.session->person("bob")->role, "mod");
    // The join has already read the list once, so the check below looks for one request more than
    // now.
    const int lists = f.service.count(f.route("GET", "/memberships"));
    f.publish("hangout.role", json{{"hangout_id", test::kHangout}});
    EXPECT_TRUE(f.space->waitFor([&] {
        return f.service.count(f.route("GET", "/memberships")) == lists + 1;
    })) << "no membership: the list is read again";

    // After leaving, nothing is handled.
    f.session->leave();
    // The lines stay readable after leaving. The late message uses the new id "m3", so it can't be
    // dropped as a repeat; what keeps it out is that the hangout was left.
    const auto lines = f.session->chatLines().size();
    f.publish("hangout.chat", chat(test::kHangout, "m3", "zed", "late"));
    EXPECT_EQ(f.session->chatLines().size(), lines);
}

// A sent message reaches the session twice, in the answer to the POST and as a realtime event. The
// shared id "m9" is what makes them one line.
TEST(HangoutSession, AChatSentAndEchoedIsOneLine) {
    Joined f;
    f.service.set(f.route("POST", "/chat"), {200, test::envelope({{"message",
                                                                   {{"id", "m9"},
                                                                    {"content", " hello "},
                                                                    {"sender", {{"id", "me"}}},
                                                                    {"created_at", "x"},
                                                                    {"hangout_id", test::kHangout}}}})});
    std::optional<bool> sent;
    f.session->sendChat(" hello ", [&](bool ok) { sent = ok; });
    ASSERT_TRUE(f.until([&] { return sent.has_value(); }));
    EXPECT_TRUE(*sent);
    // The text goes to the service as typed, spaces included; trimming is applied to the line
    // shown in the chat.
    EXPECT_EQ(f.service.lastBody(f.route("POST", "/chat")), (json{{"content", " hello "}}));
    f.publish("hangout.chat",
              json{{"hangout_id", test::kHangout},
                   {"message", {{"id", "m9"}, {"content", "hello"}, {"sender", {{"id", "me"}}}}}});
    ASSERT_EQ(f.session->chatLines().size(), 1u);
    // The answer has no name for the sender. "You" follows from the sender's id being mine.
    EXPECT_EQ(f.session->chatLines()[0].senderName, "You");
    EXPECT_EQ(f.session->chatLines()[0].text, "hello");
}

TEST(HangoutSession, HandsAndModerationGoToTheService) {
    Joined f;
    // My own hand is sent without a target. The moderation row below uses the same route and names
    // the person whose hand is lowered.
    f.service.set(f.route("POST", "/hand"), {200, test::envelope({})});
    f.session->setHandRaised(true);
    ASSERT_TRUE(f.until([&] { return f.session->handRaised(); }));
    EXPECT_EQ(f.service.lastBody(f.route("POST", "/hand")), (json{{"state", "raised"}}));
    EXPECT_TRUE(f.said("You raised your hand."));

    // One moderation call with the request it must make and the sentence said when the service
    // refuses. The service's own reason, here "No.", ends the sentence.
    struct Row {
        const char* name;
        std::function<void(HangoutSession&)> act;
        std::string route;
        json body;
        std::string failure;
    };
    // A ban without a length leaves "minutes" out of the body instead of sending null or zero.
    const Row rows[] = {
        {"lower a hand",
         [](HangoutSession& s) { s.lowerHand("amy"); },
         f.route("POST", "/hand"),
         {{"state", "none"}, {"target_profile_id", "amy"}},
         "Couldn't lower their hand: No."},
        {"bring to the stage",
         [](HangoutSession& s) { s.bringToStage("amy"); },
         f.route("POST", "/approve"),
         {{"target_profile_id", "amy"}},
         "Couldn't bring them to the stage: No."},
        {"move to the audience",
         [](HangoutSession& s) { s.moveToAudience("zed"); },
         f.route("POST", "/demote"),
         {{"target_profile_id", "zed"}},
         "Couldn't move them to the audience: No."},
        {"remove",
         [](HangoutSession& s) { s.remove("bob"); },
         f.route("POST", "/kick"),
         {{"target_profile_id", "bob"}},
         "Couldn't remove them: No."},
        {"ban for an hour",
         [](HangoutSession& s) { s.ban("bob", 60); },
         f.route("POST", "/ban"),
         {{"target_profile_id", "bob"}, {"minutes", 60}},
         "Couldn't ban them: No."},
        {"ban",
         [](HangoutSession& s) { s.ban("bob", std::nullopt); },
         f.route("POST", "/ban"),
         {{"target_profile_id", "bob"}},
         "Couldn't ban them: No."},
        {"set a role",
         [](HangoutSession& s) { s.setRole("bob", "mod"); },
         f.route("PUT", "/role"),
         {{"target_profile_id", "bob"}, {"role", "mod"}},
         "Couldn't change their role: No."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each route is switched to a refusal just before its call. For the hand route this
        // replaces the success set above.
        f.service.set(row.route, {403, test::refusal("No.")});
        // Both bans fail with the same sentence. Without clearing, the second wait would be
        // satisfied at once by what the first one said.
        f.announcer.spoken.clear();
        // The hand and ban routes are used more than once in this test, so the check is on one
        // more request, not on a total.
        const int before = f.service.count(row.route);
        row.act(*f.session);
        ASSERT_TRUE(f.until([&] { return f.said(row.failure); }));
        EXPECT_EQ(f.service.count(row.route), before + 1);
        EXPECT_EQ(f.service.lastBody(row.route), row.body);
    }

    // While idle none of them, nor ending the hangout, sends anything.
    f.session->leave();
    const auto seen = f.service.seen().size();
    for (const auto& row : rows)
        row.act(*f.session);
    f.session->end();
    f.session->setHandRaised(true);
    // The condition is never true, so the loop runs for the full 100 ms and gives a request sent
    // by mistake time to reach the service.
    f.ui.runUntil([] { return false; }, 100ms);
    EXPECT_EQ(f.service.seen().size(), seen);
}

TEST(HangoutSession, EditSendsOnlyWhatChanged) {
    Joined f;
    std::optional<bool> done;
    // Title and description equal the current ones, so there is nothing to send. The callback
    // reports success before edit() returns, which is why the result is checked without waiting.
    f.session->edit("Book club", "", CancelToken(), [&](bool ok) { done = ok; });
    EXPECT_EQ(done, std::optional(true));
    EXPECT_EQ(f.service.count(f.route("PATCH")), 0);
    f.service.set(f.route("PATCH"), {200, test::envelope({{"id", test::kHangout},
                                                          {"title", "Book club"},
                                                          {"description", "Chapter 3"},
                                                          {"created_at", "x"},
                                                          {"owner_profile_id", "olive"},
                                                          {"visibility", "public"}})});
    // The result of the first edit must be cleared, or the wait below would end before the service
    // has answered.
    done.reset();
    f.session->edit("Book club", "Chapter 3", CancelToken(), [&](bool ok) { done = ok; });
    ASSERT_TRUE(f.until([&] { return done.has_value(); }));
    // The title is passed again but has not changed, so only the description is in the body.
    EXPECT_EQ(f.service.lastBody(f.route("PATCH")), (json{{"description", "Chapter 3"}}));
    EXPECT_EQ(f.session->description(), "Chapter 3");
}

// Trying to unmute without being on the stage is answered with speech: a hint on how to ask for a
// place while in the audience, and a plain notice once the hangout is left.
TEST(HangoutSession, MutingNeedsTheStage) {
    Joined f;
    f.session->setMicMuted(false);
    EXPECT_EQ(f.announcer.spoken.back().text, "You're in the audience. Raise your hand to ask to speak.");
    f.session->leave();
    f.session->setMicMuted(false);
    EXPECT_EQ(f.announcer.spoken.back().text, "You're not in a hangout");
}

// Uses the bare fixture, which has not joined, so there are no hangout or people entries ahead of
// the audio.
TEST(HangoutSession, DiagnosticsWhileIdleHaveOnlyTheAudio) {
    SessionFixture f;
    const auto entries = f.session->diagnostics();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "audio");
    EXPECT_EQ(entries[0].second, "input system default, output system default, headphones, echo cancellation "
                                 "automatic, spatial off, hangout volume 100%");
}

TEST(HangoutSession, DiagnosticsOfAJoinedHangoutListThePeople) {
    Joined f;
    // Both settings are kept per person and show up in that person's line; the factor 0.5 is
    // written as 50%.
    f.session->setPersonVolume("olive", 0.5f);
    f.session->setCentred("olive", true);
    const auto entries = f.session->diagnostics();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].second, "Book club (hg-1), connected");
    EXPECT_EQ(entries[1].first, "people");
    // Only the first line is compared. The people follow the roster order, so the owner is first,
    // and she is listed under the stage although the state's answer has her off it.
    EXPECT_EQ(entries[1].second.substr(0, entries[1].second.find('\n')),
              "olive Olive: stage, muted, volume 50%, centred");
    EXPECT_NE(entries[1].second.find(" (you): audience, muted\n"), std::string::npos) << entries[1].second;
}

} // namespace
} // namespace sonvela::hangout
