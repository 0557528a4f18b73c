// Settling a send whose answer was lost: the looks that decide it, how they wait and ask again while
// the service can't be reached, and the sends that go through them over a scripted transport. A
// send is called not sent only once the service answered without it.

#include "api/still_sending.h"
#include "manual_view_timer.h"
#include "sdk/models/feed.h"
#include "sdk/requests/conversation_requests.h"
#include "ui/sending/answer_wait.h"
#include "ui/sending/checked_send.h"
#include "ui/sending/sent_lookups.h"
#include "voxlet_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>

namespace sonvela::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Reply = sdk::models::MessageSuccessResponse;
using ui::Found;
using ui::TimerFactory;

// Status 0 with code "network" is the failure the tests script for an unreachable service. As the
// answer to a look it means ask again later; as the answer to a read made before the send it ends
// the send.
Error offline() {
    return Error{0, "network", "You're offline or the server can't be reached", {}};
}

// Every timer comes from the factory below and is fired by hand, so the tests step through waits
// of up to 30 seconds without real time passing.
class CheckedSend : public VoxletFixture {
protected:
    /// The running timer that a look waits on (any but the still-sending wait's), or null.
    ui::feedtest::ManualTimer* waiting() {
        // The two kinds of wait are told apart only by the duration they were last started with. A
        // look wait as long as kStillSendingAfter would be skipped here.
        for (auto* timer : made)
            if (timer->running() && timer->last != api::kStillSendingAfter)
                return timer;
        return nullptr;
    }

    // Holds plain pointers that the factory adds as it makes timers. It is declared before the
    // factory because members are initialized in that order and the factory is built from it.
    std::vector<ui::feedtest::ManualTimer*> made;
    TimerFactory timers = ui::feedtest::manualTimers(made);
};

// A look has three possible answers: a reply, an empty optional, or an error. This one is the
// reply, and the id merely makes it a definite message.
Found<Reply> sent(std::int64_t id) {
    Reply reply;
    reply.data.id = id;
    reply.success = true;
    return std::optional(reply);
}
// A successful answer that holds no message, so the service was reached and did not have the send.
// The optional is typed so that it becomes a value of the result and not a failure.
Found<Reply> notThere() {
    return std::optional<Reply>();
}

// Each case scripts what successive looks are told and checks the waits between them. Unreached
// looks back off 1, 2, 4, 8, 16, then 30 seconds at a time, while a look answered without the
// message is followed 3 seconds later by another. So seven offline answers and two empty ones give
// nine looks and eight waits before "not_received".
TEST_F(CheckedSend, TheLooksWaitWhileTheServiceCantBeReachedAndSayNotSentOnlyAfterItAnswered) {
    // A 503 is scripted beside the offline errors because it must be handled like them: the looks
    // go on and the member is told so.
    const Error down503{503, "http_503", "Something went wrong (503)", {}};
    // A 404 comes from a service that was reached but gives no verdict on the message. Those looks
    // are limited: after the third refusal the outcome is "unknown", never "not_received".
    const Error refused404{404, "NOT_FOUND", "Conversation not found", {}};
    const Error lost = api::connectionLostError();
    const struct {
        const char* what;
        std::vector<Found<Reply>> answers;
        std::vector<std::chrono::milliseconds> waits; ///< before each look after the first
        std::string outcome;                          ///< "sent", the failure's code, or "" for none yet
        // True in the cases where some look could not reach the service. Refused looks are retried
        // too, but without an announcement.
        bool toldItGoesOn;
    } cases[] = {
        {"found at once", {sent(7)}, {}, "sent", false},
        {"not found twice, a moment apart", {notThere(), notThere()}, {3s}, "not_received", false},
        {"taken by a held-up service between the looks", {notThere(), sent(7)}, {3s}, "sent", false},
        {"the service gone, then back with it",
         {offline(), offline(), lost, offline(), offline(), sent(7)},
         {1s, 2s, 4s, 8s, 16s},
         "sent",
         true},
        {"the service gone for long, then back without it",
         {offline(), offline(), offline(), offline(), offline(), offline(), offline(), notThere(),
          notThere()},
         {1s, 2s, 4s, 8s, 16s, 30s, 30s, 3s},
         "not_received",
         true},
        {"a gateway's 503 is the service not reached",
         {down503, notThere(), notThere()},
         {1s, 3s},
         "not_received",
         true},
        {"one answer without it, then none, then one again",
         {notThere(), offline(), notThere()},
         {3s, 1s},
         "not_received",
         true},
        {"a look the service refuses is asked again, then the outcome is unknown",
         {refused404, refused404, refused404},
         {1s, 2s},
         "unknown",
         false},
        {"the service gone and never back: the looks go on",
         std::vector<Found<Reply>>(12, offline()),
         {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s, 30s, 30s, 30s},
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Announcements pile up in the fixture, so without this a case would also be judged by
        // what earlier cases said.
        announcer.spoken.clear();
        std::deque<Found<Reply>> answers(c.answers.begin(), c.answers.end());
        std::size_t looks = 0;
        // Answers before it returns, so once settleSend or a timer's expire comes back, either the
        // outcome is set or the next wait is running. The assertion leaves only this lambda, in
        // which case found is not called.
        ui::Look<Reply> look = [&](std::function<void(Found<Reply>)> found) {
            ++looks;
            ASSERT_FALSE(answers.empty()) << "a look more than scripted";
            // Copied out before the pop, which destroys the front element, and popped before found
            // runs, so that a further look would take the next answer.
            auto next = answers.front();
            answers.pop_front();
            found(std::move(next));
        };
        std::optional<Result<Reply>> outcome;
        ui::settleSend<Reply>(
            context, look, [] { return true; }, timers, [&](Result<Reply> r) { outcome = std::move(r); });
        std::vector<std::chrono::milliseconds> waits;
        // Plays the waits through until none is left. The break serves the case that never
        // settles: its twelfth answer leaves a wait running, and firing that would ask for a look
        // beyond the script.
        while (auto* timer = waiting()) {
            if (answers.empty())
                break;
            // Read before firing, since firing runs the next look, which may start a timer again
            // with another duration.
            waits.push_back(timer->last);
            timer->expire();
        }
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(looks, c.answers.size());
        if (c.outcome.empty()) {
            EXPECT_FALSE(outcome) << "nothing is said of a send while its fate is open";
            EXPECT_NE(waiting(), nullptr) << "and another look waits";
        } else {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->ok() ? std::string("sent") : outcome->error().code, c.outcome);
        }
        const std::vector<std::string> said =
            c.toldItGoesOn ? std::vector<std::string>{ui::kCheckGoesOn} : std::vector<std::string>{};
        // Compares the whole list, so twelve failed looks must still give one announcement and no
        // other text may be spoken.
        EXPECT_EQ(announcer.texts(), said) << "the service out of reach is said once";
        // The callbacks refer to this iteration's locals, which are about to go, and a timer left
        // running would be picked up by waiting() in the next case.
        for (auto* timer : made) // what waits of this case goes with it
            timer->stop();
    }
}

// The predicate is the only way to call the looks off here: the timer stays armed after the flag
// changes, and the check has to come when it fires.
TEST_F(CheckedSend, LooksEndQuietlyOnceNobodyWantsTheOutcome) {
    bool wanted = true;
    int looks = 0;
    bool heard = false;
    ui::settleSend<Reply>(
        context,
        [&](std::function<void(Found<Reply>)> found) {
            ++looks;
            found(offline());
        },
        [&] { return wanted; }, timers, [&](Result<Reply>) { heard = true; });
    // The look failed as offline at once, so its retry is already waiting when settleSend returns.
    ASSERT_NE(waiting(), nullptr);
    waiting()->expire();
    ASSERT_EQ(looks, 2);
    wanted = false; // the page, the drafts, the kept record: gone
    waiting()->expire();
    EXPECT_EQ(looks, 2) << "no look once nobody wants it";
    EXPECT_EQ(waiting(), nullptr);
    // Dropping the send does not count as an outcome, so the callback gets neither a reply nor an
    // error.
    EXPECT_FALSE(heard);
}

// Runs whole sends over the scripted transport. A lost or late answer must lead to a look, while a
// failure that settles the matter must be passed on unchanged with nothing announced.
TEST_F(CheckedSend, OnlyAFailureAfterTheRequestWentOutIsLookedFor) {
    const std::string posts = "/conversations/101/messages";
    const auto isPost = [&](const http::HttpRequest& r) {
        return r.method == "POST" && r.url.find(posts) != std::string::npos;
    };
    // Hides the fixture's list of timers within this test. The message has the sender and text the
    // look is given, is dated two seconds after the mark, and its id 42 differs from the mark's
    // 41.
    const json made{{"data",
                     {{"id", 42},
                      {"sender", {{"id", "me"}}},
                      {"content", {{"type", "text"}, {"text", "ok"}}},
                      {"created_at", "2024-03-05T12:00:02Z"}}},
                    {"success", true}};
    // Every read finds the message, in the last two cases as well. Their outcomes stay "network"
    // and "TOO_LONG" only if no look replaced the failure with a success.
    const json page{{"data", {{"items", json::array({made["data"]})}, {"has_more", false}}},
                    {"success", true}};
    const struct {
        const char* what;
        Result<http::HttpResponse> answer;
        std::string said; ///< before the outcome
        std::string outcome;
    } cases[] = {
        {"a gateway's 504, whatever its body",
         http::HttpResponse{504, {}, "<html>Gateway Time-out</html>", {}}, ui::kAnswerLostChecking, "sent"},
        {"a 502", http::HttpResponse{502, {}, "", {}}, ui::kAnswerLostChecking, "sent"},
        {"a connection reset after sending", Error{0, "connection_lost", "lost", "Recv failure"},
         ui::kAnswerLostChecking, "sent"},
        {"out of time", Error{0, "timeout", "slow", {}}, ui::kCheckingWhetherSent, "sent"},
        {"refused before anything went", Error{0, "network", "refused", {}}, "", "network"},
        {"the service's own refusal", http::HttpResponse{422, {}, R"({"error":{"code":"TOO_LONG"}})", {}}, "",
         "TOO_LONG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        http.onRequest([&](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            if (isPost(r))
                return c.answer;
            return http::HttpResponse{200, {}, page.dump(), {}};
        });
        announcer.spoken.clear();
        // The request log keeps growing over the cases, so posts are counted from this index on.
        const auto before = apiRequests().size();
        std::optional<Result<Reply>> outcome;
        sdk::models::CreateMessageRequest body;
        body.text_content = "ok";
        ui::sendChecked<Reply>(
            context, sdk::postMessageRequest(101, body), ui::SendWatch{CancelToken(), timers},
            [] { return true; },
            ui::sentMessageLook(context, 101, {"me", "ok", std::nullopt},
                                app::SendMark{"2024-03-05T12:00:00Z", {"41"}}),
            [&](Result<Reply> r) { outcome = std::move(r); });
        // The first look already finds the message, so no timer has to be fired for the outcome to
        // arrive.
        ASSERT_TRUE(until([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->ok() ? std::string("sent") : outcome->error().code, c.outcome);
        EXPECT_EQ(announcer.texts(),
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        const auto requests = apiRequests();
        std::size_t postsMade = 0;
        for (std::size_t i = before; i < requests.size(); ++i)
            postsMade += isPost(requests[i]);
        EXPECT_EQ(postsMade, 1u) << "never sent again";
    }
}

// Two sends are made with no mark. In the first the read succeeds and the post's answer is lost;
// in the second the read itself fails.
TEST_F(CheckedSend, WithoutAMarkTheServiceIsReadFirstAndAFailedReadSendsNothing) {
    const auto isPost = [](const http::HttpRequest& r) { return r.method == "POST"; };
    // Yesterday's identical "ok" is the newest the service holds as the send begins.
    const auto listed = [](std::vector<json> items) {
        return json{{"data", {{"items", items}, {"has_more", false}}}, {"success", true}}.dump();
    };
    const json yesterday{{"id", 40},
                         {"sender", {{"id", "me"}}},
                         {"content", {{"type", "text"}, {"text", "ok"}}},
                         {"created_at", "2024-03-04T12:00:00Z"}};
    bool posted = false;
    // The same page answers the read before the post and the looks after it, so only what was
    // noted beforehand can tell yesterday's message from this send.
    http.onRequest([&](const http::HttpRequest& r) -> Result<http::HttpResponse> {
        if (isPost(r)) {
            posted = true;
            return Error{0, "connection_lost", "lost", {}};
        }
        return http::HttpResponse{200, {}, listed({yesterday}), {}}; // the service never made it
    });
    std::optional<Result<Reply>> outcome;
    const auto send = [&] {
        // Both sends share this variable. Left set, it would satisfy the second wait with the
        // first send's outcome.
        outcome.reset();
        sdk::models::CreateMessageRequest body;
        body.text_content = "ok";
        ui::sendChecked<Reply>(
            context, sdk::postMessageRequest(101, body), ui::SendWatch{CancelToken(), timers},
            [] { return true; }, ui::sentMessageLook(context, 101, {"me", "ok", std::nullopt}, std::nullopt),
            [&](Result<Reply> r) { outcome = std::move(r); });
    };
    send();
    ASSERT_TRUE(until([&] { return waiting() != nullptr; })) << "the second look waits";
    EXPECT_TRUE(posted);
    EXPECT_FALSE(outcome) << "one look that did not find it is not the last word";
    // Fires the wait between the two looks; the second one also finds nothing new, which settles
    // the send.
    waiting()->expire();
    ASSERT_TRUE(until([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->ok()) << "yesterday's identical text is not this send";
    EXPECT_EQ(outcome->error().code, "not_received");
    EXPECT_EQ(outcome->error().message, "The service's answer was lost and didn't get it");

    // The read of the mark fails: nothing went out, plainly not sent.
    posted = false;
    http.onRequest([&](const http::HttpRequest& r) -> Result<http::HttpResponse> {
        if (isPost(r))
            posted = true;
        return offline();
    });
    // Offline during a look would mean waiting and asking again, but here no post has gone out, so
    // the read's own error ends the send without a timer being fired.
    send();
    ASSERT_TRUE(until([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().code, "network");
    EXPECT_FALSE(posted);
}

// A send of several steps (an upload, then its post) is one wait for the member: the post goes on
// with the wait its upload began, and the member hears of it once, whichever step was slow.
TEST_F(CheckedSend, TheWaitOfASendsEarlierStepsGoesOnIntoItsPost) {
    const auto isPost = [](const http::HttpRequest& r) { return r.method == "POST"; };
    const json answer{{"data",
                       {{"id", 42},
                        {"sender", {{"id", "me"}}},
                        {"content", {{"type", "text"}, {"text", "ok"}}},
                        {"created_at", "2024-03-05T12:00:01Z"}}},
                      {"success", true}};
    // Anything but a post is told offline, so a successful outcome has to come from the post's own
    // answer and not from a look.
    http.onRequest([&](const http::HttpRequest& r) -> Result<http::HttpResponse> {
        if (isPost(r))
            return http::HttpResponse{200, {}, answer.dump(), {}};
        return offline();
    });
    // Picks by duration whether or not the timer still runs, so a wait that has fired or ended is
    // counted too.
    const auto stillWaits = [&] {
        std::vector<ui::feedtest::ManualTimer*> out;
        for (auto* timer : made)
            if (timer->last == api::kStillSendingAfter)
                out.push_back(timer);
        return out;
    };
    const std::string still = api::kStillSendingText;
    sdk::Request upload;
    upload.method = "POST";
    upload.path = "/uploads";
    const struct {
        const char* what;
        bool uploadRanOut;  ///< the wait ran out during the upload
        bool uploadStalled; ///< the upload's bytes stood still
        std::size_t said;
    } cases[] = {
        {"quick steps", false, false, 0},
        {"a slow upload", true, false, 1},
        {"a stalled upload", false, true, 1},
        {"a stalled upload that also ran out", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the timers of earlier cases; otherwise the counts of one below would fail from
        // the second case on.
        made.clear();
        announcer.spoken.clear();
        auto begun = std::make_shared<ui::AnswerWait>(context, upload, ui::SendWatch{CancelToken(), timers});
        ASSERT_EQ(stillWaits().size(), 1u);
        // Both may happen in one case, running out first and then stalling, and the text must
        // still be spoken once.
        if (c.uploadRanOut)
            stillWaits()[0]->expire();
        if (c.uploadStalled)
            begun->stalled();
        std::optional<Result<Reply>> outcome;
        sdk::models::CreateMessageRequest body;
        body.text_content = "ok";
        // The wait begun for the upload is moved in as the last member of the watch, so begun is
        // empty afterwards and must not be used again.
        ui::sendChecked<Reply>(
            context, sdk::postMessageRequest(101, body),
            ui::SendWatch{CancelToken(), timers, {}, std::move(begun)}, [] { return true; },
            ui::sentMessageLook(context, 101, {"me", "ok", std::nullopt},
                                app::SendMark{"2024-03-05T12:00:00Z", {"41"}}),
            [&](Result<Reply> r) { outcome = std::move(r); });
        ASSERT_TRUE(until([&] { return outcome.has_value(); }));
        EXPECT_TRUE(outcome->ok());
        // A post that started its own wait would add a second timer of this duration, making the
        // count two.
        EXPECT_EQ(stillWaits().size(), 1u) << "the post made no wait of its own";
        for (auto* timer : stillWaits())
            EXPECT_FALSE(timer->running()) << "the answer ended the wait";
        // Counts this one text instead of comparing the whole list, so the check is about repeats
        // of it alone.
        const auto said = announcer.texts();
        EXPECT_EQ(static_cast<std::size_t>(std::count(said.begin(), said.end(), still)), c.said);
    }
}

} // namespace
} // namespace sonvela::test
