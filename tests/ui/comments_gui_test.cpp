// The comments pane, a report and the transcript page against the local service, under Xvfb: the
// rows a screen reader reads, a comment posted while its own event races the answer, a filed report,
// and a transcript that turns ready in place.

#include "a11y/accessible_object.h"
#include "context/kept_takes.h"
#include "kit/form_dialog.h"
#include "manual_view_timer.h"
#include "platform/audio/audio_device.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "support/screen_reader.h"
#include "support/test_paths.h"
#include "support/worker_gate.h"
#include "ui/comments/comments_view.h"
#include "ui/reports/report_dialog_hook.h"
#include "ui/sending/checked_send.h"
#include "ui/transcripts/transcript_state.h"
#include "ui/transcripts/transcript_view.h"
#include "upload/uploader.h"
#include "voxlet_service_fixture.h"

#include <wx/stattext.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

namespace sonvela::ui::servicetest {
namespace {

// Row text as the list gives it: author, text, age, reaction total, then the tally for the emoji.
// It is compared whole, so the tests also fix its punctuation and order. The age is part of it, so
// the comparison holds only while the seeded comment still counts as 35 minutes old.
const std::string kHeron =
    "Mina Castellanos: The heron at the end! Was that on purpose?, 35 minutes ago, 2 reactions, 2 👍";
// A reply's row names the member it answers before its own author. The text's own full stop stays
// in front of the joining comma, which gives "please., 20 minutes ago", and with 0 reactions no
// emoji tally follows.
const std::string kReply = "Reply to Mina Castellanos. Asha Raman: Lovely. More of these at "
                           "https://example.org/canal please., 20 minutes ago, 0 reactions";

// Adds what the comments tests share to the service fixture: opening the pane on the voxlet kCanal
// and, for tests that record, a real uploader fed by a manual microphone. The uploader exists only
// after recordThroughTheService has run; the other tests work with what the base fixture left in
// the context.
class CommentsGui : public VoxletServiceTest {
protected:
    void TearDown() override {
        if (uploader) {
            context.uploader = nullptr;
            standIns.fill(context);
            uploader.reset();
        }
        VoxletServiceTest::TearDown();
        // A microphone closes on its owner's thread after its take has gone; the next test finds
        // none of this one's.
        test::pumpUntil([] { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE) == nullptr; });
    }

    /// Audio comments from then on are recorded on the manual microphone "Built-in" and go up through
    /// the service's own upload routes and loopback storage.
    void recordThroughTheService() {
        const char* mics[] = {"Built-in"};
        sv_audio_manual_set_devices(SV_AUDIO_CAPTURE, mics, 1);
        upload::Uploader::Config uploads;
        uploads.allowLoopbackHttp = true;
        // A short first poll keeps the recording tests from sitting idle while an upload is being
        // processed.
        uploads.timing.firstPoll = std::chrono::milliseconds(20);
        // Built on the fixture's own pool, API client and transport, so transport.steer also
        // reaches the upload requests; the test that holds back /uploads/audio/create depends on
        // that. The recording tests call this before they open the pane, so the pane is created
        // with the uploader already in the context.
        uploader = std::make_unique<upload::Uploader>(pool, *api, transport, uploads);
        context.uploader = uploader.get();
    }

    /// Feeds the microphone that a recording opened `blocks` blocks of 10 ms of steady sound.
    static void speakIntoTheMicrophone(int blocks) {
        // The microphone opens and starts on its owner's thread, after the recording has started.
        EXPECT_TRUE(test::pumpUntil(
            [] { return sv_audio_manual_running(sv_audio_manual_last_device(SV_AUDIO_CAPTURE)) != 0; }));
        // Read after the wait has seen a running device, so the pointer is not null merely because
        // the owner's thread is still opening it. A failed ASSERT here leaves only this helper,
        // which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        SvAudioDevice* mic = sv_audio_manual_last_device(SV_AUDIO_CAPTURE);
        ASSERT_NE(mic, nullptr) << "recording opened the microphone";
        // 480 samples for 10 ms make 48,000 a second, so 200 blocks push 96,000 samples: a
        // two-second take that needs no two seconds of waiting.
        std::vector<float> block(480, 0.2f);
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ(sv_audio_manual_push(mic, block.data(), 480), SV_AUDIO_OK);
    }

    // Opens the voxlet's page and waits until its comments have loaded. The method returns a
    // value, so it can't use ASSERT; it notes the failure and returns null, and the caller has to
    // stop on null. The wait is for at least two comments, not exactly two, so a pane opened again
    // after a test has posted one passes as well.
    CommentsView* openComments() {
        auto* view = open(kCanal);
        auto* pane = view ? view->comments() : nullptr;
        EXPECT_NE(pane, nullptr);
        if (pane) {
            EXPECT_TRUE(test::pumpUntil([&] { return pane->source().count() >= 2; }));
        }
        return pane;
    }

    std::unique_ptr<upload::Uploader> uploader;
};

TEST_F(CommentsGui, SeededCommentsReadInTimeOrderWithTheirRowTexts) {
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    // Fatal on purpose, because rows 0 and 1 are read next and have to exist.
    ASSERT_EQ(pane->source().count(), 2u);
    EXPECT_EQ(pane->source().rowText(0), kHeron);
    EXPECT_EQ(pane->source().rowText(1), kReply);
    EXPECT_EQ(pane->list()->selection(), std::optional<std::size_t>(1)) << "the newest is selected";
    EXPECT_EQ(utf8(pane->statusLine()->GetLabel()), "2 comments");
    // A picture of the pane for a reviewer; a machine without the tool just has none.
    frame->Raise();
    test::saveScreenPicture("comments-view.png", test::artifactsDir());

    // The checks of rows, selection and status above have run by now, so a machine without a
    // readable accessible tree skips only what a reader would see from outside.
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << test::whyTreeUnreadable();
    pane->list()->focus();
    test::pumpPending();
    const std::string tree = test::readAccessibleTree();
    // The tree puts names in single quotes, so searching with the quotes demands that the row's
    // name is exactly this text and not merely contains it.
    EXPECT_NE(tree.find("'" + kHeron + "'"), std::string::npos) << tree;
    EXPECT_NE(tree.find("'" + kReply + "'"), std::string::npos) << tree;
    EXPECT_NE(tree.find("'Comments'"), std::string::npos) << tree;
    EXPECT_EQ(a11y::accessibleDescription(pane->composer()),
              "Enter posts the comment. Control R records an audio comment; pressed again, posts it.")
        << "the recording key is on no menu, so the box names it";
}

// Two paths can add the new comment: the post's own answer and the reload that its live event
// causes. The test makes both happen for one comment and checks that the list, the page's count
// and the voxletChanged signal each count it once.
TEST_F(CommentsGui, APostedCommentAppearsOnceEvenWhenItsEventComesFirst) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    std::vector<sdk::models::Voxlet> changes;
    auto listening =
        context.voxletChanged.connect([&](const sdk::models::Voxlet& v) { changes.push_back(v); });
    // The spaces at both ends are there to be trimmed: the copies are counted below by the bare
    // text "Heard it too", which an untrimmed comment would not match.
    pane->composer()->ChangeValue("  Heard it too  ");
    pane->sendText();
    // The service's event for the new comment, heard before the post's own answer.
    context.realtime->events.emit(realtime::Event{realtime::CommentNewEvent{kCanal}});
    ASSERT_TRUE(heard("Comment posted"));
    // The condition is never true, so this handles events for the full 300 ms. A second copy that
    // arrived late would be in the list before the rows are counted.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    // Each comparison adds 0 or 1. The text is optional, and a comment without any, such as an
    // audio one, compares unequal and adds nothing.
    int copies = 0;
    for (std::size_t row = 0; row < pane->source().count(); ++row)
        copies += pane->source().at(row).content.text == std::optional<std::string>("Heard it too");
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(pane->source().count(), 3u);
    EXPECT_EQ(pane->list()->selection(), std::optional<std::size_t>(2)) << "the tail was followed";
    EXPECT_TRUE(pane->composer()->IsEmpty());

    // The page's own count follows the comment, and the rows listing the voxlet elsewhere hear it once.
    auto* view = dynamic_cast<VoxletView*>(context.stack->top());
    ASSERT_NE(view, nullptr);
    // The page's number is waited for, since it may follow the list a little later. The seeded 2
    // and the one just posted make 3.
    ASSERT_TRUE(test::pumpUntil([&] { return view->voxlet().comment_count == 3; }));
    const auto pageLines = lines(view);
    EXPECT_NE(std::find(pageLines.begin(), pageLines.end(), "3 comments, 6 reactions"), pageLines.end())
        << utf8(summary(view)->GetValue());
    ASSERT_EQ(changes.size(), 1u) << "opening the page told nobody; the comment did";
    EXPECT_EQ(changes[0].public_id, kCanal);
    EXPECT_EQ(changes[0].comment_count, 3);
}

// Another member's comment arriving while the list has the focus on its newest row takes the
// focus along, where a running screen reader reads it; the program says it only where no reader
// runs, or where the focus stays on an older row.
TEST_F(CommentsGui, AnArrivingCommentIsSaidOnceByWhicheverVoiceReadsIt) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    frame->Raise();
    pane->list()->focus();
    // Where the focus goes is what this test is about, so it needs a window that really gets it. A
    // display that does not grant it within two seconds skips the test instead of failing it.
    if (!test::pumpUntil([&] { return wxWindow::FindFocus() == pane->list()->window(); },
                         std::chrono::seconds(2)))
        GTEST_SKIP() << "the test display gives the frame no focus";
    // A second client talks to the service directly, past the application's own transport, so that
    // the comments come from another member and the pane learns of them only through the event.
    httplib::Client dev("127.0.0.1", service->ports().api);
    const auto session =
        dev.Post("/dev/games/sign-in", json{{"username", "mina"}}.dump(), "application/json");
    ASSERT_TRUE(session && session->status == 200);
    const httplib::Headers asMina{
        {"Authorization", "Bearer " + json::parse(session->body)["data"]["access_token"].get<std::string>()}};
    // Posts as Mina, raises the live event by hand and waits for exactly one more row. Earlier
    // announcements are cleared first, so said() sees only what this arrival caused. The last pump
    // lets an announcement that was queued behind the new row come out. The ASSERTs leave only the
    // lambda, so callers check for a fatal failure themselves.
    const auto arrive = [&](const std::string& text) {
        const auto before = pane->source().count();
        announcer.spoken.clear();
        const auto posted = dev.Post("/voxlets/" + std::string(kCanal) + "/comments", asMina,
                                     json{{"text_content", text}}.dump(), "application/json");
        ASSERT_TRUE(posted && posted->status == 201) << (posted ? posted->body : "no answer");
        context.realtime->events.emit(realtime::Event{realtime::CommentNewEvent{kCanal}});
        ASSERT_TRUE(test::pumpUntil([&] { return pane->source().count() == before + 1; }));
        test::pumpPending();
    };
    const auto said = [&](const std::string& text) {
        return std::any_of(announcer.spoken.begin(), announcer.spoken.end(),
                           [&](const auto& s) { return s.text == text; });
    };

    // First case: a reader runs and the newest row is selected. The selection moves on to the new
    // row, which the reader then reads, so a sentence from the program would say it twice.
    announcer.screenReader = true;
    ASSERT_NO_FATAL_FAILURE(arrive("Same time next week?"));
    EXPECT_EQ(pane->list()->selection(), std::optional<std::size_t>(pane->source().count() - 1));
    EXPECT_FALSE(said("Mina Castellanos commented: Same time next week?")) << "the reader reads the row";

    // Second case: the selection still follows the newest row, but no reader runs to read it out,
    // so the program has to.
    announcer.screenReader = false;
    ASSERT_NO_FATAL_FAILURE(arrive("Bring a flask"));
    EXPECT_TRUE(said("Mina Castellanos commented: Bring a flask"));

    announcer.screenReader = true;
    // Third case: the member has gone back to row 0. The new comment must not pull the selection
    // away, so the reader has nothing new to read and the program speaks although a reader runs.
    ASSERT_TRUE(pane->list()->select(0));
    ASSERT_NO_FATAL_FAILURE(arrive("Or tea"));
    EXPECT_EQ(pane->list()->selection(), std::optional<std::size_t>(0));
    EXPECT_TRUE(said("Mina Castellanos commented: Or tea"))
        << "the focused row stayed, so nobody else reads it";
    announcer.screenReader = false;
}

TEST_F(CommentsGui, ACommentOverTheServicesLimitIsRefusedWithASentenceAndStaysInTheBox) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    struct Case {
        const char* name;
        std::size_t length;
        std::string said;
    };
    // Two refusals and then the longest text that is allowed, one character below the second
    // refusal. The numbers in the sentences are grouped in thousands, and 2,001 shows that the
    // refusal starts right after 2,000.
    const Case cases[] = {
        {"a pasted block", 192'000, "A comment can be up to 2,000 characters. This one has 192,000."},
        {"one over", 2001, "A comment can be up to 2,000 characters. This one has 2,001."},
        {"the longest", 2000, "Comment posted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = pane->source().count();
        // Words of five characters, as a pasted text has (one long word would only slow the box's layout).
        wxString typed;
        // Every fifth character is a space, which gives "yyyy yyyy " and so on. The total is
        // exactly c.length, spaces included.
        for (std::size_t i = 0; i < c.length; ++i)
            typed += i % 5 == 4 ? ' ' : 'y';
        // A length divisible by 5 would end in a space, and trimming would shorten the text. With
        // 2000 the last index is 1999, and 1999 % 5 is 4, so a space stood there and becomes 'y'.
        // With 2001 the last index is 2000, which is a 'y' already.
        if (c.length % 5 == 0)
            typed.Last() = 'y';
        pane->composer()->SetValue(typed);
        pane->sendText();
        ASSERT_TRUE(heard(c.said)) << (announcer.spoken.empty() ? "" : announcer.spoken.back().text);
        if (c.said != "Comment posted") {
            EXPECT_EQ(pane->composer()->GetValue().length(), c.length) << "the text is kept to shorten";
            // Leaves 200 ms in which a post that went out in spite of the refusal would add its
            // row, so the unchanged count below means something.
            test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
            EXPECT_EQ(pane->source().count(), rows) << "nothing was posted";
        } else {
            EXPECT_TRUE(pane->composer()->IsEmpty());
        }
    }
}

// Follows one audio comment the whole way: microphone, upload, post, the service's own record of
// it, and playback from the row's menu.
TEST_F(CommentsGui, AnAudioCommentRecordedOnTheMicrophoneIsPostedAndPlays) {
    recordThroughTheService();
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);

    // The same call starts and ends a recording. This one opens the microphone; the second one,
    // after the sound has been pushed, stops the take and sends it off.
    pane->toggleRecording();
    ASSERT_NO_FATAL_FAILURE(speakIntoTheMicrophone(200)); // two seconds
    pane->toggleRecording();
    ASSERT_TRUE(heard("Audio comment posted"));

    ASSERT_EQ(pane->source().count(), 3u);
    const auto& posted = pane->source().at(2);
    EXPECT_EQ(posted.content.type, "audio");
    EXPECT_EQ(posted.author.id, authManager->userId());
    // Asked of the service and not of the pane, so it shows that the comment was stored as audio
    // there and not only drawn that way here.
    EXPECT_EQ(serviceComment(posted.public_id).value("content", json()).value("type", ""), "audio");
    EXPECT_EQ(pane->list()->selection(), std::optional<std::size_t>(2));

    auto menu = pane->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, "&Play\tSpace");
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto* player = controller->activeSecondaryPlayer();
        return player && player->status().state == audio::ContentPlayer::Playing;
    })) << "the comment's audio plays on the pane's own player";
    // A menu's labels are fixed when it is made, so the one built before playback can't show
    // Pause. A new one is needed to see the changed state.
    auto playing = pane->makeActionsMenu();
    ASSERT_NE(playing, nullptr);
    EXPECT_NE(itemId(*playing, "&Pause\tSpace"), -1) << "the menu offers to pause what plays";
}

// The voxlet page goes while an audio comment uploads: the comment is still posted, and when the
// post fails its recording is kept and said, and the voxlet's next pane posts it again.
TEST_F(CommentsGui, AnAudioCommentFailingAfterItsPageWentIsKeptAndSaid) {
    recordThroughTheService();
    signIn();
    ASSERT_NE(open("vx-rain-market"), nullptr); // the page Back returns to
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);

    test::WorkerGate pageGone;
    // The steering function sees each request before it is sent. An empty optional lets it go on
    // to the service; a result is handed back as the answer. Here the upload is delayed but
    // succeeds, and the post of the comment after it fails, so there is a finished recording with
    // nowhere to go.
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.method != "POST")
            return std::nullopt;
        if (r.url.find("/uploads/audio/create") != std::string::npos) {
            pageGone.hold(); // the upload waits on its worker until the page has gone
            return std::nullopt;
        }
        if (r.url.find("/comments") != std::string::npos)
            return Result<http::HttpResponse>(Error{0, "network", "The service didn't answer.", {}});
        return std::nullopt;
    });
    pane->toggleRecording();
    ASSERT_NO_FATAL_FAILURE(speakIntoTheMicrophone(200)); // two seconds
    pane->toggleRecording();
    // The page may go only once the worker is known to stand at the gate; otherwise the upload
    // might not have started, or might be over, when the pane is destroyed.
    ASSERT_TRUE(test::pumpUntil([&] { return pageGone.reached(); }));
    // The weak reference turns null when the window is destroyed. Waiting for that, and not just
    // for the pop, makes sure that no pane is left to handle the failure that follows.
    wxWeakRef<wxWindow> alive(pane);
    ASSERT_TRUE(context.stack->pop());
    ASSERT_TRUE(test::pumpUntil([&] {
        wxTheApp->ProcessIdle(); // a popped page is destroyed at idle time
        return !alive;
    }));
    pageGone.open();

    ASSERT_TRUE(test::pumpUntil(
        [&] {
            return !announcer.spoken.empty() && announcer.spoken.back().text ==
                                                    "Audio comment not posted: You're offline or the server "
                                                    "can't be reached. It's kept for "
                                                    "when you open the voxlet again.";
        },
        std::chrono::seconds(20)))
        << "the audio comment was dropped with its page";
    const auto keptTakes = [&] {
        // Kept recordings are looked up by kind, voxlet and member, so these counts can't be upset
        // by a recording kept for another voxlet or account.
        return app::KeptTakes::of(context).at(app::TakeKind::Comment, kCanal, account.userId);
    };
    ASSERT_EQ(keptTakes().size(), 1u);
    // The path is copied out now, because the record is gone once the comment has been posted and
    // the file still has to be checked then.
    const auto kept = keptTakes().front().file;
    EXPECT_TRUE(std::filesystem::exists(kept)) << "the recording is kept";

    // An empty function ends the steering, so the next post reaches the service.
    transport.steer({});
    auto* again = openComments();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->postAgainButton()->IsShown());
    again->postKeptAudio();
    ASSERT_TRUE(heard("Audio comment posted"));
    EXPECT_EQ(again->source().at(again->source().count() - 1).content.type, "audio");
    EXPECT_FALSE(again->postAgainButton()->IsShown());
    EXPECT_TRUE(keptTakes().empty());
    EXPECT_FALSE(std::filesystem::exists(kept)) << "a posted recording is deleted";
}

// Two audio comments that fail in one outage are both kept, and each is posted again once the
// service answers.
TEST_F(CommentsGui, EveryFailedAudioCommentIsKeptUntilItIsPosted) {
    recordThroughTheService();
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    const auto before = pane->source().count();
    // Only the post of the comment itself fails. The uploads go through, so both recordings get as
    // far as the last step before they are kept.
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.method == "POST" &&
            r.url.find("/voxlets/" + std::string(kCanal) + "/comments") != std::string::npos)
            return Result<http::HttpResponse>(Error{0, "network", "The service didn't answer.", {}});
        return std::nullopt;
    });
    for (int take = 0; take < 2; ++take) {
        // Without this, the sentence about the first failure would satisfy the wait for the second
        // one, and the loop would end before the second recording had been kept.
        announcer.spoken.clear();
        pane->toggleRecording();
        ASSERT_NO_FATAL_FAILURE(speakIntoTheMicrophone(150));
        pane->toggleRecording();
        ASSERT_TRUE(test::pumpUntil(
            [&] {
                return std::any_of(announcer.spoken.begin(), announcer.spoken.end(), [](const auto& said) {
                    return said.text.rfind("Audio comment not posted: ", 0) == 0;
                });
            },
            std::chrono::seconds(20)));
    }
    transport.steer({});
    // Each press posts one kept recording. With two kept, the button must still be there after the
    // first and gone after the second, while the list grows from before + 1 to before + 2.
    for (std::size_t posted = 1; posted <= 2; ++posted) {
        ASSERT_TRUE(pane->postAgainButton()->IsShown()) << "kept audio comment " << posted << " was lost";
        announcer.spoken.clear();
        pane->postKeptAudio();
        ASSERT_TRUE(heard("Audio comment posted"));
        ASSERT_TRUE(test::pumpUntil([&] { return pane->source().count() == before + posted; }));
    }
    EXPECT_FALSE(pane->postAgainButton()->IsShown());
}

TEST_F(CommentsGui, ARepliedCommentAnswersItsTargetAndTheTargetGoesWithTheComposer) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    pane->startReply(pane->source().at(0));
    ASSERT_TRUE(pane->replyTarget().has_value());
    // Starts from the service's own voxlet, so that comments_closed is the one thing that changes.
    // Closing drops the reply target, and opening again must not bring it back: the comment sent
    // afterwards has no parent.
    sdk::models::Voxlet closed = serviceVoxlet(kCanal).get<sdk::models::Voxlet>();
    closed.comments_closed = true;
    pane->updateVoxlet(closed);
    EXPECT_FALSE(pane->replyTarget().has_value()) << "a hidden composer answers nobody";
    closed.comments_closed = false;
    pane->updateVoxlet(closed);
    pane->composer()->ChangeValue("plain");
    pane->sendText();
    ASSERT_TRUE(heard("Comment posted"));
    EXPECT_FALSE(pane->source().at(pane->source().count() - 1).parent_comment_public_id.has_value());
}

TEST_F(CommentsGui, AReportIsFiledThroughTheDialog) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    pane->list()->select(0);
    reportDialogHook() = [](kit::FormDialog& dialog) {
        // The press is queued, not made inside the hook, so it is handled in a later turn of the
        // event loop, after the hook has returned.
        dialog.CallAfter([&dialog] {
            wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
            press.SetEventObject(dialog.FindWindow(wxID_OK));
            dialog.FindWindow(wxID_OK)->ProcessWindowEvent(press);
        });
    };
    auto menu = pane->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, wxString::FromUTF8("Repor&t…"));
    // The result is held in a variable so that the hook is taken away whether or not the sentence
    // was heard. The hook is state outside the fixture and would otherwise press OK in a later
    // test's report dialog.
    const bool sent = heard("Report sent. Thank you.");
    reportDialogHook() = nullptr;
    EXPECT_TRUE(sent) << "the service checks the reason id, the target and the member";
}

TEST_F(CommentsGui, TheTranscriptTurnsReadyInPlaceWithoutMovingTheCaret) {
    // The page takes its timers from the factory below, which notes them here. A timer then runs
    // out only when the test calls expire(), so the ten-second wait costs no time.
    std::vector<feedtest::ManualTimer*> timers;
    Voxlet v = serviceVoxlet(kCanal).get<Voxlet>();
    auto* page = new TranscriptView(context.stack, context, v, feedtest::manualTimers(timers));
    page->init();
    context.stack->push(page);
    ASSERT_TRUE(test::pumpUntil([&] { return utf8(page->textBox()->GetValue()) == kTranscriptBeingMade; }));
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_TRUE(timers[0]->isRunning);
    EXPECT_EQ(timers[0]->last, std::chrono::milliseconds(10000));
    EXPECT_FALSE(page->playButton()->IsEnabled());
    const long caret = page->textBox()->GetInsertionPoint();
    // Stands for the ten seconds having passed. The page asks the service again, which now has the
    // transcript, and the text is replaced in the same box; caret and focus must stay where they
    // were.
    timers[0]->expire();
    ASSERT_TRUE(heard("Transcript ready"));
    EXPECT_EQ(utf8(page->textBox()->GetValue()),
              "Coots arguing, a rowing crew, and the first bus over the bridge.");
    EXPECT_EQ(page->textBox()->GetInsertionPoint(), caret);
    EXPECT_EQ(wxWindow::FindFocus(), page->textBox());
    EXPECT_TRUE(page->playButton()->IsEnabled());
    EXPECT_FALSE(page->polling());
}

/// A page under the voxlet, so that Back has somewhere to go.
class CommentsUnderPage final : public kit::ViewPanel {
public:
    using kit::ViewPanel::ViewPanel;

protected:
    void initUi() override {}
};

TEST_F(CommentsGui, BackWithATypedCommentAsksAndKeepWritingKeepsIt) {
    signIn();
    auto* under = new CommentsUnderPage(context.stack);
    under->init();
    context.stack->push(under);
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    auto* view = dynamic_cast<VoxletView*>(context.stack->top());
    ASSERT_NE(view, nullptr);
    std::vector<std::string> questions;
    bool discard = false;
    pane->ask = [&](const kit::QuestionOptions& q) {
        questions.push_back(utf8(q.message));
        return discard;
    };
    // Sends the key to the text box itself, where a member who is writing would press it, so the
    // page has to catch it on its way up from there.
    const auto escapeInTheBox = [&] {
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(pane->composer());
        pane->composer()->ProcessWindowEvent(escape);
    };
    const auto backButton = [&] { click(page->backButton); };
    struct Way {
        const char* name;
        std::function<void()> goBack;
    };
    const Way ways[] = {{"Escape in the box", escapeInTheBox}, {"the Back button", backButton}};
    pane->composer()->ChangeValue("Half a thought about the heron");
    // One typed text serves both ways: since Keep writing changes nothing, the second way starts
    // from the same state as the first. Exactly one question is expected each time, so a Back that
    // asks twice fails too.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        questions.clear();
        way.goBack();
        test::pumpPending();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Discard the comment you are writing?");
        EXPECT_EQ(context.stack->top(), view) << "Keep writing keeps the page";
        EXPECT_EQ(utf8(pane->composer()->GetValue()), "Half a thought about the heron");
    }

    discard = true;
    questions.clear();
    escapeInTheBox();
    test::pumpPending();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(context.stack->top(), under) << "Discard goes back";
}

TEST_F(CommentsGui, AnEmptyBoxGoesBackUnasked) {
    auto* under = new CommentsUnderPage(context.stack);
    under->init();
    context.stack->push(under);
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    int asked = 0;
    // Answers "keep" if it is ever asked, so a needless question would fail both checks: the count
    // would be 1 and the page would still be there.
    pane->ask = [&](const kit::QuestionOptions&) { return ++asked, false; };
    // Spaces alone count as an empty box, so there is nothing to ask about.
    pane->composer()->ChangeValue("   ");
    click(page->backButton);
    test::pumpPending();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(context.stack->top(), under);
}

TEST_F(CommentsGui, ACommentWhoseAnswerIsLateIsLookedForBeforeItIsGivenBack) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    const std::string checking = "The service didn't answer in time; checking whether it went through";
    // The full address, compared for equality, marks only the post of a comment to this voxlet.
    // The look for a lost comment has a query after /comments and is matched separately below.
    const std::string postsUrl = service->apiUrl() + "/voxlets/" + kCanal + "/comments";
    const auto isPost = [postsUrl](const http::HttpRequest& r) {
        return r.method == "POST" && r.url == postsUrl;
    };
    const auto copies = [&](const std::string& text) {
        int n = 0;
        for (std::size_t row = 0; row < pane->source().count(); ++row)
            n += pane->source().at(row).content.text == std::optional<std::string>(text);
        return n;
    };
    // The service took it and only the answer was lost: posted once, never given back.
    transport.loseAnswers(isPost);
    // The post reaches the service and only its answer is dropped. The pane then looks through the
    // comments, finds its own and reports it as posted, so there is one POST and one copy.
    pane->composer()->ChangeValue("Was it the same heron?");
    pane->sendText();
    ASSERT_TRUE(heardInTurn({checking, "Comment posted"}));
    transport.loseAnswers({});
    EXPECT_EQ(transport.seen("POST " + postsUrl), 1u);
    EXPECT_EQ(copies("Was it the same heron?"), 1);
    EXPECT_TRUE(pane->composer()->IsEmpty());

    // No look gets an answer: that is no answer at all, so the text is not given back as unsent (it
    // may have gone); the member hears once that the check goes on.
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        // Both the post and the look afterwards time out now, so the pane can learn neither that
        // the comment arrived nor that it did not.
        if (isPost(r) || r.url.find("/comments?") != std::string::npos)
            return Result<http::HttpResponse>(Error{0, "timeout", "The server took too long to answer", {}});
        return std::nullopt;
    });
    pane->composer()->ChangeValue("Or another?");
    pane->sendText();
    ASSERT_TRUE(heardInTurn({checking, ui::kCheckGoesOn}));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(pane->composer()->IsEmpty());
    for (const auto& said : announcer.spoken)
        EXPECT_EQ(said.text.find("not posted"), std::string::npos) << said.text;
    transport.steer({});
}

TEST_F(CommentsGui, AFailedSendPutsTheTextBackBeforeWhatWasTypedSince) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    service->stop(); // the post meets no service
    pane->composer()->ChangeValue("  Was that on purpose?  ");
    pane->sendText();
    // Read before any event is handled, so it shows that sendText itself empties the box and does
    // not wait for the answer.
    EXPECT_TRUE(pane->composer()->IsEmpty()) << "the box is free while the comment goes";
    pane->composer()->ChangeValue("And the swans");
    pane->composer()->SetInsertionPointEnd();
    ASSERT_TRUE(test::pumpUntil([&] {
        return !announcer.spoken.empty() &&
               announcer.spoken.back().text.rfind("Comment not posted: ", 0) == 0;
    }));
    // The returned text comes first, trimmed, then a line break, then what was typed in the
    // meantime. Neither of the two may overwrite the other.
    EXPECT_EQ(utf8(pane->composer()->GetValue()), "Was that on purpose?\nAnd the swans");
    EXPECT_EQ(pane->source().count(), 2u);
}

TEST_F(CommentsGui, ACommentThatFailsAfterItsPageWentComesBackWithTheVoxlet) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    // The post waits on its worker until the page has gone, then fails.
    test::WorkerGate pageGone;
    // Only the POST is caught, so the list can still load while the post stands at the gate.
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.method != "POST" || r.url.find("/comments") == std::string::npos)
            return std::nullopt;
        pageGone.hold();
        return Result<http::HttpResponse>(Error{0, "network", "The service didn't answer.", {}});
    });
    pane->composer()->ChangeValue("Lost in the reeds");
    pane->sendText();
    ASSERT_TRUE(test::pumpUntil([&] { return pageGone.reached(); }));
    context.stack->pop();
    test::pumpPending();
    pageGone.open();
    ASSERT_TRUE(test::pumpUntil([&] {
        return !announcer.spoken.empty() &&
               announcer.spoken.back().text.rfind("Comment not posted: ", 0) == 0;
    }));
    transport.steer({});

    // The pane that sent the text is gone, so the words can only have come back through what was
    // kept for this voxlet.
    auto* again = openComments();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(utf8(again->composer()->GetValue()), "Lost in the reeds");
}

// What is typed is on its way to the disk as it is typed, and a sent comment is kept apart from the
// box, with what the voxlet held as it went, until the service answers for it.
TEST_F(CommentsGui, TypedTextIsKeptAsTypedAndASentOneUntilItsAnswer) {
    signIn();
    auto* pane = openComments();
    ASSERT_NE(pane, nullptr);
    auto& kept = app::KeptTakes::of(context);
    const std::string me = context.auth->userId();
    // SetValue sends the box's text event, as typing does, whereas ChangeValue would send none and
    // the pane would not hear of the change.
    pane->composer()->SetValue("Half a thought about the heron"); // as typing changes it
    EXPECT_EQ(kept.textOf(me, app::TakeKind::Comment, kCanal), "Half a thought about the heron");
    context.stack->pop();
    test::pumpPending();
    pane = openComments();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(utf8(pane->composer()->GetValue()), "Half a thought about the heron")
        << "the next pane shows it";

    test::WorkerGate answered;
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (r.method != "POST" || r.url.find("/comments") == std::string::npos)
            return std::nullopt;
        answered.hold();
        return Result<http::HttpResponse>(Error{0, "network", "The service didn't answer.", {}});
    });
    pane->sendText();
    ASSERT_TRUE(test::pumpUntil([&] { return answered.reached(); }));
    // Looks through the kept records for a text whose post is still out. It returns a pointer into
    // the store, so it is called afresh for each check and the pointer is not held while the store
    // changes.
    const auto sending = [&]() -> const app::KeptText* {
        for (const auto& [id, record] : kept.records())
            if (const auto* text = std::get_if<app::KeptText>(&record);
                text && text->state == app::TextState::Sending)
                return text;
        return nullptr;
    };
    ASSERT_NE(sending(), nullptr) << "the sent text is kept while its post is out";
    EXPECT_EQ(sending()->text, "Half a thought about the heron");
    EXPECT_TRUE(sending()->mark.has_value()) << "with what the voxlet held as it went";
    EXPECT_EQ(kept.textOf(me, app::TakeKind::Comment, kCanal), "") << "the box is empty";
    answered.open();
    ASSERT_TRUE(test::pumpUntil([&] {
        return !announcer.spoken.empty() &&
               announcer.spoken.back().text.rfind("Comment not posted: ", 0) == 0;
    }));
    transport.steer({});
    // After the failure the text has moved from the sending record back to the box's own one. Both
    // are checked, since a text left in both places would come back twice.
    EXPECT_EQ(sending(), nullptr);
    EXPECT_EQ(kept.textOf(me, app::TakeKind::Comment, kCanal), "Half a thought about the heron");
    EXPECT_EQ(utf8(pane->composer()->GetValue()), "Half a thought about the heron") << "once, not twice";
}

} // namespace
} // namespace sonvela::ui::servicetest
