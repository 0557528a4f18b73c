// The Messages tab and a conversation page against the local service, signed in and connected to
// its realtime side, under Xvfb: the rows a screen reader reads, paging back with the selection
// kept, a sent message and its event giving one row in either order, a reply that arrives live and
// is marked read once, the composer's closed states, and typed or unsent text kept as the
// conversation's draft.

#include "a11y/accessible_object.h"
#include "audio/content_player.h"
#include "auth/realtime_sign_in.h"
#include "context/kept_takes.h"
#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "manual_view_timer.h"
#include "platform/audio/audio_device.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "support/fake_http_transport.h"
#include "support/screen_reader.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/worker_gate.h"
#include "ui/conversations/conversation_view.h"
#include "ui/conversations/conversations_view.h"
#include "ui/games/game_start_dialogs.h"
#include "ui/games/game_table_view.h"
#include "upload/uploader.h"
#include "voxlet_service_fixture.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <latch>

namespace sonvela::ui::servicetest {
namespace {

// The base for tests that need the local service, a signed-in account and a live connection at
// once. SetUp adds an uploader, the realtime service and a microphone that the test feeds by hand.
// A test then acts through a page and reads the outcome from its rows, from announcer.spoken, from
// the requests transport has seen, or from the service itself. Waits go through pumpUntil, because
// answers and events reach the pages while the test pumps.
class ConversationsGui : public VoxletServiceTest {
protected:
    // The microphone and the test's settings are put in place before the base SetUp runs, so
    // whatever it starts finds them and not the machine's own.
    void SetUp() override {
        const char* mics[] = {"Built-in"};
        sv_audio_manual_set_devices(SV_AUDIO_CAPTURE, mics, 1);
        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        // Set hands back the configuration that was current. TearDown needs it to restore the old
        // one, and gets this test's object in return to delete.
        previousConfig = wxConfigBase::Set(config);
        VoxletServiceTest::SetUp();
        // An ASSERT that fails inside the base SetUp returns from that function alone, so without
        // this check the lines below would go on to use objects that may not have been made.
        if (HasFatalFailure())
            return;
        upload::Uploader::Config uploads;
        uploads.allowLoopbackHttp = true;
        // A first poll after 50 ms keeps the voice message tests from waiting long on an upload.
        uploads.timing.firstPoll = std::chrono::milliseconds(50);
        uploader = std::make_unique<upload::Uploader>(pool, *api, transport, uploads);
        context.uploader = uploader.get();
        ASSERT_NO_FATAL_FAILURE(signIn());
        realtime::TransportOptions plain;
        plain.allowPlainLoopback = true;
        realtime::CentrifugeClient::Seams seams;
        seams.socket = realtime::makeBeastTransport(plain);
        realtimeSignIn = std::make_unique<auth::RealtimeSignIn>(*authManager);
        realtimeService = std::make_unique<realtime::RealtimeService>(
            pool, *realtimeSignIn, service->realtimeUrl(), "0", std::move(seams));
        context.realtime = realtimeService.get();
        context.refreshCounts = [this] { ++countRefreshes; };
        // When this does not hold, SetUp ends in a fatal failure and the test body does not run.
        ASSERT_TRUE(publicFeedLive(*service, *realtimeService));
    }

    // The frame goes first, with its pages, while the uploader and the realtime service they were
    // given still exist. The uploader is then stopped, but destroyed only after the base TearDown,
    // since context.uploader is a plain pointer to it. The null check is for a SetUp that ended
    // before the uploader was made.
    void TearDown() override {
        setChoiceQuestion(previousQuestion);
        frametest::closeFrame(frame);
        frame = nullptr;
        if (uploader)
            uploader->stop();
        realtimeService.reset();
        VoxletServiceTest::TearDown();
        uploader.reset();
        delete wxConfigBase::Set(previousConfig);
        // A microphone closes on its owner's thread after its take has gone; the next test finds
        // none of this one's.
        test::pumpUntil([] { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE) == nullptr; });
    }

    /// Hands `seconds` of a quiet tone to the open microphone.
    static void speakIntoMicrophone(double seconds) {
        // The microphone opens and starts on its owner's thread, after the recording has started.
        EXPECT_TRUE(test::pumpUntil(
            [] { return sv_audio_manual_running(sv_audio_manual_last_device(SV_AUDIO_CAPTURE)) != 0; }));
        SvAudioDevice* mic = sv_audio_manual_last_device(SV_AUDIO_CAPTURE);
        // The ASSERTs here end this helper and not the test, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(mic, nullptr);
        std::vector<float> block(480, 0.25f);
        // A block holds 480 samples and a second is 100 blocks, so 1.5 seconds pushes 150 blocks,
        // 72,000 samples. The push is not paced: the tone goes in as fast as the loop runs.
        for (int b = 0; b < int(seconds * 100); ++b)
            ASSERT_EQ(sv_audio_manual_push(mic, block.data(), 480), SV_AUDIO_OK);
    }

    // Clearing the list first means that timers holds those of the newest page, which is what the
    // tests search. The wait ends when the status line stops saying that it loads, whether the
    // page came or failed, so a test can also open a conversation that can't be read. The stack
    // keeps the page: after a pop the returned pointer must not be used once the page has been
    // destroyed.
    ConversationView* openPage(std::int64_t id, const wxString& title) {
        timers.clear();
        auto* view = new ConversationView(context.stack, context, id, title, feedtest::manualTimers(timers));
        view->init();
        context.stack->push(view);
        EXPECT_TRUE(
            test::pumpUntil([&] { return utf8(view->statusLine()->GetLabel()) != "Loading messages…"; }));
        return view;
    }

    // The new page replaces the whole stack. The wait needs a row to appear, so this suits a
    // signed-in member with conversations; the signed-out test builds its page by hand.
    ConversationsView* showList() {
        auto* root = new ConversationsView(context.stack, context);
        root->init();
        context.stack->reset(root);
        EXPECT_TRUE(test::pumpUntil([&] { return root->conversations().count() > 0; }));
        return root;
    }

    // Goes to the service with a client of its own and past transport, so these posts are not
    // held, steered or counted in transport.seen.
    void postDev(const std::string& path, const json& body) {
        httplib::Client client("127.0.0.1", service->ports().api);
        auto reply = client.Post(path, body.dump(), "application/json");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 201) << reply->body;
    }

    // Asks the service itself how many read marks it took for a conversation. No reply, or one
    // without a count, gives -1, which stays apart from a true count of 0.
    int readMarks(std::int64_t id) {
        httplib::Client client("127.0.0.1", service->ports().api);
        auto reply = client.Get("/dev/conversations/" + std::to_string(id) + "/read-marks");
        return reply ? json::parse(reply->body)["data"].value("count", -1) : -1;
    }

    // The whole text must match: the answering "Got it: Yes, see you there" does not count as a
    // row with "Yes, see you there".
    static int rowsWithText(const ConversationView& view, const std::string& text) {
        int n = 0;
        for (const auto& m : view.source().messages)
            n += m.content.text == std::optional<std::string>(text);
        return n;
    }

    /// Since the last announcement left in `announcer.spoken`, `texts` were said in this order,
    /// perhaps with others between them.
    bool saidInOrder(const std::vector<std::string>& texts) {
        // The scan starts over at every turn. With the checking sentence, Mina's answer and then
        // "Message sent" in the list, next goes 1, 1, 2 and the wait ends; the same two sentences
        // in the opposite order leave it at 1.
        return test::pumpUntil([&] {
            std::size_t next = 0;
            for (const auto& said : announcer.spoken)
                if (next < texts.size() && said.text == texts[next])
                    ++next;
            return next == texts.size();
        });
    }
    std::string spokenTexts() const {
        std::string all;
        for (const auto& said : announcer.spoken)
            all += "[" + said.text + "] ";
        return all;
    }
    // Looks at everything said since the list was last cleared, so a test that expects the same
    // sentence twice has to clear announcer.spoken in between.
    bool spoke(const std::string& text) const {
        for (const auto& s : announcer.spoken)
            if (s.text == text)
                return true;
        return false;
    }

    test::TempDir dir;
    wxConfigBase* config = nullptr;
    wxConfigBase* previousConfig = nullptr;
    std::unique_ptr<upload::Uploader> uploader;
    // Runs as the fixture is constructed: the question is taken away, and its earlier value is
    // kept for TearDown to put back.
    ChoiceQuestion previousQuestion = setChoiceQuestion(nullptr);
    // Declared before realtimeService, which is built from it, so it is also destroyed after it.
    std::unique_ptr<auth::RealtimeSignIn> realtimeSignIn;
    std::unique_ptr<realtime::RealtimeService> realtimeService;
    // Not owned here: these point to the timers made for the page that openPage opened last.
    // openConversation is not given this list.
    std::vector<feedtest::ManualTimer*> timers;
    int countRefreshes = 0;
};

TEST_F(ConversationsGui, MessagesListsTheSeededConversationsForTheScreenReader) {
    auto* root = showList();
    ASSERT_EQ(root->conversations().count(), 3u);
    // The row is compared by its beginning, as rfind with position 0 matches at the start alone;
    // whatever follows the message is left open. The full string is kept to be looked for in the
    // accessible tree below.
    const std::string mina = root->conversations().rowText(0);
    // A direct conversation without a title is named by the other person, as its page is.
    EXPECT_EQ(mina.rfind("Mina Castellanos (1 unread), Mina Castellanos: Are you coming to the book club", 0),
              0u)
        << mina;
    EXPECT_EQ(root->conversations().rowText(1).rfind("Tabletop Thursdays (2 unread), ", 0), 0u);
    EXPECT_EQ(root->conversationList()->selection(), std::optional<std::size_t>(0));
    EXPECT_EQ(utf8(root->statusLine()->GetLabel()), "3 conversations");
    EXPECT_FALSE(root->invitationList()->window()->IsShown()) << "no invitations wait";
    frame->Raise();
    test::saveScreenPicture("messages.png", test::artifactsDir());

    // The checks that need a readable tree come last, so a display without one still runs those
    // above before the test is skipped.
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << test::whyTreeUnreadable();
    root->conversationList()->focus();
    test::pumpPending();
    const std::string tree = test::readAccessibleTree();
    EXPECT_NE(tree.find("'" + mina + "'"), std::string::npos) << tree;
    EXPECT_NE(tree.find("'Conversations'"), std::string::npos) << tree;
}

// Every message event reloads the first page; a burst of them must not queue a reload each in
// front of what the member sends.
TEST_F(ConversationsGui, ABurstOfLiveEventsGivesTheReloadOnItsWayAndOneMore) {
    auto* root = showList();
    const auto isList = [](const http::HttpRequest& r) {
        return r.method == "GET" && r.url.find("/conversations?") != std::string::npos;
    };
    // Holding the first reload keeps the page reloading while all fifty events arrive; otherwise
    // some of them could find no reload on its way and start one of their own.
    transport.hold(isList);
    root->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return transport.holding() == 1; }));
    // Taken after the first reload was sent, so the difference checked below is the follow-up
    // reload alone.
    const auto before = transport.seen("GET " + service->apiUrl() + "/conversations?");
    for (int i = 0; i < 50; ++i)
        context.realtime->events.emit(realtime::Event{realtime::MessageReadEvent{}});
    test::pumpPending();
    transport.release();
    ASSERT_TRUE(test::pumpUntil([&] { return !root->reloading(); }));
    // Every request already handed to the pool has ended once one job per worker runs at the same time.
    auto together = std::make_shared<std::latch>(2);
    // Both jobs share ownership of the latch and the counter, which therefore stay valid if an
    // ASSERT ends the test before the jobs do.
    auto passed = std::make_shared<std::atomic<int>>(0);
    // A job waits at the latch until the other has arrived too, so one worker can't run both. The
    // loop and the latch have to use the same number, and the pool needs at least that many
    // workers, or the jobs wait for ever.
    for (int worker = 0; worker < 2; ++worker)
        pool.post([together, passed] {
            together->arrive_and_wait();
            ++*passed;
        });
    ASSERT_TRUE(test::pumpUntil([&] { return *passed == 2; }));
    test::pumpPending();
    EXPECT_EQ(transport.seen("GET " + service->apiUrl() + "/conversations?") - before, 1u)
        << "fifty events while one reload was on its way: one more reload after it";
    EXPECT_EQ(root->conversations().count(), 3u);
    EXPECT_EQ(utf8(root->statusLine()->GetLabel()), "3 conversations");
}

TEST_F(ConversationsGui, AReloadTakenBeforeAnArchiveDoesNotBringTheConversationBack) {
    auto* root = showList();
    root->ask = [](wxWindow*, const kit::QuestionOptions&) { return true; };
    // The list is read before the archive and its answer held back, so it arrives with three
    // conversations after one has been archived. The archive's DELETE does not match this filter
    // and passes.
    transport.hold([](const http::HttpRequest& r) {
        return r.method == "GET" && r.url.find("/conversations?") != std::string::npos;
    });
    root->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return transport.holding() == 1; }));
    // The id is copied now, as the row leaves the list when the archive succeeds.
    const auto archived = root->conversations().items[2].id;
    root->archive(archived);
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Conversation archived"); }));
    transport.release();
    ASSERT_TRUE(test::pumpUntil([&] { return !root->reloading(); }));
    test::pumpPending();
    EXPECT_EQ(root->find(archived), nullptr) << "the page read before the archive still listed it";
    EXPECT_EQ(utf8(root->statusLine()->GetLabel()), "2 conversations");
}

TEST_F(ConversationsGui, AnInvitationAppearsLiveAndJoiningOpensTheGroup) {
    auto* root = showList();
    // The name is two blanks on purpose: the row, the spoken line and the page's title must each
    // fall back to "Group chat".
    postDev("/dev/invitations", {{"conversation_id", 555}, {"name", "  "}, {"from", "mina"}});
    ASSERT_TRUE(test::pumpUntil([&] { return root->invitations().count() == 1; }));
    EXPECT_TRUE(root->invitationList()->window()->IsShown());
    EXPECT_EQ(utf8(root->invitations().text(0)), "Group chat, invited by Mina Castellanos");
    root->answerInvitation(555, true);
    ASSERT_TRUE(
        test::pumpUntil([&] { return dynamic_cast<ConversationView*>(context.stack->top()) != nullptr; }));
    EXPECT_TRUE(spoke("Joined Group chat")) << "a blank name is said as its row reads";
    EXPECT_EQ(utf8(context.stack->top()->title()), "Group chat");
    // The invitation may leave the list only after the page has opened, so this is waited for and
    // not checked at once.
    EXPECT_TRUE(test::pumpUntil([&] { return root->invitations().count() == 0; }));
}

TEST_F(ConversationsGui, OlderMessagesComeInAboveWithTheSelectionKept) {
    // The seeded messages are all heard live before the page opens, so its first page is the
    // service's newest 25 alone.
    int heard = 0;
    // The comparison adds 1 for conversation 103 and 0 for others, so events of another
    // conversation do not end the wait below early.
    const auto counting = realtime::on<realtime::MessageNewEvent>(
        context.realtime->events,
        [&](const realtime::MessageNewEvent& e) { heard += e.conversationId == 103; });
    // With 38 posted and the 2 already there the conversation holds 40: the first page shows 25,
    // m13 to m37, and the second brings the other 15.
    for (int i = 0; i < 38; ++i)
        ASSERT_NO_FATAL_FAILURE(
            postDev("/dev/messages",
                    {{"conversation_id", 103}, {"sender", "jonas.b"}, {"text", "m" + std::to_string(i)}}));
    ASSERT_TRUE(test::pumpUntil([&] { return heard == 38; }));
    auto* view = openPage(103, "Jonas");
    ASSERT_EQ(view->source().count(), 25u);
    EXPECT_EQ(utf8(view->statusLine()->GetLabel()), "25 messages, more available");
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(24)) << "the newest is selected";
    EXPECT_EQ(view->source().messages.back().content.text, std::optional<std::string>("m37"));

    view->list()->select(0);
    // The key names the message whatever its row is. 15 rows come in above it, so the same key
    // must be found at row 15 and no longer at 0.
    const std::string onRow = view->list()->selectedKey();
    view->list()->onSelect(0); // as the member's move onto the top row reports it
    view->list()->onSelect(0); // a second move while the page loads asks for nothing more
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == 40; }));
    EXPECT_TRUE(test::pumpUntil([&] { return spoke("15 older messages"); }));
    EXPECT_EQ(view->list()->selectedKey(), onRow);
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(15));
    EXPECT_EQ(utf8(view->statusLine()->GetLabel()), "40 messages");
    EXPECT_EQ(view->source().messages.front().content.text,
              std::optional<std::string>("That fog was thicker than I forecast, sorry!"));
    frame->Raise();
    test::saveScreenPicture("conversation.png", test::artifactsDir());

    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << test::whyTreeUnreadable();
    view->list()->focus();
    test::pumpPending();
    const std::string tree = test::readAccessibleTree();
    EXPECT_NE(tree.find("'Messages'"), std::string::npos) << tree;
    EXPECT_NE(tree.find("Jonas"), std::string::npos) << tree;
}

TEST_F(ConversationsGui, ASentMessageIsOneRowInEitherOrderAndTheReplyIsMarkedReadOnce) {
    // Fires the page's one-second timer, which looks for something new to mark as read; timers
    // with another interval are left alone.
    const auto checkTheMark = [this] {
        for (auto* timer : timers)
            if (timer->last == std::chrono::milliseconds(1000))
                timer->fire();
    };
    // Read before the page opens, since a watched page may send its first mark as soon as it has
    // loaded.
    const int marksBefore = readMarks(101);
    auto* view = openPage(101, "Mina");
    ASSERT_EQ(view->source().count(), 3u);
    EXPECT_TRUE(test::pumpUntil([&] { return utf8(view->title()) == "Mina Castellanos"; }));
    frame->Raise();
    test::pumpUntil([&] { return view->isWatching(); }, std::chrono::seconds(2));
    const bool watching = view->isWatching();
    // The first look is reported, whether the page was watched as it loaded or only since, and has
    // reached the service before the count starts: its answer may still be on the way.
    checkTheMark();
    // A page nobody watches reports nothing, so the expected start depends on whether this display
    // gave the frame the focus.
    const int marksAtStart = marksBefore + (watching ? 1 : 0);
    ASSERT_TRUE(test::pumpUntil([&] { return readMarks(101) == marksAtStart; }));

    // ChangeValue fills the box without a text event. The outer blanks must not be sent: the row
    // is looked up without them.
    view->composer()->ChangeValue("  Yes, see you there  ");
    view->sendText();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Message sent"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return rowsWithText(*view, "Got it: Yes, see you there") == 1; }))
        << "the member writes back live";
    EXPECT_EQ(rowsWithText(*view, "Yes, see you there"), 1);
    EXPECT_TRUE(view->composer()->IsEmpty());

    // The post's own message heard again as an event after its answer: still one row.
    sdk::models::Message sent;
    for (const auto& m : view->source().messages)
        if (m.content.text == std::optional<std::string>("Yes, see you there"))
            sent = m;
    realtime::MessageNewEvent again;
    again.conversationId = 101;
    again.message = std::make_shared<const sdk::models::Message>(sent);
    // The handlers run inside emit, so the rows can be checked at once. The message has the id of
    // a row already listed and must not add another: 3 seeded, the sent one and the answer make 5.
    context.realtime->events.emit(realtime::Event{again});
    EXPECT_EQ(rowsWithText(*view, "Yes, see you there"), 1);
    EXPECT_EQ(view->source().count(), 5u);
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(4)) << "the tail was followed";

    if (!watching)
        GTEST_SKIP() << "the test display gives the frame no focus, so nobody watches the page";
    EXPECT_TRUE(spoke("Mina Castellanos: Got it: Yes, see you there"));
    ASSERT_TRUE(test::pumpUntil([&] { return readMarks(101) == marksAtStart + 1; }));
    // A second look with nothing newer must send no mark. The fixed 300 ms give a wrong one time
    // to reach the service before the count is read.
    checkTheMark();
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(readMarks(101), marksAtStart + 1) << "the mark waits for a newer message";
}

TEST_F(ConversationsGui, AMessageArrivingIsSaidOnceByWhicheverVoiceReadsIt) {
    auto* view = openPage(101, "Mina");
    frame->Raise();
    view->list()->focus();
    test::pumpUntil([&] { return view->isWatching() && wxWindow::FindFocus() == view->list()->window(); },
                    std::chrono::seconds(2));
    if (!view->isWatching())
        GTEST_SKIP() << "the test display gives the frame no focus, so nobody watches the page";
    // Clearing the list first makes the checks below speak of this message alone. The wait for one
    // more row shows that the event was handled before the test asks what was said.
    auto arrive = [&](const std::string& text) {
        const auto before = view->source().count();
        announcer.spoken.clear();
        postDev("/dev/messages", {{"conversation_id", 101}, {"sender", "mina"}, {"text", text}});
        ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == before + 1; }));
        test::pumpPending();
    };

    // The focus on the newest message follows onto the new one, where a running reader reads it.
    announcer.screenReader = true;
    // With the reader on, silence is what is checked: saying the line as well would give it twice,
    // once from the row that takes the focus and once from the program.
    ASSERT_NO_FATAL_FAILURE(arrive("Still there?"));
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(view->source().count() - 1));
    EXPECT_FALSE(spoke("Mina Castellanos: Still there?")) << "the reader reads the row: " << spokenTexts();

    // Without a reader the program says it.
    announcer.screenReader = false;
    ASSERT_NO_FATAL_FAILURE(arrive("Hello?"));
    EXPECT_TRUE(spoke("Mina Castellanos: Hello?")) << spokenTexts();

    // On an older message the focus stays where it is, so the program says it.
    announcer.screenReader = true;
    // Away from the last row, the arriving message must not move the selection. The reader then
    // has no new row to read, and the program has to speak although a reader is running.
    ASSERT_TRUE(view->list()->select(0));
    ASSERT_NO_FATAL_FAILURE(arrive("Are you there?"));
    EXPECT_EQ(view->list()->selection(), std::optional<std::size_t>(0));
    EXPECT_TRUE(spoke("Mina Castellanos: Are you there?")) << spokenTexts();
    announcer.screenReader = false;
}

TEST_F(ConversationsGui, TheComposerClosesWhenTheMemberIsRemoved) {
    auto* view = openPage(102, "Tabletop");
    EXPECT_TRUE(test::pumpUntil([&] { return utf8(context.stack->top()->title()) == "Tabletop Thursdays"; }));
    EXPECT_TRUE(view->composer()->IsShown());
    // Leaves a reply half made, so that closing the composer can be seen to drop it as well.
    view->startReply(view->source().messages.front());
    ASSERT_TRUE(view->replyTarget().has_value());

    // An event for another conversation changes nothing; a wrong-typed id reads as none.
    context.realtime->events.emit(realtime::Event{realtime::ConversationRemovedEvent{101}});
    EXPECT_TRUE(view->composer()->IsShown());
    // The string spells this page's own id. The event is still read, but without a usable id, and
    // so it must not close the page.
    const auto reading = realtime::readEvent("conversation.removed", json{{"conversation_id", "102"}});
    ASSERT_TRUE(reading.event.has_value());
    context.realtime->events.emit(*reading.event);
    EXPECT_TRUE(view->composer()->IsShown());

    context.realtime->events.emit(realtime::Event{realtime::ConversationRemovedEvent{102}});
    EXPECT_FALSE(view->composer()->IsShown());
    EXPECT_FALSE(view->replyTarget().has_value()) << "a closed composer answers nobody";
    EXPECT_EQ(utf8(view->cannotSendLine()->GetLabel()), "You're no longer in this group.");
    EXPECT_TRUE(spoke("You're no longer in this group."));
    EXPECT_EQ(view->source().count(), 3u) << "the messages stay readable";
    // The sentence has been said once already; clearing the list lets the last check prove that
    // the refused reply says it again.
    announcer.spoken.clear();
    view->startReply(view->source().messages.front());
    EXPECT_FALSE(view->replyTarget().has_value());
    EXPECT_TRUE(spoke("You're no longer in this group."));
}

TEST_F(ConversationsGui, TypedTextStaysTheConversationsDraftWhenThePageIsLeft) {
    // Opens the page through openConversation and takes it from the top of the stack; null means
    // that something other than a conversation is on top.
    const auto reopen = [&](std::int64_t id) {
        openConversation(context, id, "Again");
        auto* page = dynamic_cast<ConversationView*>(context.stack->top());
        EXPECT_NE(page, nullptr);
        return page;
    };
    // The list below gives Escape a page to go back to.
    showList();
    auto* view = openPage(101, "Mina");
    view->composer()->SetFocus();
    view->composer()->SetValue("Half a thought"); // as typed: the box tells its listeners
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(view->composer());
    // The event starts at the box and travels up through its parents, so the page's own handling
    // of Escape gets its turn although the key was pressed in the text.
    view->composer()->ProcessWindowEvent(escape);
    ASSERT_NE(context.stack->top(), view) << "Escape still goes back";
    test::pumpPending();

    auto* again = reopen(101);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(utf8(again->composer()->GetValue()), "Half a thought");
    auto* other = reopen(103);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->composer()->IsEmpty()) << "a draft belongs to its own conversation";
    other->composer()->SetValue("For Jonas");
    // Page 101 lies under this one and comes to the top, so reopening 103 builds a new page that
    // can take its text from the draft alone.
    ASSERT_TRUE(context.stack->pop()); // Back
    other = reopen(103);
    EXPECT_EQ(utf8(other->composer()->GetValue()), "For Jonas");
    ASSERT_TRUE(context.stack->pop());

    // Once sent, the text is no draft any more.
    again = reopen(101);
    // The pop before put page 101 back on top, so reopen only focused it. Its box still holds the
    // draft, and this sends it.
    again->sendText();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Message sent"); }));
    ASSERT_TRUE(context.stack->pop());
    again = reopen(101);
    EXPECT_TRUE(again->composer()->IsEmpty());
}

TEST_F(ConversationsGui, AMessageOverTheServicesLimitIsRefusedWithASentenceAndStaysInTheBox) {
    auto* view = openPage(101, "Mina");
    EXPECT_EQ(a11y::accessibleDescription(view->composer()),
              "Enter sends the message. Control R records a voice message; pressed again, sends it.")
        << "the recording key is on no menu, so the box names it";
    const auto rows = view->source().count();
    // A pasted block of words, 192,000 characters long.
    wxString pasted;
    // 32,000 times six characters is 192,000. The last blank becomes an s below, so trimming the
    // text before it is counted can't change the number in the sentence.
    for (int i = 0; i < 32'000; ++i)
        pasted += "words ";
    pasted.Last() = 's';
    view->composer()->SetValue(pasted);
    view->sendText();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return spoke("A message can be up to 5,000 characters. This one has 192,000."); }));
    EXPECT_EQ(view->composer()->GetValue().length(), 192'000u) << "the text is kept to shorten";
    // Nothing may follow, so there is no condition to wait for; a wrong send gets 200 ms to show
    // up as a row.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(view->source().count(), rows) << "nothing was sent";
    EXPECT_FALSE(spoke("Message sent"));
}

TEST_F(ConversationsGui, AFailedMessageComesBackIntoItsBoxAlsoWhenThePageWentAway) {
    showList();
    auto* view = openPage(999, "Nobody"); // a conversation the service does not know
    ASSERT_TRUE(view->composer()->IsShown());
    view->composer()->SetValue("Are you there?");
    view->sendText();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Message not sent: Conversation not found"); }));
    EXPECT_EQ(utf8(view->composer()->GetValue()), "Are you there?") << "back in the open page's box";

    // The page is popped before the test pumps, so the failure finds no box to fill. The text has
    // to go to the conversation's draft instead, the sentence says where it is, and the page
    // opened below reads it back.
    view->sendText();
    ASSERT_TRUE(context.stack->pop()); // gone before the answer
    ASSERT_TRUE(test::pumpUntil([&] {
        return spoke(
            "Message not sent: Conversation not found. It's back in the conversation's message box.");
    }));
    openConversation(context, 999, "Nobody");
    auto* again = dynamic_cast<ConversationView*>(context.stack->top());
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, view);
    EXPECT_EQ(utf8(again->composer()->GetValue()), "Are you there?");
}

TEST_F(ConversationsGui, AMessageWhoseAnswerIsLateIsLookedForBeforeItIsGivenBack) {
    const std::string checking = "The service didn't answer in time; checking whether it went through";
    const auto isPost = [](const http::HttpRequest& r) {
        return r.method == "POST" && r.url.find("/conversations/101/messages") != std::string::npos;
    };
    auto* view = openPage(101, "Mina");
    // Sends are counted by method and address. A post answered by steering counts as well, which
    // the total of 3 further down relies on.
    const std::string posts = "POST " + service->apiUrl() + "/conversations/101/messages";
    // The service took it and only the answer was lost: it was sent, once, and is not offered again.
    transport.loseAnswers(isPost);
    view->composer()->SetValue("Did this one go?");
    view->sendText();
    // The first send is still open, so this press must not post: the count below stays at 1.
    view->sendText(); // pressed again while it is being checked
    // Mina's answering message may be said between the two.
    ASSERT_TRUE(saidInOrder({checking, "Message sent"})) << spokenTexts();
    transport.loseAnswers({});
    EXPECT_EQ(transport.seen(posts), 1u) << "one send";
    EXPECT_EQ(rowsWithText(*view, "Did this one go?"), 1);
    EXPECT_TRUE(view->composer()->IsEmpty()) << "a sent message is never given back";
    EXPECT_FALSE(spoke("Message not sent: The service didn't answer in time and didn't get it"));

    // The service has not taken it by the first look: the look is made once more a moment later.
    std::optional<http::HttpRequest> stalled;
    // Finds the page's three-second timer while it runs. Null means that the first look has not
    // ended yet, so this doubles as the condition to wait for.
    const auto lookAgain = [&]() -> feedtest::ManualTimer* {
        for (auto* timer : timers)
            if (timer->last == std::chrono::seconds(3) && timer->running())
                return timer;
        return nullptr;
    };
    // An empty optional lets a request through to the service; a result takes the place of the
    // answer, and the service does not see the request. The copy in stalled lets the test deliver
    // it later.
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (!isPost(r))
            return std::nullopt;
        stalled = r;
        return Result<http::HttpResponse>(Error{0, "timeout", "The server took too long to answer", {}});
    });
    for (const bool takenLate : {true, false}) {
        SCOPED_TRACE(takenLate ? "taken between the two looks" : "never taken");
        const std::string text = takenLate ? "Held up, but it went?" : "And this one?";
        view->composer()->SetValue(text);
        announcer.spoken.clear();
        view->sendText();
        ASSERT_TRUE(test::pumpUntil([&] { return lookAgain() != nullptr; })) << spokenTexts();
        EXPECT_FALSE(spoke("Message not sent: The service didn't answer in time and didn't get it"))
            << "one look that did not find it is not the last word";
        if (takenLate) {
            // The service, held up, takes the send that waited for it after the first look.
            transport.steer({});
            ASSERT_TRUE(stalled);
            // Steering is off by now, or this would get the timeout as well. The message reaches
            // the service between the two looks, and the second one has to find it.
            ASSERT_TRUE(transport.perform(*stalled).ok());
        }
        // Running the timer out by hand starts the second look now, without a wait of three
        // seconds.
        lookAgain()->expire();
        if (takenLate) {
            // Mina's answering message may be said between the two.
            ASSERT_TRUE(saidInOrder({checking, "Message sent"})) << spokenTexts();
            EXPECT_TRUE(view->composer()->IsEmpty()) << "a sent message is never given back";
            EXPECT_EQ(rowsWithText(*view, text), 1);
            // The first send's, this one's once, and its late taking here.
            EXPECT_EQ(transport.seen(posts), 3u);
            // Steering was taken off to deliver the late message and has to be back for the second
            // pass, where the post must not reach the service.
            transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
                if (!isPost(r))
                    return std::nullopt;
                return Result<http::HttpResponse>(
                    Error{0, "timeout", "The server took too long to answer", {}});
            });
        } else {
            // The service never got it: then, and only then, the text comes back to be sent again.
            ASSERT_TRUE(heardInTurn(
                {checking, "Message not sent: The service didn't answer in time and didn't get it"}));
            EXPECT_EQ(utf8(view->composer()->GetValue()), text);
            EXPECT_EQ(rowsWithText(*view, text), 0);
        }
    }
}

TEST_F(ConversationsGui, AMessageSentBeforeItsPageLoadedIsNotTakenForTheSameWordsSentBefore) {
    // The member wrote these words three hours ago. The page could not list the conversation, so
    // what the service held is read before the send: only a message newer than that is this one.
    const std::string earlier = "Did you finish the lighthouse chapter?";
    const std::string checking = "The service didn't answer in time; checking whether it went through";
    const std::string posts = "POST " + service->apiUrl() + "/conversations/101/messages";
    showList();
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "the service took it" : "the service never had it");
        // Made anew in each pass, so exchange gives false for the first read of the messages and
        // that read fails; the later ones, before the send and while checking, go through.
        std::atomic<bool> pageRead{false};
        transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
            const bool messages = r.url.find("/conversations/101/messages") != std::string::npos;
            if (messages && r.method == "GET" && !pageRead.exchange(true))
                return Result<http::HttpResponse>(Error{0, "network", "offline", {}});
            if (messages && r.method == "POST" && !taken)
                return Result<http::HttpResponse>(
                    Error{0, "timeout", "The server took too long to answer", {}});
            return std::nullopt;
        });
        // For a message the service takes, the post goes through and its answer is lost
        // afterwards. In the other pass this matches nothing, and the steering above answers the
        // post.
        transport.loseAnswers([&](const http::HttpRequest& r) {
            return taken && r.method == "POST" &&
                   r.url.find("/conversations/101/messages") != std::string::npos;
        });
        auto* view = openPage(101, "Mina");
        ASSERT_EQ(view->source().count(), 0u) << "the page lists nothing";
        // The counter runs on over both passes, so each compares with its own start.
        const auto before = transport.seen(posts);
        announcer.spoken.clear();
        view->composer()->SetValue(earlier);
        view->sendText();
        if (taken) {
            ASSERT_TRUE(saidInOrder({checking, "Message sent"})) << spokenTexts();
            EXPECT_TRUE(view->composer()->IsEmpty());
        } else {
            const auto lookAgain = [&]() -> feedtest::ManualTimer* {
                for (auto* timer : timers)
                    if (timer->last == std::chrono::seconds(3) && timer->running())
                        return timer;
                return nullptr;
            };
            // The first look has ended without a match, although the service lists the same words.
            // Taking that older message for this one would have said "Message sent".
            ASSERT_TRUE(test::pumpUntil([&] { return lookAgain() != nullptr; })) << spokenTexts();
            EXPECT_FALSE(spoke("Message sent")) << "the words of three hours ago are not this send";
            lookAgain()->expire();
            ASSERT_TRUE(heardInTurn(
                {checking, "Message not sent: The service didn't answer in time and didn't get it"}));
            EXPECT_EQ(utf8(view->composer()->GetValue()), earlier) << "back to be sent again";
        }
        EXPECT_EQ(transport.seen(posts), before + 1) << "one send";
        // Both filters hold references to taken and pageRead, which end with this pass, so they
        // are removed before it does.
        transport.steer({});
        transport.loseAnswers({});
        // Emptied before the pop, or the text that was given back would stay as the draft and fill
        // the next page's box.
        view->composer()->Clear();
        ASSERT_TRUE(context.stack->pop());
    }
}

TEST_F(ConversationsGui, AMessageWhoseAnswerIsSlowIsSaidOnceToBeStillSendingAndAQuickOneIsNot) {
    const std::string still = "Still sending\xE2\x80\xA6";
    const auto isPost = [](const http::HttpRequest& r) {
        return r.method == "POST" && r.url.find("/conversations/101/messages") != std::string::npos;
    };
    auto* view = openPage(101, "Mina");
    // Collects the five-second timers whether they run or not. Each send adds one, so the first,
    // second and third send are found at 0, 1 and 2.
    const auto waits = [&] {
        std::vector<feedtest::ManualTimer*> out;
        for (auto* timer : timers)
            if (timer->last == std::chrono::seconds(5))
                out.push_back(timer);
        return out;
    };
    const auto saidStill = [&] {
        return std::count_if(announcer.spoken.begin(), announcer.spoken.end(),
                             [&](const auto& said) { return said.text == still; });
    };
    ASSERT_TRUE(waits().empty()) << "no wait before a send";

    // Its answer is held, and the wait runs out before anything shows the message (no live event has
    // been handled yet): it says so, once.
    transport.hold(isPost);
    view->composer()->SetValue("Is anyone reading this?");
    view->sendText();
    ASSERT_EQ(waits().size(), 1u);
    EXPECT_TRUE(waits()[0]->running());
    EXPECT_EQ(saidStill(), 0) << "not before the wait ran out: " << spokenTexts();
    // Nothing has been pumped since the send, so no live event can have listed the message yet. A
    // pump before this line would change what is tested.
    waits()[0]->expire();
    EXPECT_EQ(saidStill(), 1) << spokenTexts();
    ASSERT_TRUE(test::pumpUntil([&] { return transport.holding() == 1; }));
    test::pumpPending();
    transport.release();
    ASSERT_TRUE(saidInOrder({still, "Message sent"})) << spokenTexts();
    EXPECT_EQ(saidStill(), 1) << spokenTexts();

    // An answer that comes first ends the wait unsaid.
    announcer.spoken.clear();
    view->composer()->SetValue("And a quick one");
    view->sendText();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Message sent"); })) << spokenTexts();
    ASSERT_EQ(waits().size(), 2u);
    EXPECT_FALSE(waits()[1]->running()) << "the answer stopped the wait";
    EXPECT_EQ(saidStill(), 0) << spokenTexts();

    // Listed by its live event while its answer is held, the message plainly went: nothing is said.
    announcer.spoken.clear();
    transport.hold(isPost);
    view->composer()->SetValue("Listed before its answer");
    view->sendText();
    // The hold keeps back the answer and not the post itself, so the service has the message and
    // its event can arrive first. Pumping until it is listed sets up the opposite of the first
    // case.
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto& listed = view->source().messages;
        return std::any_of(listed.begin(), listed.end(),
                           [](const auto& m) { return m.content.text == "Listed before its answer"; });
    })) << "the live event lists it";
    ASSERT_EQ(waits().size(), 3u);
    // The same expiry that spoke in the first case must stay silent now that the row is there.
    waits()[2]->expire();
    EXPECT_EQ(saidStill(), 0) << spokenTexts();
    transport.release();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Message sent"); })) << spokenTexts();
    EXPECT_EQ(saidStill(), 0) << spokenTexts();
}

TEST_F(ConversationsGui, OpeningTheConversationOnTopOnlyFocusesIt) {
    // Measured against the stack as found: the second call for 101 adds no page and the call for
    // 103 does, so the growth is 1 and then 2.
    const auto before = context.stack->pages().size();
    openConversation(context, 101, "Mina");
    auto* first = context.stack->top();
    openConversation(context, 101, "Mina");
    EXPECT_EQ(context.stack->top(), first);
    EXPECT_EQ(context.stack->pages().size(), before + 1);
    openConversation(context, 103, "Jonas");
    EXPECT_EQ(context.stack->pages().size(), before + 2);
}

TEST_F(ConversationsGui, OpenDirectFindsTheExistingChatAndNamesItsPerson) {
    // Names the person and not the conversation: openDirect has to find out that the direct chat
    // with her is 101.
    const std::string mina = "7d1f2c4e-0002-4a8e-9b1a-5c6d7e8f9002";
    const auto before = context.stack->pages().size();
    CancelToken token;
    ConversationView::openDirect(context, mina, token);
    ASSERT_TRUE(
        test::pumpUntil([&] { return dynamic_cast<ConversationView*>(context.stack->top()) != nullptr; }));
    auto* view = dynamic_cast<ConversationView*>(context.stack->top());
    EXPECT_EQ(view->conversationId(), 101);
    EXPECT_EQ(utf8(view->title()), "Mina Castellanos");

    // The caller went away before the answer: nothing opens.
    CancelToken gone;
    ConversationView::openDirect(context, mina, gone);
    // Cancelled before the test pumps, so no answer has opened a page yet. The 300 ms that follow
    // are for a page that must not come.
    gone.cancel();
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(context.stack->pages().size(), before + 1);
}

TEST_F(ConversationsGui, AVoiceMessageIsRecordedSentAndPlayed) {
    auto* view = openPage(103, "Jonas");
    const auto before = view->source().count();
    // The same call starts a recording and, the next time, stops and sends it; the button's label
    // tells which of the two comes next.
    view->toggleRecording();
    ASSERT_EQ(utf8(view->recordButton()->GetLabel()), "Stop and send");
    ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(1.5));
    view->toggleRecording();
    EXPECT_TRUE(spoke("Sending voice message"));
    // The longer limit leaves room for the upload that has to finish before the message can be
    // posted.
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Voice message sent"); }, std::chrono::seconds(20)));
    ASSERT_EQ(view->source().count(), before + 1);
    const auto sent = view->source().messages.back();
    EXPECT_EQ(sent.content.type, "audio");
    // The local service lists whole seconds with the fraction dropped, as the player reads a length.
    EXPECT_EQ(
        view->source().rowLabel(view->source().count() - 1).rfind("River Okafor: Audio message (0:01)", 0),
        0u);

    view->toggleAudio(sent);
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            // A clip this short can end between two looks at the player, so Finished counts as
            // having played.
            const int state = view->player().status().state;
            return state == audio::ContentPlayer::Playing || state == audio::ContentPlayer::Finished;
        },
        std::chrono::seconds(10)));
    auto menu = view->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    const auto items = labels(*menu);
    EXPECT_NE(std::find(items.begin(), items.end(), utf8(wxString::FromUTF8("&Save audio…"))), items.end());
}

TEST_F(ConversationsGui, TheSeededTableNamesTheGameButtonAndStartingAGameOpensANewOne) {
    auto* withTable = openPage(101, "Mina");
    // The button may appear later than the messages, for which openPage waited, so it gets a wait
    // of its own.
    ASSERT_TRUE(test::pumpUntil([&] { return withTable->gameButton()->IsShown(); }));
    EXPECT_EQ(utf8(withTable->gameButton()->GetLabel()), "Noughts and Crosses, in play. Open the table");
    click(withTable->gameButton());
    ASSERT_TRUE(
        test::pumpUntil([&] { return dynamic_cast<GameTableView*>(context.stack->top()) != nullptr; }));
    context.stack->pop();
    test::pumpPending();

    // The local service plays noughts and crosses only.
    setChoiceQuestion([](wxWindow*, const wxString&, const wxString&, const std::vector<std::string>& rows,
                         std::size_t) -> std::optional<std::size_t> {
        // Answers for the member: the first row that begins with "Noughts". Without such a row the
        // empty result means that nothing was chosen.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].rfind("Noughts", 0) == 0)
                return i;
        return std::nullopt;
    });
    auto* view = openPage(103, "Jonas");
    ASSERT_TRUE(test::pumpUntil([&] { return withTable->IsShown() == false; }));
    EXPECT_FALSE(view->gameButton()->IsShown()) << "this conversation has no table";
    auto menu = view->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, wxString::FromUTF8("Start a &game…"));
    ASSERT_TRUE(
        test::pumpUntil([&] { return dynamic_cast<GameTableView*>(context.stack->top()) != nullptr; }));
    context.stack->pop();
    // Back on the page that was opened without a table, the button has to appear without a reload
    // by the test.
    ASSERT_TRUE(test::pumpUntil([&] { return view->gameButton()->IsShown(); }));
    EXPECT_EQ(utf8(view->gameButton()->GetLabel()).rfind("Noughts and Crosses, ", 0), 0u)
        << utf8(view->gameButton()->GetLabel());
    EXPECT_FALSE(spoke("River Okafor opened a Noughts and Crosses table."))
        << "one's own table is not announced";
}

TEST_F(ConversationsGui, ListActionsCorrectTheRowsInPlace) {
    auto* root = showList();
    root->markAllRead();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("All marked read"); }));
    for (const auto& item : root->conversations().items)
        EXPECT_EQ(item.unread_count, 0) << item.id;
    // At least one and not exactly one, as live events may ask for the counts as well.
    EXPECT_GE(countRefreshes, 1);

    bool asked = false;
    // Answering no checks that Delete alone changes nothing, and asked shows that the key press
    // did bring the question.
    root->ask = [&](wxWindow*, const kit::QuestionOptions& q) {
        asked = true;
        EXPECT_EQ(utf8(q.title), "Archive conversation?");
        return false;
    };
    root->conversationList()->select(2);
    wxKeyEvent shiftDelete(wxEVT_KEY_DOWN);
    shiftDelete.m_keyCode = WXK_DELETE;
    shiftDelete.m_shiftDown = true;
    // False from onKey hands the key on; true, as for plain Delete below, means that the list has
    // used it.
    EXPECT_FALSE(root->conversationList()->onKey(shiftDelete)) << "Shift+Delete passes on";
    wxKeyEvent del(wxEVT_KEY_DOWN);
    del.m_keyCode = WXK_DELETE;
    EXPECT_TRUE(root->conversationList()->onKey(del));
    EXPECT_TRUE(asked);
    EXPECT_EQ(root->conversations().count(), 3u) << "refused: nothing sent";

    root->ask = [](wxWindow*, const kit::QuestionOptions&) { return true; };
    const auto archived = root->conversations().items[2].id;
    root->archive(archived);
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Conversation archived"); }));
    EXPECT_EQ(root->find(archived), nullptr);
    EXPECT_EQ(utf8(root->statusLine()->GetLabel()), "2 conversations");

    root->conversationList()->select(0);
    auto menu = root->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"&Open\tEnter", "M&ute", "Conversation &info…",
                                                       "&Archive conversation…\tDelete", "",
                                                       "&New conversation…\tCtrl+Shift+N"}))
        << "nothing unread: no mark items";
}

TEST_F(ConversationsGui, ABlockedSendersMessageIsRevealedByEnterThenAnswered) {
    auto* view = openPage(103, "Jonas");
    // A copy of Jonas's first message under an id of its own. With the old id it would count as
    // the message already listed and add no row.
    sdk::models::Message hidden = view->source().messages.front();
    hidden.id = 103999;
    hidden.from_blocked = true;
    realtime::MessageNewEvent event;
    event.conversationId = 103;
    event.message = std::make_shared<const sdk::models::Message>(hidden);
    context.realtime->events.emit(realtime::Event{event});
    // Apart from the id and the blocked mark the copy equals row 0, its time included, yet it has
    // to stand last.
    const std::size_t row = view->source().count() - 1;
    ASSERT_EQ(view->source().messages[row].id, 103999);
    EXPECT_EQ(view->source().rowLabel(row).rfind("Message from someone you blocked", 0), 0u);
    ASSERT_TRUE(view->list()->select(row));

    // Pictures: one's own messages and group events get the blank square, others their avatar,
    // and a blocked sender never a photo.
    ASSERT_NE(context.avatars, nullptr);
    const int blank = blankImageIndex(context.avatars);
    EXPECT_EQ(view->source().images(), context.avatars);
    EXPECT_EQ(view->source().imageIndex(1), blank) << "River's own message";
    EXPECT_NE(view->source().imageIndex(0), blank);
    // Pictures are compared with what the same helpers give, so no fixed index is relied on. Row 0
    // and the blocked row have one sender and differ in that the photo is left out.
    EXPECT_EQ(view->source().imageIndex(0), imageFor(context.avatars, avatarRefOfUser(hidden.sender)));
    EXPECT_EQ(view->source().imageIndex(row),
              imageFor(context.avatars, withoutPhoto(avatarRefOfUser(hidden.sender))));

    auto menu = view->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(*menu).front(), "&Show message\tEnter");
    // Enter does two things in turn: the first press reveals the text, and a second one on the
    // row, now open, starts the reply.
    view->list()->onActivate(row);
    EXPECT_EQ(view->source().rowLabel(row).rfind("Jonas", 0), 0u) << view->source().rowLabel(row);
    EXPECT_FALSE(view->replyTarget().has_value()) << "the first Enter only shows it";
    view->list()->onActivate(row);
    ASSERT_TRUE(view->replyTarget().has_value());
    EXPECT_EQ(view->replyTarget()->id, 103999);
    EXPECT_TRUE(spoke("Replying to Jonas Berg"));
}

TEST_F(ConversationsGui, AnOwnMessageIsDeletedAfterTheQuestion) {
    auto* view = openPage(103, "Jonas");
    view->composer()->ChangeValue("to be deleted");
    view->sendText();
    ASSERT_TRUE(test::pumpUntil([&] { return rowsWithText(*view, "to be deleted") == 1; }));
    std::size_t row = 0;
    // The sent message need not be the last row, as an answer may have come in after it, so it is
    // searched for.
    for (; row < view->source().count(); ++row)
        if (view->source().messages[row].content.text == std::optional<std::string>("to be deleted"))
            break;
    ASSERT_TRUE(view->list()->select(row));
    kit::QuestionOptions question;
    view->ask = [&](wxWindow*, const kit::QuestionOptions& q) {
        question = q;
        return true;
    };
    wxKeyEvent del(wxEVT_KEY_DOWN);
    del.m_keyCode = WXK_DELETE;
    EXPECT_TRUE(view->list()->onKey(del));
    EXPECT_EQ(utf8(question.title), "Delete this message?");
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Message deleted"); }));
    EXPECT_EQ(rowsWithText(*view, "to be deleted"), 0);

    // Someone else's message: Delete passes on and nothing is asked.
    question = {};
    ASSERT_TRUE(view->list()->select(0));
    // Row 0 is Jonas's. The options were reset just before, so an empty title proves that no
    // question was put.
    EXPECT_FALSE(view->list()->onKey(del));
    EXPECT_TRUE(question.title.empty());
}

// Back while every worker is busy: the delete made just before it still reaches the service; only
// its answer, meant for the page that went, is dropped.
TEST_F(ConversationsGui, ADeleteJustBeforeBackWhileEveryWorkerIsBusyIsStillSent) {
    showList();
    auto* view = openPage(103, "Jonas");
    view->composer()->ChangeValue("deleted on the way out");
    view->sendText();
    ASSERT_TRUE(test::pumpUntil([&] { return rowsWithText(*view, "deleted on the way out") == 1; }));
    std::size_t row = 0;
    // Needs no end check, because the wait above has proved that the row exists and nothing is
    // pumped in between.
    while (view->source().messages[row].content.text != std::optional<std::string>("deleted on the way out"))
        ++row;
    const auto id = view->source().messages[row].id;
    ASSERT_TRUE(view->list()->select(row));
    view->ask = [](wxWindow*, const kit::QuestionOptions&) { return true; };

    std::promise<void> free;
    auto released = free.get_future().share();
    // Frees the workers however the test ends, so none is left waiting at tear-down.
    std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> freeOnExit(&free, [](auto* p) {
        // set_value throws when the promise has already been fulfilled. This runs as a deleter,
        // possibly while the test is being left, so the exception must not get out.
        try {
            p->set_value();
        } catch (const std::future_error&) {
        }
    });
    std::atomic<int> busy{0};
    // One blocked job for each worker, so the delete below can be queued but not started until
    // they are freed.
    for (int i = 0; i < kPoolWorkers; ++i)
        pool.post([&busy, released] {
            ++busy;
            released.wait();
        });
    ASSERT_TRUE(test::pumpUntil([&] { return busy == kPoolWorkers; }));
    wxKeyEvent del(wxEVT_KEY_DOWN);
    del.m_keyCode = WXK_DELETE;
    // From here the order matters: delete queued, page popped, page destroyed, workers freed.
    // Freeing them sooner could let the request go out while the page still lives, and the test
    // would prove nothing.
    ASSERT_TRUE(view->list()->onKey(del));
    // Becomes null when the window is destroyed, so the wait can watch for that without touching
    // the page.
    wxWeakRef<wxWindow> alive(view);
    ASSERT_TRUE(context.stack->pop()); // Back, before a worker is free
    ASSERT_TRUE(test::pumpUntil([&] {
        wxTheApp->ProcessIdle(); // a popped page is destroyed at idle time, cancelling its token
        return !alive;
    }));
    freeOnExit.reset();

    const auto deleteUrl = "DELETE " + service->apiUrl() + "/messages/" + std::to_string(id);
    ASSERT_TRUE(test::pumpUntil([&] { return transport.seen(deleteUrl) == 1; }))
        << "the delete was dropped with its page";
    auto* again = openPage(103, "Jonas");
    EXPECT_EQ(rowsWithText(*again, "deleted on the way out"), 0);
    EXPECT_FALSE(spoke("Message deleted")) << "the answer belonged to the page that went";
}

// Back while a voice message uploads: it is still posted, and when the post fails the recording is
// kept and said, and the conversation's next page sends it again.
TEST_F(ConversationsGui, AVoiceMessageFailingAfterItsPageWentIsKeptAndSaid) {
    showList();
    auto* view = openPage(103, "Jonas");
    const auto before = view->source().count();
    // The steering below closes over this gate and runs on a worker. It is opened only after the
    // page is destroyed, and until then the upload stands still.
    test::WorkerGate pageGone;
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.method != "POST")
            return std::nullopt;
        if (r.url.find("/uploads/audio/create") != std::string::npos) {
            pageGone.hold(); // the upload waits on its worker until the page has gone
            return std::nullopt;
        }
        if (r.url.find("/conversations/103/messages") != std::string::npos)
            return Result<http::HttpResponse>(Error{0, "network", "The service didn't answer.", {}});
        return std::nullopt;
    });
    view->toggleRecording();
    ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(1.5));
    view->toggleRecording();
    ASSERT_TRUE(spoke("Sending voice message"));
    // Waits until the upload has really begun; popping sooner would test a send that had not
    // reached its worker.
    ASSERT_TRUE(test::pumpUntil([&] { return pageGone.reached(); }));
    wxWeakRef<wxWindow> alive(view);
    ASSERT_TRUE(context.stack->pop());
    ASSERT_TRUE(test::pumpUntil([&] {
        wxTheApp->ProcessIdle(); // a popped page is destroyed at idle time
        return !alive;
    }));
    pageGone.open();

    const std::string said = "Voice message not sent: You're offline or the server can't be reached. It's "
                             "kept for when you open the conversation again.";
    ASSERT_TRUE(test::pumpUntil([&] { return spoke(said); }, std::chrono::seconds(20)))
        << "the voice message was dropped with its page; last said: "
        << (announcer.spoken.empty() ? std::string() : announcer.spoken.back().text);
    // A kept recording is looked up by its kind, its conversation and the account, so all three
    // have to match for a page to offer it.
    const auto keptTakes = [&] {
        return app::KeptTakes::of(context).at(app::TakeKind::Message, "103", account.userId);
    };
    ASSERT_EQ(keptTakes().size(), 1u);
    // The path is copied, because the entry is gone after the send and the file is then checked to
    // be deleted.
    const auto kept = keptTakes().front().file;
    EXPECT_TRUE(std::filesystem::exists(kept)) << "the recording is kept";

    transport.steer({});
    // The service answers again from here, and the new page must offer the kept recording without
    // any further step.
    auto* again = openPage(103, "Jonas");
    ASSERT_TRUE(again->sendAgainButton()->IsShown());
    again->sendKeptVoice();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Voice message sent"); }, std::chrono::seconds(20)));
    EXPECT_EQ(again->source().count(), before + 1);
    EXPECT_EQ(again->source().messages.back().content.type, "audio");
    EXPECT_FALSE(again->sendAgainButton()->IsShown());
    EXPECT_TRUE(keptTakes().empty());
    EXPECT_FALSE(std::filesystem::exists(kept)) << "a sent recording is deleted";
}

// Two voice messages that fail in one outage are both kept: neither goes without a word, and once the
// service answers again "Send voice message again" sends each of them, one at a time.
TEST_F(ConversationsGui, EveryFailedVoiceMessageIsKeptUntilItIsSent) {
    showList();
    auto* view = openPage(103, "Jonas");
    const auto before = view->source().count();
    const auto isPost = [](const http::HttpRequest& r) {
        return r.method == "POST" && r.url.find("/conversations/103/messages") != std::string::npos;
    };
    // The upload passes and the post alone fails, so each take gets as far as its message before
    // it is kept.
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (isPost(r))
            return Result<http::HttpResponse>(Error{0, "network", "The service didn't answer.", {}});
        return std::nullopt;
    });
    for (int take = 0; take < 2; ++take) {
        announcer.spoken.clear();
        view->toggleRecording();
        ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(1.5));
        view->toggleRecording();
        ASSERT_TRUE(test::pumpUntil(
            [&] {
                // Compared by its beginning, as the rest of the sentence gives the reason for the
                // failure.
                for (const auto& said : announcer.spoken)
                    if (said.text.rfind("Voice message not sent: ", 0) == 0)
                        return true;
                return false;
            },
            std::chrono::seconds(20)))
            << spokenTexts();
    }
    ASSERT_TRUE(view->sendAgainButton()->IsShown());

    transport.steer({});
    // One press sends one take. The list is cleared before each, or the first "Voice message sent"
    // would satisfy the second wait too.
    for (std::size_t sent = 1; sent <= 2; ++sent) {
        announcer.spoken.clear();
        view->sendKeptVoice();
        ASSERT_TRUE(test::pumpUntil([&] { return spoke("Voice message sent"); }, std::chrono::seconds(20)))
            << "kept voice message " << sent << " was lost: " << spokenTexts();
        EXPECT_EQ(view->source().count(), before + sent);
    }
    EXPECT_FALSE(view->sendAgainButton()->IsShown()) << "both went out";
}

// "Send voice message again" while a new one records sends nothing beside it: one send of a page at a
// time, and each take goes once.
TEST_F(ConversationsGui, SendAgainWhileRecordingSendsNothingBesideTheNewTake) {
    showList();
    auto* view = openPage(103, "Jonas");
    const auto before = view->source().count();
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.method == "POST" && r.url.find("/conversations/103/messages") != std::string::npos)
            return Result<http::HttpResponse>(Error{0, "network", "The service didn't answer.", {}});
        return std::nullopt;
    });
    view->toggleRecording();
    ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(1.5));
    view->toggleRecording();
    ASSERT_TRUE(
        test::pumpUntil([&] { return view->sendAgainButton()->IsShown(); }, std::chrono::seconds(20)));
    transport.steer({});

    view->toggleRecording();
    ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(1.5));
    announcer.spoken.clear();
    // A take is already kept and the service answers again, so this press could send it. It must
    // not while the microphone is open; the toggle after it then sends the new take.
    view->sendKeptVoice(); // pressed while the new take records
    view->toggleRecording();
    // Counted without pumping, from a list cleared just before the two presses: 2 would mean that
    // both takes had started.
    const auto sendsStarted =
        std::count_if(announcer.spoken.begin(), announcer.spoken.end(),
                      [](const auto& said) { return said.text == "Sending voice message"; });
    EXPECT_EQ(sendsStarted, 1) << "two sends went out from one page at once: " << spokenTexts();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Voice message sent"); }, std::chrono::seconds(20)));
    // The spoken line and the row need not come at the same moment, so the row is waited for as
    // well.
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == before + 1; }));
    announcer.spoken.clear();
    // With the new take gone, the kept one may go. Its row makes before + 2; a further row would
    // mean that one of them was sent twice.
    view->sendKeptVoice();
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Voice message sent"); }, std::chrono::seconds(20)))
        << spokenTexts();
    ASSERT_TRUE(test::pumpUntil([&] { return view->source().count() == before + 2; }));
    test::pumpPending();
    EXPECT_EQ(view->source().count(), before + 2) << "each take went once";
    EXPECT_FALSE(view->sendAgainButton()->IsShown());
}

// Beside "Send voice message again", the member throws a kept one away, recording and all.
TEST_F(ConversationsGui, AKeptVoiceMessageIsThrownAwayOnlyWhenTheMemberSaysSo) {
    showList();
    auto* view = openPage(103, "Jonas");
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.method == "POST" && r.url.find("/conversations/103/messages") != std::string::npos)
            return Result<http::HttpResponse>(Error{0, "network", "The service didn't answer.", {}});
        return std::nullopt;
    });
    const auto kept = [&] {
        return app::KeptTakes::of(context).at(app::TakeKind::Message, "103", account.userId);
    };
    // take is also the number of recordings expected to be kept, so the second one begins only
    // after the first has failed and been stored.
    for (std::size_t take = 1; take <= 2; ++take) {
        view->toggleRecording();
        ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(1.5));
        view->toggleRecording();
        ASSERT_TRUE(test::pumpUntil([&] { return kept().size() == take; }, std::chrono::seconds(20)));
    }
    ASSERT_TRUE(test::pumpUntil([&] { return view->discardKeptButton()->IsShown(); }));
    // The front entry is the one expected to go first. Its path is copied because the entry
    // disappears with the discard.
    const auto first = kept().front().file;
    ASSERT_TRUE(std::filesystem::exists(first));
    announcer.spoken.clear();
    // Works without a pump: when the call returns, the file is deleted and the sentence said. The
    // number in it counts what is left, here 1 of 2.
    view->discardKeptVoice();
    EXPECT_TRUE(spoke("Kept voice message discarded. 1 more is kept.")) << spokenTexts();
    EXPECT_FALSE(std::filesystem::exists(first));
    ASSERT_EQ(kept().size(), 1u);
    view->discardKeptVoice();
    EXPECT_TRUE(spoke("Kept voice message discarded"));
    EXPECT_TRUE(kept().empty());
    EXPECT_FALSE(view->discardKeptButton()->IsShown());
    EXPECT_FALSE(view->sendAgainButton()->IsShown());
}

TEST_F(ConversationsGui, AVoiceMessageWhoseAnswerIsLateIsLookedForBeforeItIsKeptToSendAgain) {
    const std::string checking = "The service didn't answer in time; checking whether it went through";
    const auto isPost = [](const http::HttpRequest& r) {
        return r.method == "POST" && r.url.find("/conversations/103/messages") != std::string::npos;
    };
    const std::string posts = "POST " + service->apiUrl() + "/conversations/103/messages";
    const auto kept = [&] {
        return app::KeptTakes::of(context).at(app::TakeKind::Message, "103", account.userId);
    };
    auto* view = openPage(103, "Jonas");
    // The ASSERT in here leaves this lambda and not the test, so its calls are wrapped too.
    const auto record = [&] {
        view->toggleRecording();
        ASSERT_NO_FATAL_FAILURE(speakIntoMicrophone(1.5));
        view->toggleRecording();
    };

    // The service took it and only the answer was lost: sent, once, and not kept to go again.
    transport.loseAnswers(isPost);
    ASSERT_NO_FATAL_FAILURE(record());
    ASSERT_TRUE(test::pumpUntil([&] { return spoke("Voice message sent"); }, std::chrono::seconds(20)))
        << spokenTexts();
    transport.loseAnswers({});
    // Looks back over what was said: the check must have been announced before the success, which
    // shows that the lost answer was really noticed.
    EXPECT_TRUE(saidInOrder({checking, "Voice message sent"})) << spokenTexts();
    EXPECT_EQ(transport.seen(posts), 1u);
    EXPECT_TRUE(kept().empty()) << "a voice message that went out is not offered again";
    EXPECT_FALSE(view->sendAgainButton()->IsShown());

    // The service never got it: two looks apart find nothing, and then it is kept to send again.
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (!isPost(r))
            return std::nullopt;
        return Result<http::HttpResponse>(Error{0, "timeout", "The server took too long to answer", {}});
    });
    announcer.spoken.clear();
    ASSERT_NO_FATAL_FAILURE(record());
    // The wait fills this in as it searches. The timer runs once the first look has found nothing,
    // and until it expires the recording must not be reported as unsent.
    feedtest::ManualTimer* lookAgain = nullptr;
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            for (auto* timer : timers)
                if (timer->last == std::chrono::seconds(3) && timer->running())
                    lookAgain = timer;
            return lookAgain != nullptr;
        },
        std::chrono::seconds(20)))
        << spokenTexts();
    EXPECT_FALSE(
        spoke("Voice message not sent: The service didn't answer in time and didn't get it. It's kept: "
              "Send voice message again sends it."));
    // Starts the second look. It finds nothing either, since steering kept the post from the
    // service, and only then is the recording kept for another send.
    lookAgain->expire();
    EXPECT_TRUE(heardInTurn({checking, "Voice message not sent: The service didn't answer in time and didn't "
                                       "get it. It's kept: Send voice message again sends it."}))
        << spokenTexts();
    EXPECT_EQ(kept().size(), 1u);
    transport.steer({});
}

TEST_F(ConversationsGui, SignedOutTheComposerSaysHowToSignIn) {
    // Signed out before the page opens, so this tests the state a page starts in and not a change
    // it hears of while open.
    authManager->signOut();
    ASSERT_TRUE(test::pumpUntil([&] { return authManager->state() == auth::AuthState::SignedOut; }));
    auto* view = openPage(103, "Jonas");
    EXPECT_FALSE(view->composer()->IsShown());
    EXPECT_TRUE(view->cannotSendLine()->IsShown());
    EXPECT_EQ(utf8(view->cannotSendLine()->GetLabel()), "Sign in to send messages.");
    view->toggleRecording();
    EXPECT_TRUE(spoke("Sign in to send messages."));
    // An empty menu passes here as well as one without the game item.
    EXPECT_FALSE(view->makeActionsMenu()->GetMenuItemCount() > 0 &&
                 itemId(*view->makeActionsMenu(), wxString::FromUTF8("Start a &game…")) != -1)
        << "no game is started while nothing can be sent";

    // Built by hand because showList waits for a row, and a signed-out list has none.
    auto* root = new ConversationsView(context.stack, context);
    root->init();
    context.stack->push(root);
    EXPECT_EQ(utf8(root->statusLine()->GetLabel()), "Sign in to see your messages. Use File, Sign in.");
    EXPECT_EQ(root->conversations().count(), 0u);
}

// Two detail reads in flight whose answers come back in the wrong order: the older one is dropped.
TEST(ConversationDetailReads, AnAnswerOlderThanTheNewestReadIsDropped) {
    // Uses a scripted transport and not the fixture, because the test has to decide in which order
    // two answers to the same address come back.
    test::FakeHttpTransport fake;
    std::promise<void> newerShown;
    auto newerShownFuture = newerShown.get_future().share();
    std::atomic<int> detailReads{0};
    std::atomic<bool> olderAnswered{false};
    fake.onRequest([&](const http::HttpRequest& request) -> Result<http::HttpResponse> {
        // Checked first, as the address of the messages holds the conversation's path too and
        // would otherwise count as a detail read.
        if (request.url.find("/messages") != std::string::npos)
            return http::HttpResponse{
                200, {}, R"({"data":{"items":[],"has_more":false},"success":true})", {}};
        if (request.url.find("/conversations/5") == std::string::npos)
            return http::HttpResponse{404, {}, "{}", {}};
        // The number is taken when the request arrives, so the first read keeps the old name
        // however late its answer is.
        const int n = ++detailReads;
        const char* name = n == 1 ? "Old name" : "New name";
        if (n == 1) // answers only once the newer read's answer is on screen
            newerShownFuture.wait_for(std::chrono::seconds(10));
        json body = {{"data", {{"id", 5}, {"type", "group"}, {"name", name}}}, {"success", true}};
        // Set just before returning, while the answer still has to travel to the page; hence the
        // fixed 300 ms once the test has seen it.
        if (n == 1)
            olderAnswered = true;
        return http::HttpResponse{200, {}, body.dump(), {}};
    });
    // The held first read blocks one of the three workers and leaves two for the second read and
    // the messages. Tasks for the main thread go through CallAfter and so run when the test pumps.
    auto pool =
        std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 3);
    api::NoTokenSource tokens;
    api::ApiClient client{*pool, tokens, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    sonvela::test::StandInServices standIns;
    app::AppContext context;
    context.api = &client;
    standIns.fill(context);
    std::vector<feedtest::ManualTimer*> timers;
    wxFrame* frame = frametest::showFrame("detail");
    auto* view = new ConversationView(frame, context, 5, "Group", feedtest::manualTimers(timers));
    view->init(); // read 1, held back
    ASSERT_TRUE(test::pumpUntil([&] { return detailReads == 1; }));
    view->reload(); // read 2, answered at once
    // The result is kept and the held read freed before it is checked; asserting first would leave
    // a worker waiting at the end of a failed test.
    const bool newer = test::pumpUntil([&] { return utf8(view->title()) == "New name"; });
    newerShown.set_value();
    ASSERT_TRUE(newer);
    ASSERT_TRUE(test::pumpUntil([&] { return olderAnswered.load(); }));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(utf8(view->title()), "New name") << "the older answer came last and was dropped";
    EXPECT_EQ(detailReads, 2);
    // The page goes first, then the client and the pool. The last pump runs what is still queued
    // for the main thread while the objects declared above exist.
    frametest::closeFrame(frame);
    client.shutdown();
    pool.reset();
    test::pumpPending();
}

} // namespace
} // namespace sonvela::ui::servicetest
