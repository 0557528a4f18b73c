/*
 * Drives an AuthManager through sign-in by code, restore, refresh, sign-out and shutdown against
 * the fake service. Requests run on the executor's workers and their answers come back through the
 * UI queue, which moves only when a test runs it; that lets a test act between a request and its
 * answer. Token age follows the manual clock, so expiry and retry pauses are reached by advancing
 * it. The tests compare what callers hear with the states emitted, the stored refresh token and
 * the number of requests the service saw.
 */
#include "auth_fixture.h"

#include "support/log_capture.h"
#include "support/worker_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace sonvela::test {
namespace {

using auth::AuthState;
using std::chrono::seconds;

class AuthManagerTest : public AuthFixture {};

TEST_F(AuthManagerTest, CodeSignInInstallsTheSessionAndStoresTheRefreshToken) {
    // Both the state listener and the callback write into this list, so it shows which came first.
    // A caller may rely on the manager being signed in by the time its callback runs.
    std::vector<std::string> order;
    auto listener = manager->stateChanged.connect([&](AuthState s) {
        if (s == AuthState::SignedIn)
            order.push_back("state");
    });
    std::optional<Result<Unit>> sent, verified;
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    ASSERT_TRUE(sent->ok());
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
    EXPECT_FALSE(manager->listeningForLink()) << "no port could be bound, so only the code can finish";
    // With no port to listen on, the request for the link carries no redirect address.
    EXPECT_EQ(service.lastRedirect(), "");

    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) {
        order.push_back("callback");
        verified = r;
    });
    runUntil([&] { return verified.has_value(); });
    ASSERT_TRUE(verified->ok());
    EXPECT_EQ(order, (std::vector<std::string>{"state", "callback"}));
    EXPECT_EQ(states, (std::vector<AuthState>{AuthState::AwaitingLink, AuthState::SignedIn}));
    EXPECT_EQ(manager->userId(), FakeHostedAuth::kUserId);
    EXPECT_EQ(manager->email(), FakeHostedAuth::kEmail);
    ASSERT_TRUE(store->stored());
    // The stored token is checked with the service and not just for being there: a token the
    // service doesn't know would be useless at the next restore.
    EXPECT_TRUE(service.refreshTokenValid(*store->stored()));
    const auto token = askToken();
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token.value().rfind("tok-access-", 0), 0u);
}

TEST_F(AuthManagerTest, AWrongCodeIsAnsweredWithTheServiceErrorAndChangesNothing) {
    std::optional<Result<Unit>> sent, verified;
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    manager->verifyCode("000000", [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    ASSERT_FALSE(verified->ok());
    EXPECT_EQ(verified->error().status, 403);
    EXPECT_EQ(verified->error().code, "otp_expired");
    EXPECT_EQ(verified->error().message, "Token has expired or is invalid");
    // A wrong code doesn't end the attempt: the state still waits for the link, and nothing was
    // written to the store.
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
    EXPECT_FALSE(store->stored());
}

TEST_F(AuthManagerTest, ACodeTypedAfterACancelledAttemptStillGetsAnAnswer) {
    std::optional<Result<Unit>> sent, verified;
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    manager->cancelSignIn();
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
    // Cancelling ends the wait for the link but leaves the address known to the manager, so a
    // correct code typed afterwards still signs in.
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    EXPECT_TRUE(verified->ok());
    EXPECT_EQ(manager->state(), AuthState::SignedIn);
}

// A code sent for checking and then cancelled, before a worker took it, is never traded: the service
// would issue a session nobody keeps.
TEST_F(AuthManagerTest, ACodeCancelledBeforeAWorkerTookItIsNotTraded) {
    std::optional<Result<Unit>> sent;
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    // Every worker busy, so the check waits in the queue. What the jobs touch is theirs: a worker
    // may still be leaving its job after the test has ended.
    struct Held {
        // One gate for each of the three workers in the fixture's executor. With fewer gates a
        // free worker could take the check before the cancel; the two numbers have to change
        // together.
        std::array<WorkerGate, 3> gates;
        std::atomic<bool> after{false};
    };
    auto held = std::make_shared<Held>();
    for (auto& gate : held->gates)
        executor->post([held, &gate] { gate.hold(seconds(30)); });
    // A posted job isn't yet a running one. The check may be queued only when all three workers
    // are inside their gates.
    eventually([&] {
        return std::all_of(held->gates.begin(), held->gates.end(), [](const auto& g) { return g.reached(); });
    });
    bool answered = false;
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit>) { answered = true; });
    // Runs while the check is still in the queue, so the worker that takes it later must find it
    // cancelled and send no request.
    manager->cancelSignIn();
    // One worker goes on: it takes the check, then the job behind it, so once that has run the
    // check has too.
    executor->post([held] { held->after = true; });
    // One gate is opened, not all: a single worker runs the queue in order, so the flag proves
    // that the check is over. With two workers free, one could set the flag while the other was
    // still busy with the check.
    held->gates[0].open();
    eventually([&] { return held->after.load(); });
    for (auto& gate : held->gates)
        gate.open();
    // Delivers an answer the check may have posted, without which the test for no callback would
    // pass too easily.
    ui.drain();
    EXPECT_EQ(service.count("verify"), 0) << "the cancelled code was traded";
    EXPECT_FALSE(answered);
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
    EXPECT_FALSE(store->stored());
}

TEST_F(AuthManagerTest, ACodeBeforeAnyLinkGoesOutWithoutAnAddressAndIsRefused) {
    std::optional<Result<Unit>> verified;
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    ASSERT_FALSE(verified->ok());
    EXPECT_EQ(verified->error().message, "Token has expired or is invalid");
    // The code did go out to the service, which refused it; the manager doesn't turn it away by
    // itself. As no link was asked for, no state was entered or left, and the list of states stays
    // empty.
    EXPECT_EQ(service.count("verify"), 1);
    EXPECT_TRUE(states.empty());
}

TEST_F(AuthManagerTest, ASecondSendAbandonsTheFirst) {
    int firstCalls = 0;
    std::optional<Result<Unit>> second;
    // The second send follows at once, with no turn of the UI queue between them, so the first
    // can't have been answered yet.
    manager->sendMagicLink("first@example.test", [&](Result<Unit>) { ++firstCalls; });
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { second = r; });
    // Both requests must have reached the service before the callbacks are counted, and that
    // changes off the UI queue. The drain that follows lets a late first answer arrive, so zero
    // calls means it was dropped.
    eventually([&] { return second.has_value() && service.count("otp") == 2; });
    ui.drain();
    EXPECT_EQ(firstCalls, 0);
    EXPECT_TRUE(second->ok());
}

TEST_F(AuthManagerTest, AnAnswerWithoutAnAccessTokenIsNotASession) {
    // The service accepts the code but leaves the access token out of its answer. The manager must
    // report that as a parse error and keep nothing, neither the state nor the refresh token.
    service.omitAccessToken(true);
    std::optional<Result<Unit>> sent, verified;
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    ASSERT_FALSE(verified->ok());
    EXPECT_EQ(verified->error().code, "parse");
    EXPECT_NE(manager->state(), AuthState::SignedIn);
    EXPECT_FALSE(store->stored());
    EXPECT_EQ(askToken().error().code, "signed_out");
}

TEST_F(AuthManagerTest, RestoreExchangesTheStoredToken) {
    const auto stored = service.issueRefreshToken();
    store->storeRefreshToken(RecordingTokenStore::kTarget, stored);
    std::optional<bool> restored;
    manager->restore([&](bool ok) { restored = ok; });
    // The state changes inside restore() itself, before a worker's answer can come through the UI
    // queue.
    EXPECT_EQ(manager->state(), AuthState::Restoring);
    EXPECT_EQ(askToken().error().code, "signed_out") << "no token is held while restoring";
    runUntil([&] { return restored.has_value(); });
    EXPECT_TRUE(*restored);
    EXPECT_EQ(states, (std::vector<AuthState>{AuthState::Restoring, AuthState::SignedIn}));
    // A refresh token is good for one exchange here, so the new one has to be stored in place of
    // the one just used, or the next start would present a spent token.
    EXPECT_NE(*store->stored(), stored) << "the rotated token replaces the old one";
    EXPECT_TRUE(service.refreshTokenValid(*store->stored()));
    EXPECT_EQ(manager->email(), FakeHostedAuth::kEmail);
}

TEST_F(AuthManagerTest, RestoreFailuresKeepTheTokenOnlyWhenTheServiceDidNotRefuseIt) {
    std::optional<bool> restored;
    manager->restore([&](bool ok) { restored = ok; });
    EXPECT_EQ(manager->state(), AuthState::Restoring) << "until the store has answered";
    runUntil([&] { return restored.has_value(); });
    EXPECT_FALSE(*restored) << "nothing stored";
    EXPECT_EQ(states, (std::vector<AuthState>{AuthState::Restoring, AuthState::SignedOut}));

    LogCapture log;
    store->storeRefreshToken(RecordingTokenStore::kTarget, "never-issued");
    // Cleared before each further restore. With the old value still there, runUntil would return
    // at once and the checks would see the earlier result.
    restored.reset();
    manager->restore([&](bool ok) { restored = ok; });
    runUntil([&] { return restored.has_value(); });
    EXPECT_FALSE(*restored);
    EXPECT_FALSE(store->stored()) << "a refused token is forgotten";
    EXPECT_TRUE(log.contains("[warning] auth: restore failed (400 refresh_token_not_found)"));
    EXPECT_TRUE(manager->sessionRefused()) << "the member is told why they are signed out";

    store->storeRefreshToken(RecordingTokenStore::kTarget, "kept-for-later");
    // The token is unknown to the service as well, but with the line cut the service never sees
    // it. Status 0 means no answer, and that is no reason to delete the token: a later start can
    // try it again.
    transport->cut = true;
    restored.reset();
    manager->restore([&](bool ok) { restored = ok; });
    runUntil([&] { return restored.has_value(); });
    EXPECT_FALSE(*restored);
    EXPECT_EQ(store->stored(), "kept-for-later");
    EXPECT_TRUE(log.contains("auth: restore failed (0 network)"));
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
    // The refused restore above set this flag, so it also shows that a new attempt clears it.
    EXPECT_FALSE(manager->sessionRefused()) << "a network that is down ended no session";
}

TEST_F(AuthManagerTest, TheTokenIsRefreshedBeforeItExpiresWithOneRequestForAllWaiters) {
    signInByCode();
    const auto first = askToken().value();
    // The session lasts 3600 s, which leaves 61 s. That is more than the 60 asked for, so the held
    // token is returned without a request.
    clock.advance(seconds(3600 - 61));
    EXPECT_EQ(askToken().value(), first) << "61 s left is enough for 60";
    EXPECT_EQ(service.count("refresh"), 0);

    clock.advance(seconds(1));
    std::vector<std::string> answers;
    manager->accessToken([&](Result<std::string> r) { answers.push_back("a:" + r.value()); }, seconds(60));
    manager->accessToken([&](Result<std::string> r) { answers.push_back("b:" + r.value()); }, seconds(60));
    // Checked before the UI queue runs: both callers are now waiting. The limit is strict, so a
    // token with exactly the validity asked for is refreshed.
    EXPECT_TRUE(answers.empty()) << "exactly 60 s left counts as too old";
    runUntil([&] { return answers.size() == 2; });
    EXPECT_EQ(service.count("refresh"), 1);
    const auto renewed = answers[0].substr(2);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(answers, (std::vector<std::string>{"a:" + renewed, "b:" + renewed}));
    EXPECT_EQ(states.back(), AuthState::SignedIn);
    // The two entries are AwaitingLink and SignedIn from the sign-in.
    EXPECT_EQ(states.size(), 2u) << "a refresh while signed in emits nothing";
    EXPECT_TRUE(service.refreshTokenValid(*store->stored()));

    // The upload asks for ten minutes.
    clock.advance(seconds(3000));
    // The renewed token has 600 s left, plenty for a caller that asks for 60. The one that asks
    // for 600 gets a refresh, by the same strict limit.
    EXPECT_NE(askToken(seconds(600)).value(), renewed);
    EXPECT_EQ(service.count("refresh"), 2);
}

TEST_F(AuthManagerTest, ATokenTheApiRejectedIsRenewedOnce) {
    signInByCode();
    const auto first = askToken().value();
    std::optional<Result<std::string>> renewed;
    // By the clock this token is still fresh, so accessToken() would return it again. The caller
    // passes the token that was rejected, which lets the manager see whether it still holds that
    // one.
    manager->renewAccessToken(first, [&](Result<std::string> r) { renewed = r; });
    runUntil([&] { return renewed.has_value(); });
    ASSERT_TRUE(renewed->ok());
    EXPECT_NE(renewed->value(), first);
    EXPECT_EQ(service.count("refresh"), 1);

    // A second request that failed with the old token gets the new one without another refresh.
    std::optional<Result<std::string>> again;
    manager->renewAccessToken(first, [&](Result<std::string> r) { again = r; });
    // No UI turn is needed: the token passed in differs from the one held now, so the newer one is
    // handed over before the call returns.
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->value(), renewed->value());
    EXPECT_EQ(service.count("refresh"), 1);
}

TEST_F(AuthManagerTest, ARefusedRefreshSignsOutBeforeTheWaitersHear) {
    signInByCode();
    // One refresh is answered with 401, a refusal that ends the session, unlike the 503 and the
    // network error in the back-off test.
    service.failRefreshes(1, 401);
    clock.advance(seconds(3600));
    std::vector<std::string> order;
    // The listener looks at the store at the moment of the signal, so the order it records covers
    // three steps: token deleted, state emitted, waiter answered.
    auto listener = manager->stateChanged.connect([&](AuthState s) {
        if (s == AuthState::SignedOut)
            order.push_back(store->stored() ? "signed out, token kept" : "signed out");
    });
    std::optional<Result<std::string>> answer;
    manager->accessToken(
        [&](Result<std::string> r) {
            order.push_back("waiter");
            answer = r;
        },
        seconds(60));
    runUntil([&] { return answer.has_value(); });
    EXPECT_EQ(order, (std::vector<std::string>{"signed out", "waiter"}));
    EXPECT_EQ(answer->error().status, 401);
    EXPECT_EQ(answer->error().code, "unexpected_failure") << "the refresh's own error, not signed_out";
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
    EXPECT_EQ(manager->userId(), "");
}

TEST_F(AuthManagerTest, FailedRefreshesBackOffInsteadOfRetryingAtOnce) {
    signInByCode();
    const auto held = askToken().value();
    clock.advance(seconds(3600 - 30)); // 30 s left: too old, still usable
    transport->cut = true;

    // The caller that starts a failing refresh hears its error, although the old token has 30 s
    // left. Callers that come during the pause get that token instead.
    auto first = askToken();
    EXPECT_EQ(first.error().status, 0);
    EXPECT_EQ(first.error().code, "network");
    EXPECT_EQ(manager->state(), AuthState::SignedIn);

    // Within the pause no request goes out; the token that still works is handed out.
    EXPECT_EQ(askToken().value(), held);
    clock.advance(seconds(4));
    EXPECT_EQ(askToken().value(), held);
    // The cut transport answers by itself, so failed attempts never show up in the service's
    // count.
    EXPECT_EQ(service.count("refresh"), 0);

    // Six seconds after the first failure the 5 s pause is over, so this call tries again and
    // fails, which starts a pause of 10 s.
    clock.advance(seconds(2)); // past the first 5 s pause
    EXPECT_EQ(askToken().error().code, "network");
    // Six seconds into the 10 s pause, 12 s after the first failure, with 18 s of the token left.
    // A pause that had stayed at 5 s would have let a request out here and returned an error.
    clock.advance(seconds(6));
    EXPECT_EQ(askToken().value(), held) << "the second pause is twice as long";

    // Now 42 s have passed since the first failure. The token ran out at 30 and the pause at 16,
    // so a refresh is both needed and allowed.
    clock.advance(seconds(30)); // expired, pause over
    transport->cut = false;
    const auto renewed = askToken();
    ASSERT_TRUE(renewed.ok());
    EXPECT_NE(renewed.value(), held);

    // Success resets the pause: the next failure waits only 5 s again.
    clock.advance(seconds(3600));
    service.failRefreshes(1, 503);
    EXPECT_EQ(askToken().error().status, 503);
    // Inside the pause and with the old token expired there is nothing to hand out, so the last
    // error is repeated. The count of 2 is the successful renewal and the one failed attempt.
    clock.advance(seconds(3));
    EXPECT_EQ(askToken().error().status, 503);
    EXPECT_EQ(service.count("refresh"), 2);
    // Six seconds after the failure, past a pause of 5 s. Had the pause gone on doubling, this
    // call would still get the 503.
    clock.advance(seconds(3));
    EXPECT_TRUE(askToken().ok());
}

TEST_F(AuthManagerTest, SignOutEndsTheSessionEverywhere) {
    signInByCode();
    const auto token = askToken().value();
    // The expired token makes the next request wait for a refresh, so there is a waiter for the
    // sign-out to answer.
    clock.advance(seconds(3600));
    std::optional<Result<std::string>> waiter;
    manager->accessToken([&](Result<std::string> r) { waiter = r; }, seconds(60));
    manager->signOut();
    ASSERT_TRUE(waiter.has_value()) << "waiters hear at once";
    EXPECT_EQ(waiter->error().code, "signed_out");
    EXPECT_EQ(waiter->error().status, 401);
    EXPECT_EQ(waiter->error().message, "You're signed out");
    EXPECT_FALSE(store->stored());
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
    // The refresh was already sent and isn't called back; it reaches the service beside the
    // logout. Its answer would bring a new token, so the drain below lets it arrive to show that
    // it doesn't revive the session.
    eventually([&] { return service.count("logout") == 1 && service.count("refresh") == 1; });
    ui.drain();
    EXPECT_EQ(service.loggedOutTokens(), std::vector<std::string>{token});
    EXPECT_FALSE(store->stored()) << "the late refresh answer is dropped";
    EXPECT_EQ(askToken().error().code, "signed_out");

    const auto emitted = states.size();
    const int deletes = store->deletes;
    manager->signOut();
    EXPECT_EQ(states.size(), emitted);
    // A second sign-out emits no state, as nothing changed, but still deletes the stored token, so
    // one that got left behind goes too.
    EXPECT_EQ(store->deletes, deletes + 1);
}

TEST_F(AuthManagerTest, SignOutDuringRestoreDropsTheRestore) {
    store->storeRefreshToken(RecordingTokenStore::kTarget, service.issueRefreshToken());
    bool called = false;
    manager->restore([&](bool) { called = true; });
    // The UI queue hasn't run since restore() began, so the stored token hasn't come back to the
    // manager. The sign-out gets in before the exchange with the service could start.
    manager->signOut();
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
    EXPECT_FALSE(store->stored());
    ui.drain();
    // An abandoned restore doesn't report failure: its callback is never run, so code that waits
    // for it must not count on an answer after a sign-out.
    EXPECT_FALSE(called);
    EXPECT_EQ(service.count("refresh"), 0) << "the stored token's answer came after the sign-out";
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
}

TEST_F(AuthManagerTest, AfterShutdownNothingNewStarts) {
    std::optional<Result<Unit>> sent;
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    // Shutting down while a link is awaited ends the attempt and leaves the manager signed out.
    manager->shutdown();
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
    std::optional<Result<Unit>> verified;
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    // The refusal comes before verifyCode() returns, without a worker or the UI queue, so a caller
    // still gets an answer when these are about to stop.
    ASSERT_TRUE(verified.has_value());
    EXPECT_EQ(verified->error().code, "stopping");
}

} // namespace
} // namespace sonvela::test
