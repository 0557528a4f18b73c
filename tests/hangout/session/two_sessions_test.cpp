// Two members' sessions in one process against the local service and one loopback room: the owner's
// microphone reaches the listener's stage voice, a raised hand, its approval and a chat line reach
// both, the chat line once, and the owner's end of the hangout takes both out.

#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "core/executor.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "session_fixture.h"
#include "support/fixed_sign_in.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sonvela::hangout {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kRoom = "hg-book-club";

using sonvela::test::FixedAccess;
using sonvela::test::SignedIn;

/// One member's client: API, realtime, and a session whose room runs on the shared loopback backend.
struct Member {
    // The pool, transport and clock are taken by reference and must outlive the member. The
    // session's callbacks capture this, so a Member must stay at one address; the fixture holds
    // each in a unique_ptr.
    Member(Executor& pool, http::HttpTransport& transport, const fakeservice::FakeService& service,
           std::string token, std::string userId, const std::shared_ptr<rtc::LoopbackBackend>& backend,
           const platform::Clock& clock)
        : id(std::move(userId)), access(token), signIn(token),
          api(pool, access, transport, api::ApiClient::Config{service.apiUrl(), "", "hangout-test"}) {
        realtime::TransportOptions plain;
        plain.allowPlainLoopback = true;
        realtime::CentrifugeClient::Seams seams;
        seams.socket = realtime::makeBeastTransport(plain);
        live = std::make_unique<realtime::RealtimeService>(pool, signIn, service.realtimeUrl(), "0",
                                                           std::move(seams));
        auto stageFake = std::make_unique<test::FakeStage>();
        auto micFake = std::make_unique<test::FakeMic>();
        // The session takes ownership of both fakes below, so their plain pointers are kept first
        // for the test to reach them. They dangle once the session is reset.
        stage = stageFake.get();
        mic = micFake.get();
        HangoutSession::Services services{
            pool,
            api,
            [] { return true; },
            [this] { return id; },
            live->events,
            announcer,
            [] { return false; },
            [] {},
            nullptr,
            clock,
            [backend](Executor& e, RtcRoom::Callbacks c) {
                // Both members capture the same backend, which is what lets their two rooms meet
                // in one loopback space.
                return std::make_unique<RtcRoom>(e, std::move(c), RtcRoom::Options{backend, 3s});
            },
            std::move(stageFake),
            std::move(micFake),
            std::make_unique<NoEcho>(),
            nullptr};
        session = std::make_unique<HangoutSession>(std::move(services));
        // Keeps the text of each line the session reports, repeats included, so the test can tell
        // one delivery from two.
        chat = session->chatReceived.connect([this](const ChatLine& line) { lines.push_back(line.text); });
    }

    std::string id;
    FixedAccess access;
    SignedIn signIn;
    api::ApiClient api;
    std::unique_ptr<realtime::RealtimeService> live;
    a11y::RecordingAnnouncer announcer;
    test::FakeStage* stage = nullptr;
    test::FakeMic* mic = nullptr;
    // Declared after the API, realtime service and announcer it was built with, so it is destroyed
    // before them.
    std::unique_ptr<HangoutSession> session;
    std::vector<std::string> lines;
    Connection chat;
};

// Holds everything the two members share: the UI queue, pool, transport, clock, backend and
// service. Members are declared last because they refer to the rest.
class TwoSessions : public ::testing::Test {
protected:
    void SetUp() override {
        auto seed = fakeservice::loadSeedFile(sonvela::test::sampleSeedFile().string(),
                                              std::chrono::system_clock::now());
        ASSERT_TRUE(seed.ok()) << seed.error().message;
        // Copied out here because the next statement moves the seed into the service.
        const auto account = seed.value().account;
        service = std::make_unique<fakeservice::FakeService>(std::move(seed).value());
        ASSERT_TRUE(service->start({}).ok());
        httplib::Client auth("127.0.0.1", service->ports().auth);
        auto river =
            auth.Post("/auth/v1/verify",
                      json{{"email", account.email}, {"token", account.code}, {"type", "email"}}.dump(),
                      "application/json");
        // The result is false when no response came at all, so it is tested before its status is
        // read. A failed assertion leaves SetUp early, with the members still null.
        ASSERT_TRUE(river && river->status == 200);
        httplib::Client dev("127.0.0.1", service->ports().api);
        auto mina = dev.Post("/dev/games/sign-in", json{{"username", "mina"}}.dump(), "application/json");
        ASSERT_TRUE(mina && mina->status == 200);
        const auto minaData = json::parse(mina->body)["data"];
        owner = std::make_unique<Member>(*pool, transport, *service, json::parse(river->body)["access_token"],
                                         account.userId, backend, clock);
        listener = std::make_unique<Member>(*pool, transport, *service, minaData["access_token"],
                                            minaData["user_id"].get<std::string>(), backend, clock);
    }

    // Runs after a failed SetUp too, hence the null checks. Both sessions end and both APIs shut
    // down before either member is destroyed; the pool goes after the members that refer to it,
    // then the tasks left in the UI queue are run, and the service stops last.
    void TearDown() override {
        for (Member* m : {owner.get(), listener.get()})
            if (m) {
                m->session.reset();
                m->api.shutdown();
            }
        owner.reset();
        listener.reset();
        pool.reset();
        ui.drain();
        if (service)
            service->stop();
    }

    bool until(const std::function<bool()>& done) { return ui.runUntil(done, 10s); }
    /// Polls for conditions that frames or rooms change without a UI task.
    bool eventually(const std::function<bool()>& done) {
        return backend->space("loopback://hangouts/" + std::string(kRoom))->waitFor([&] {
            ui.drain();
            return done();
        });
    }

    sonvela::test::UiQueue ui;
    std::unique_ptr<Executor> pool = std::make_unique<Executor>(ui.poster(), 3);
    http::CurlTransport transport;
    sonvela::test::ManualClock clock;
    std::shared_ptr<rtc::LoopbackBackend> backend = std::make_shared<rtc::LoopbackBackend>();
    std::unique_ptr<fakeservice::FakeService> service;
    std::unique_ptr<Member> owner;
    std::unique_ptr<Member> listener;
};

TEST_F(TwoSessions, TheOwnerIsHeardAndHandsApprovalsAndChatReachBoth) {
    ASSERT_TRUE(until([&] {
        return owner->live->state() == realtime::ConnectionState::Connected &&
               listener->live->state() == realtime::ConnectionState::Connected;
    }));
    owner->session->join(kRoom, "Book club");
    ASSERT_TRUE(until([&] { return owner->session->state() == HangoutState::Connected; }));
    // The owner's id is waited for separately, as being Connected doesn't mean that the hangout's
    // details have come.
    ASSERT_TRUE(until([&] { return !owner->session->ownerId().empty(); }));
    ASSERT_TRUE(eventually([&] { return owner->session->publishing(); }));
    // The owner's microphone starts open only when the details came before the connect; either way
    // the owner can speak.
    if (owner->session->micMuted())
        owner->session->setMicMuted(false);
    EXPECT_FALSE(owner->session->micMuted());

    listener->session->join(kRoom, "Book club");
    ASSERT_TRUE(until([&] { return listener->session->state() == HangoutState::Connected; }));
    ASSERT_TRUE(eventually([&] { return listener->stage->voice(owner->id) != nullptr; }));
    auto voice = listener->stage->voice(owner->id);
    // The microphone is pumped inside the condition, so each check feeds it again until the
    // voice's peak passes 0.3; sound fed a single time might be gone before the path is ready.
    ASSERT_TRUE(eventually([&] {
        owner->mic->pump(12000);
        return voice->peak.load() > 0.3f;
    })) << "the owner's microphone reaches the listener's stage voice";
    // Checked only after the owner's sound has come through, when the listener's room is known to
    // work.
    EXPECT_FALSE(listener->session->publishing()) << "the audience publishes nothing";

    listener->session->setHandRaised(true);
    ASSERT_TRUE(until([&] {
        // person may give null while the owner's side doesn't know the listener yet, so the
        // pointer is tested before the flag. The wait needs both views: the listener's own and the
        // owner's.
        const auto* seenByOwner = owner->session->person(listener->id);
        return listener->session->handRaised() && seenByOwner && seenByOwner->handRaised;
    }));

    owner->session->bringToStage(listener->id);
    // Approval does two things in the owner's view: it puts the listener on the stage and lowers
    // the raised hand.
    ASSERT_TRUE(until([&] {
        const auto* seenByOwner = owner->session->person(listener->id);
        return listener->session->onStage() && seenByOwner && seenByOwner->onStage &&
               !seenByOwner->handRaised;
    }));
    ASSERT_TRUE(eventually([&] { return listener->session->publishing(); }));
    // Publishing and being heard are separate: the track is already up while the microphone is
    // still muted.
    EXPECT_TRUE(listener->session->micMuted()) << "a member brought to the stage starts muted";
    // The owner gets a voice for the listener even though nothing has been said yet.
    EXPECT_TRUE(eventually([&] { return owner->stage->voice(listener->id) != nullptr; }));

    bool sent = false;
    owner->session->sendChat("Welcome, everyone", [&](bool ok) { sent = ok; });
    // Exactly one line each is required, so a repeat landing before the reply makes the size 2 and
    // this wait fails; a later one is caught by the comparisons below.
    ASSERT_TRUE(until([&] { return sent && listener->lines.size() == 1 && owner->lines.size() == 1; }));
    // The owner's line arrives twice, by reply and by event; give the second a chance to land.
    ui.runUntil([] { return false; }, 300ms);
    EXPECT_EQ(owner->lines, std::vector<std::string>{"Welcome, everyone"});
    EXPECT_EQ(listener->lines, std::vector<std::string>{"Welcome, everyone"});
    EXPECT_EQ(listener->session->chatLines().at(0).senderName, "River Okafor");
    EXPECT_TRUE(owner->session->chatLines().at(0).mine);

    // The owner ends the hangout: the service's word of it takes everyone out, told why.
    std::vector<std::string> listenerLeft;
    // Declared after the vector its handler writes to, so the connection is destroyed first.
    auto leftConn = listener->session->left.connect([&](const std::string& r) { listenerLeft.push_back(r); });
    owner->session->end();
    ASSERT_TRUE(until([&] {
        return owner->session->state() == HangoutState::Idle &&
               listener->session->state() == HangoutState::Idle;
    }));
    // Comparing the whole list checks the reason and also that it was told just once.
    EXPECT_EQ(listenerLeft, std::vector<std::string>{"This hangout has ended for everyone."});
    // The microphone may stop a little after the state turns Idle, so this is polled. The pointer
    // is still good because the session lives until TearDown.
    EXPECT_TRUE(eventually([&] { return listener->mic->running() == false; }));
}

} // namespace
} // namespace sonvela::hangout
