// The conversation page's rules without a window: merging pages and live messages, read marks,
// titles, why the composer is closed, the message menu and the game button's label.

#include "ui/conversations/message_rules.h"

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using sdk::models::Message;

// The text carries the id, and the default sender "other" never matches the "me" used as the
// member in these tests. Pass "me" to get one of the member's own messages.
Message msg(std::int64_t id, const std::string& senderId = "other") {
    Message m;
    m.id = id;
    m.sender.id = senderId;
    m.sender.username = senderId;
    m.content.type = "text";
    m.content.text = "text " + std::to_string(id);
    return m;
}

// Reduces rows to their ids, so a single comparison checks order, missing rows and duplicates
// together.
std::vector<std::int64_t> ids(const std::vector<Message>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& m : rows)
        out.push_back(m.id);
    return out;
}

TEST(MessageMerge, PagesComeNewestFirstAndRowsRunOldestFirst) {
    std::vector<Message> rows;
    // The result counts the rows the page added, not the rows listed. The older page below holds
    // three messages but gives 2, since 38 is there already.
    EXPECT_EQ(mergeMessagePage(rows, MessagePage::First, {msg(40), msg(39), msg(38)}), 3u);
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{38, 39, 40}));

    // An older page goes in front without what is listed already.
    EXPECT_EQ(mergeMessagePage(rows, MessagePage::Older, {msg(38), msg(37), msg(36)}), 2u);
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{36, 37, 38, 39, 40}));
    // A page made up wholly of listed messages adds nothing and leaves the rows as they were.
    EXPECT_EQ(mergeMessagePage(rows, MessagePage::Older, {msg(40), msg(39)}), 0u);
    EXPECT_EQ(rows.size(), 5u);

    // A reload replaces the rows whole, dropping the older pages.
    mergeMessagePage(rows, MessagePage::Reload, {msg(41), msg(40)});
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{40, 41}));
}

TEST(MessageMerge, OneRowPerIdWhicheverWayAMessageComes) {
    std::vector<Message> rows{msg(1), msg(2)};
    // The post's answer and the live event bring the same message, in either order.
    EXPECT_EQ(appendNewMessages(rows, {msg(3)}).size(), 1u);
    EXPECT_TRUE(appendNewMessages(rows, {msg(3)}).empty());
    // The batch is checked against itself as well as against the rows: 4 comes twice and 2 is
    // listed already, so only 4 and 5 are appended and returned.
    EXPECT_EQ(ids(appendNewMessages(rows, {msg(4), msg(4), msg(2), msg(5)})),
              (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

    // The result tells whether a row was there to remove, so a repeated delete is harmless and
    // answers false.
    EXPECT_TRUE(removeMessage(rows, 3));
    EXPECT_FALSE(removeMessage(rows, 3));
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{1, 2, 4, 5}));
}

TEST(MessageMerge, AReplacingPageKeepsWhatArrivedWhileItWasOnItsWay) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> listedBefore;
        std::vector<std::int64_t> pageNewestFirst;
        std::vector<std::int64_t> arrived;
        std::vector<std::int64_t> rows;
    };
    // `arrived` holds what came in while the page was loading. In the id order case the page 6, 4
    // is turned round to 4, 6 and the arrival 5 goes between them, so arrivals are not simply put
    // at the end. Rows listed before the load and absent from both page and arrivals are dropped.
    const std::vector<Case> cases{
        {"a live message newer than the page stays after it", {}, {3, 2, 1}, {4}, {1, 2, 3, 4}},
        {"one the page holds too is listed once", {4}, {4, 3, 2}, {4}, {2, 3, 4}},
        {"arrivals keep their order", {}, {2, 1}, {5, 6}, {1, 2, 5, 6}},
        {"one the page passed over goes in id order", {}, {6, 4}, {5}, {4, 5, 6}},
        {"rows listed before the load still go", {1, 2}, {9, 8}, {10}, {8, 9, 10}},
        {"an empty page keeps the arrival", {}, {}, {7}, {7}},
    };
    for (const auto& c : cases) {
        std::vector<Message> rows;
        for (auto id : c.listedBefore)
            rows.push_back(msg(id));
        std::vector<Message> page, arrived;
        for (auto id : c.pageNewestFirst)
            page.push_back(msg(id));
        for (auto id : c.arrived)
            arrived.push_back(msg(id));
        mergeMessagePage(rows, MessagePage::Reload, page, arrived);
        EXPECT_EQ(ids(rows), c.rows) << c.what;
        // A first page starts from an empty list, yet must give the same rows as the reload, since
        // earlier rows count for nothing in either.
        rows.clear();
        mergeMessagePage(rows, MessagePage::First, page, arrived);
        EXPECT_EQ(ids(rows), c.rows) << c.what << " (first page)";
    }
}

// `newestFromOthers` skips the member's own messages: 4 is the highest id here but is "me", so 3
// is the answer, and 0 means nobody else has written. `due` then hands out an id once. After 3,
// neither 3 nor the lower 2 is due, while 7 is.
TEST(ReadMarks, FirstLookThenEachNewerMessageFromSomeoneElse) {
    const std::vector<Message> rows{msg(1), msg(2, "me"), msg(3), msg(4, "me")};
    EXPECT_EQ(newestFromOthers(rows, "me"), 3);
    EXPECT_EQ(newestFromOthers({msg(1, "me")}, "me"), 0);
    EXPECT_EQ(newestFromOthers({}, "me"), 0);

    // The time never moves in this test, so the answers depend on the ids alone.
    const ReadMarks::Clock::time_point now{};
    ReadMarks marks;
    EXPECT_EQ(marks.due(0, now), 0); // the first look reports even an empty conversation
    EXPECT_FALSE(marks.due(0, now));
    EXPECT_EQ(marks.due(3, now), 3);
    EXPECT_FALSE(marks.due(3, now));
    EXPECT_FALSE(marks.due(2, now));
    EXPECT_EQ(marks.due(7, now), 7);
}

TEST(ReadMarks, AFailingMarkIsSentAgainAfterAPauseThatDoublesToAMinute) {
    using std::chrono::seconds;
    ReadMarks::Clock::time_point now{};
    ReadMarks marks;
    // Asking is what counts as sending: `due` hands out the mark, and the caller then reports back
    // with `failed` or `succeeded`.
    ASSERT_EQ(marks.due(5, now), 5);
    EXPECT_TRUE(marks.failed(5, now)) << "the first failure is the one worth a warning";

    // The looks come every second; each failure doubles the wait before the next try.
    std::vector<int> triesAt;
    // The first failure is at 0 s, so the first retry comes at 1 s. The waits then run 2, 4, 8, 16
    // and 32 s, giving tries at 3, 7, 15, 31 and 63. The next would be 64 s but is held to 60,
    // hence 123, 183 and 243.
    for (int second = 1; second <= 300; ++second) {
        now += seconds(1);
        if (marks.due(5, now)) {
            triesAt.push_back(second);
            EXPECT_FALSE(marks.failed(5, now)) << "one warning per run of failures";
        }
    }
    EXPECT_EQ(triesAt, (std::vector<int>{1, 3, 7, 15, 31, 63, 123, 183, 243}));
    EXPECT_EQ(marks.nextPause(), seconds(60));

    // A newer message waits for the pause too; a success starts again from one second.
    // The last try, at 243 s, waits until 303 s.
    EXPECT_FALSE(marks.due(9, now + seconds(2)));
    // The loop ended at 300 s, so this is 303 s, the very moment the pause runs out. The mark is
    // due then, not a tick later.
    now += seconds(3);
    ASSERT_EQ(marks.due(9, now), 9);
    // Success ends the run of failures but doesn't make 9 due again. The next failure counts as a
    // first one: it returns true, and the pause is back to one second, still closed at 999 ms and
    // open at 1000.
    marks.succeeded();
    EXPECT_FALSE(marks.due(9, now));
    ASSERT_EQ(marks.due(12, now), 12);
    EXPECT_TRUE(marks.failed(12, now));
    EXPECT_FALSE(marks.due(12, now + std::chrono::milliseconds(999)));
    EXPECT_EQ(marks.due(12, now + seconds(1)), 12);
}

TEST(ReadMarks, AnOlderFailureLeavesANewerMarkAndAStoppedMarkIsNeverDue) {
    const ReadMarks::Clock::time_point now{};
    ReadMarks marks;
    // Two marks are under way at once here, 6 and then 8, so the answer for 6 arrives when it no
    // longer matters.
    ASSERT_EQ(marks.due(6, now), 6);
    ASSERT_EQ(marks.due(8, now), 8);
    EXPECT_FALSE(marks.failed(6, now));
    // 8 has not failed, so the outdated failure of 6 must not cause it to be sent a second time.
    EXPECT_FALSE(marks.due(8, now));
    EXPECT_EQ(marks.last(), 8);
    EXPECT_EQ(marks.nextPause(), ReadMarks::kFirstPause) << "an outdated failure does not slow the next";

    // Once stopped, neither a newer id nor an hour's wait makes a mark due.
    marks.stop();
    EXPECT_TRUE(marks.stopped());
    EXPECT_FALSE(marks.due(20, now + std::chrono::hours(1)));
}

sdk::models::ConversationParticipant person(const std::string& id, std::optional<std::string> full,
                                            const std::string& username) {
    sdk::models::ConversationParticipant p;
    p.user_id = id;
    p.full_name = std::move(full);
    p.username = username;
    return p;
}

TEST(ConversationTitles, GroupsDirectChatsAndOpenDirect) {
    sdk::models::ConversationDetail group;
    group.type = "group";
    struct GroupCase {
        std::optional<std::string> name;
        std::string title;
    };
    // A missing, empty or all-space name counts as no name and gives "Group chat"; a real one is
    // only trimmed.
    for (const auto& c : std::vector<GroupCase>{{std::nullopt, "Group chat"},
                                                {"   ", "Group chat"},
                                                {"", "Group chat"},
                                                {" Walkers ", "Walkers"}}) {
        group.name = c.name;
        EXPECT_EQ(detailTitle(group, "me"), c.title);
    }

    sdk::models::ConversationDetail direct;
    direct.type = "direct";
    // The title comes from the participant who isn't "me". With a full name of only spaces, the
    // username stands in for it.
    direct.participants = {person("me", "River", "river"), person("u2", "  ", "mina")};
    EXPECT_EQ(detailTitle(direct, "me"), "mina");
    direct.participants[1].full_name = " Mina C ";
    EXPECT_EQ(detailTitle(direct, "me"), "Mina C");
    direct.participants = {person("me", "River", "river")};
    EXPECT_EQ(detailTitle(direct, "me"), std::nullopt); // keeps the opener's title

    direct.participants = {person("me", "River", "river"), person("u2", " Mina C ", "mina")};
    // `directTitle` looks for the person by the id it is given, and an id that isn't among the
    // participants gives the plain "Conversation".
    EXPECT_EQ(directTitle(direct, "u2"), "Mina C");
    EXPECT_EQ(directTitle(direct, "nobody"), "Conversation");
}

TEST(Composer, WhyNothingCanBeSentFirstMatch) {
    struct Case {
        bool removed, blocked, signedIn;
        std::string reason;
    };
    const std::string blockedText =
        "You can't reply to this conversation. Messaging has been restricted due to blocking.";
    // Rows where several reasons hold at once fix their order. In the first all three apply and
    // removal wins; in the third blocking wins over being signed out. An empty reason means that
    // sending is open.
    for (const auto& c : std::vector<Case>{
             {true, true, false, "You're no longer in this group."},
             {false, true, true, blockedText},
             {false, true, false, blockedText},
             {false, false, false, "Sign in to send messages."},
             {false, false, true, ""},
         }) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(cannotSendReason(c.removed, c.blocked, c.signedIn), c.reason);
    }
}

TEST(MessageMenu, ItemsByOwnerKindHiddenAndSending) {
    using A = MessageAction;
    Message text = msg(1);
    Message voice = msg(2);
    voice.content.type = "audio";
    Message reply = msg(3);
    reply.replied_to = sdk::models::MessageRepliedTo{};
    // Keeps the ordinary text content from `msg`, so the system text alone has to be enough to
    // leave the menu empty.
    Message system = msg(4);
    system.system.text = "Theo joined";
    struct Case {
        const char* name;
        Message message;
        MessageMenuFacts facts;
        std::vector<A> items;
    };
    // Lists are compared in order, so the order of the menu is checked too. Facts not named keep
    // their defaults, and with `{}` there is no Reply. Own messages offer Delete where others'
    // offer Report, and only own voice messages offer SaveAudio. A hidden message offers Show
    // alone, whatever else is true of it.
    const std::vector<Case> cases{
        {"other's text", text, {.canSend = true}, {A::Reply, A::ViewProfile, A::Copy, A::Links, A::Report}},
        {"own text",
         text,
         {.own = true, .canSend = true},
         {A::Reply, A::ViewProfile, A::Copy, A::Links, A::Delete}},
        {"other's text, cannot send", text, {}, {A::ViewProfile, A::Copy, A::Links, A::Report}},
        {"other's voice", voice, {.canSend = true}, {A::Play, A::Reply, A::ViewProfile, A::Report}},
        {"own voice playing",
         voice,
         {.own = true, .canSend = true, .playingThis = true},
         {A::Pause, A::SaveAudio, A::Reply, A::ViewProfile, A::Delete}},
        {"own voice, cannot send", voice, {.own = true}, {A::Play, A::SaveAudio, A::ViewProfile, A::Delete}},
        {"reply",
         reply,
         {.canSend = true},
         {A::Reply, A::JumpToOriginal, A::ViewProfile, A::Copy, A::Links, A::Report}},
        {"hidden", text, {.hidden = true, .canSend = true}, {A::Show}},
        {"hidden voice", voice, {.hidden = true}, {A::Show}},
        {"system", system, {.own = true, .canSend = true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageActions(c.message, c.facts), c.items);
    }
}

TEST(MessageMenu, LabelsThatCarryNames) {
    Message m = msg(1);
    // In a menu label a single & marks the access key, so the one in the name has to be doubled to
    // be shown. The one left single, in "pro&file", is the real access key.
    m.sender.full_name = "Tom & Jerry";
    EXPECT_EQ(viewProfileLabel(m), "View Tom && Jerry's pro&file");
    // A date that can't be read leaves the title without one.
    m.created_at = "garbage";
    EXPECT_EQ(voiceMessageTitle(m), "Voice message");
    m.created_at = "2024-05-01T12:00:00Z";
    // The check stops before the day's last digit because the local day depends on the machine's
    // time zone: noon UTC on 1 May is already 2 May at UTC+14.
    EXPECT_TRUE(voiceMessageTitle(m).starts_with("Voice message 2024-05-0"));
}

TEST(GameButton, LabelFollowsTheTable) {
    games::TableSummary table;
    table.name = "Noughts & Crosses";
    struct Case {
        std::string status;
        bool turn;
        std::optional<std::string> label;
    };
    // The turn matters only while the table is active: the lobby and finished rows pass true and
    // still don't say "your turn". A cancelled table has no label at all, the same as having no
    // table, checked last.
    for (const auto& c : std::vector<Case>{
             {"lobby", true, "Noughts && Crosses, not started yet. Open the table"},
             {"finished", true, "Noughts && Crosses, over. Open the table"},
             {"active", true, "Noughts && Crosses, your turn. Open the table"},
             {"active", false, "Noughts && Crosses, in play. Open the table"},
             {"cancelled", false, std::nullopt},
         }) {
        SCOPED_TRACE(c.status);
        table.status = c.status;
        EXPECT_EQ(gameButtonLabel(table, c.turn), c.label);
    }
    EXPECT_EQ(gameButtonLabel(std::nullopt, false), std::nullopt);
}

} // namespace
} // namespace sonvela::ui
