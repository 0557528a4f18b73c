// Sign-in through the e-mail's link, with the test playing the browser. These bind the fixed
// callback ports, so their binary runs serially.
#include "auth_fixture.h"
#include "port_holder.h"

#include "core/logging.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace sonvela::test {
namespace {

using auth::AuthState;

/// Where the link of the e-mail returns to: port and path with query.
struct Target {
    int port = 0;
    // Starts at the slash after the port and already holds the query with the state, so further
    // parameters are appended with a leading '&'.
    std::string path;
};

Target targetOf(const std::string& redirect) {
    const std::string prefix = "http://127.0.0.1:";
    EXPECT_EQ(redirect.rfind(prefix, 0), 0u) << redirect;
    const auto slash = redirect.find('/', prefix.size());
    return {std::stoi(redirect.substr(prefix.size(), slash - prefix.size())), redirect.substr(slash)};
}

/// A browser's request whose connection is made, and taken by the server, before the constructor
/// returns: a later request of the same server is only answered after it was accepted.
class RawVisit {
public:
    // The order matters: the raw request goes out first, then a second client's request has to be
    // answered, and only then does the reader start. Without the second request the caller could
    // run on while the connection still waits in the listen queue.
    RawVisit(int port, const std::string& path) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // "Connection: close" has the server close after its answer, which is what ends the read
        // loop below.
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        EXPECT_EQ(::send(m_socket, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        // The path has no state, so a refusal is expected here; any answer will do, since it is
        // the accepting that counts.
        httplib::Client later("127.0.0.1", port);
        EXPECT_TRUE(later.Get("/sonvela/callback")); // answered: ours was accepted before it
        m_reader = std::thread([this] {
            char buffer[1024];
            // recv gives 0 when the server closes and -1 on an error; both end the loop, and what
            // came until then is kept.
            for (ssize_t n; (n = ::recv(m_socket, buffer, sizeof buffer, 0)) > 0;)
                m_answer.append(buffer, static_cast<std::size_t>(n));
        });
    }
    ~RawVisit() {
        // Needed when a test never asked for the answer: destroying a joinable thread ends the
        // program. The socket is closed after the join, so the descriptor is not taken away from a
        // recv still in progress.
        if (m_reader.joinable())
            m_reader.join();
        ::close(m_socket);
    }
    /// The whole answer, once the server closed the connection.
    const std::string& answer() {
        // The join makes m_answer readable here without a lock, as its writer has ended. A second
        // call finds nothing to join and returns the same text.
        if (m_reader.joinable())
            m_reader.join();
        return m_answer;
    }

private:
    int m_socket = -1;
    // Assigned in the constructor's body, when m_answer, declared after it, exists already; the
    // destructor joins it before either member goes.
    std::thread m_reader;
    std::string m_answer;
};

class LinkSignInTest : public AuthFixture {
protected:
    // With the default ports the manager opens a real callback server; the tests below see it on
    // 48300 to 48309.
    LinkSignInTest() : AuthFixture(auth::LoopbackPorts{}) {}

    /// Sends the link and waits until the service accepted it; returns where it leads.
    Target sendLink() {
        // Filled by a callback that holds a reference to this local, so the wait below has to come
        // before the return.
        std::optional<Result<Unit>> sent;
        manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
        EXPECT_TRUE(ui.runUntil([&] { return sent.has_value(); }));
        // Expectations do not leave the function, so sent may still be empty here if the wait gave
        // up; the check before -> covers that.
        EXPECT_TRUE(sent && sent->ok());
        EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
        EXPECT_TRUE(manager->listeningForLink());
        return targetOf(service.lastRedirect());
    }

    /// Opens the address in "the browser".
    httplib::Result visit(const Target& target, const std::string& extra) {
        // A new client for each visit means a new connection. The result converts to false when no
        // answer came, which is how the tests see that the server has stopped.
        httplib::Client browser("127.0.0.1", target.port);
        return browser.Get(target.path + extra);
    }

    // Takes what follows "state=", 6 characters long, up to the end of the path. It therefore
    // works on the address as sent, where the state is the last parameter, and not on one with a
    // code appended.
    static std::string stateOf(const Target& target) {
        return target.path.substr(target.path.find("state=") + 6);
    }

    /// The nonce of the finishing page the link's own address is answered with.
    std::string nonceOf(const Target& target) {
        // A visit without code, error or tokens delivers no result, so the attempt stays open and
        // the test can go on with the same target.
        const auto page = visit(target, "");
        EXPECT_TRUE(page);
        if (!page)
            return {};
        const std::string needle = "params.set(\"nonce\", '";
        const auto at = page->body.find(needle);
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos)
            return {};
        // The needle ends with the opening quote, so the nonce runs from there to the next quote:
        // for 'ab12' the difference of the two positions is 4.
        return page->body.substr(at + needle.size(),
                                 page->body.find('\'', at + needle.size()) - at - needle.size());
    }
};

TEST_F(LinkSignInTest, TheLinkSignsInThroughTheLoopbackCallback) {
    const auto target = sendLink();
    EXPECT_GE(target.port, 48300);
    EXPECT_LE(target.port, 48309);
    EXPECT_EQ(target.path.rfind("/sonvela/callback?state=", 0), 0u) << target.path;

    const auto page = visit(target, "&code=" + service.linkCode());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The visit is answered on the server's side; the exchange and the change of state need the UI
    // queue to run, which happens here.
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
    EXPECT_EQ(service.count("pkce"), 1) << "the code was traded with our verifier";
    EXPECT_EQ(manager->email(), FakeHostedAuth::kEmail);
    // What is stored has to be a refresh token the service still accepts, not merely some token.
    EXPECT_TRUE(service.refreshTokenValid(*store->stored()));
    EXPECT_FALSE(manager->listeningForLink());
    // The refusal is polled for, because the server may take a moment to stop after the manager
    // reports that it no longer listens.
    eventually([&] { return !visit(target, "&code=again"); }); // the server is stopped
}

// The browser hears "You're signed in" only once the code is traded and the account checked; until
// then its page says it is finishing.
TEST_F(LinkSignInTest, TheBrowserIsToldTheOutcomeOnlyOnceTheProgramKnowsIt) {
    const auto target = sendLink();
    // visit() does not run the UI queue, so at this point the code is delivered but not traded,
    // and the page must not claim success.
    const auto page = visit(target, "&code=" + service.linkCode());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<h1 id=\"status\">Finishing sign-in…</h1>"), std::string::npos);
    EXPECT_EQ(page->body.find("<h1>You're signed in"), std::string::npos);

    // The page's ask, made while the UI thread has not traded the code yet, is held until it has.
    RawVisit ask(target.port, "/sonvela/outcome?state=" + stateOf(target));
    // The ask has its own socket and reader thread because a plain Get would block this thread,
    // and the held answer depends on the UI queue that this thread runs.
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
    // The blank line that ends the headers is part of the match, so the body has to be exactly
    // this word and not merely end with it.
    EXPECT_TRUE(ask.answer().ends_with("\r\n\r\nsigned-in")) << ask.answer();
    EXPECT_EQ(service.count("pkce"), 1);
}

// A code that another account's exchange answers is told as a failure, not a sign-in.
TEST_F(LinkSignInTest, TheBrowserHearsThatACodeOfAnotherAccountDidNotSignIn) {
    std::optional<Result<Unit>> sent;
    // The address asked for differs from that of the account the service signs in, so the code
    // itself is good and the account check is what fails.
    manager->sendMagicLink("someone-else@example.test", [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    const auto target = targetOf(service.lastRedirect());
    ASSERT_EQ(visit(target, "&code=" + service.linkCode())->status, 200);
    RawVisit ask(target.port, "/sonvela/outcome?state=" + stateOf(target));
    // The state is AwaitingLink before and after the refusal, so the end of listening is the
    // change to wait for.
    runUntil([&] { return !manager->listeningForLink(); });
    EXPECT_TRUE(ask.answer().ends_with("\r\n\r\nfailed")) << ask.answer();
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
}

// When the wait ends nothing reads a visit any more: the server stops, so a late visit is refused
// instead of told it signed in. The clock is the test's, so the 900 s take no time.
TEST_F(LinkSignInTest, AVisitAfterTheWaitEndedIsRefusedAndTheCodeStillSignsIn) {
    // Set before makeManager(), so that the manager built there gets this wait.
    linkWait = std::chrono::seconds(900);
    makeManager();
    int failures = 0;
    // Connected after makeManager(), because the signal belongs to the manager and the one before
    // has been replaced.
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    const auto target = sendLink();
    ASSERT_TRUE(visit(target, "")) << "listening while the wait lasts";
    // One second short of the 900. Draining the queue gives an end that came too early the chance
    // to show before the check.
    clock.advance(std::chrono::seconds(899));
    ui.drain();
    EXPECT_TRUE(manager->listeningForLink());
    // 899 + 1 = 900 s reaches the deadline, and the wait ends without any visit.
    clock.advance(std::chrono::seconds(1));
    runUntil([&] { return !manager->listeningForLink(); });
    eventually([&] { return !visit(target, "&code=" + service.linkCode()); });
    EXPECT_EQ(service.count("pkce"), 0);
    // A wait that runs out is no failed link: linkFailed stays silent and the attempt remains open
    // for the typed code.
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);

    std::optional<Result<Unit>> verified;
    // The typed code needs no callback server, only the attempt that is still pending.
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    EXPECT_TRUE(verified->ok());
}

TEST_F(LinkSignInTest, TokensHandedOverByTheFinishingPageSignIn) {
    const auto target = sendLink();
    const auto nonce = nonceOf(target);

    // The service's own issued pair, as if its redirect carried them in the fragment.
    const auto refresh = service.issueRefreshToken();
    // The pair is read from the end of the list: the refresh token just issued is last and its
    // access token stands before it, so with 2 entries this is index 0.
    const auto access = service.issuedTokens()[service.issuedTokens().size() - 2];
    httplib::Client browser("127.0.0.1", target.port);
    httplib::Params form = {{"access_token", access},
                            {"refresh_token", refresh},
                            {"expires_in", "900"},
                            {"nonce", nonce},
                            {"state", stateOf(target)}};
    // The post is answered with 204, no content, as the finishing page sent it and not a person
    // opening an address.
    ASSERT_EQ(browser.Post("/sonvela/callback", form)->status, 204);
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
    // Tokens arrive without an exchange, so one request for their user tells the manager whose
    // they are.
    EXPECT_EQ(service.count("user"), 1);
    EXPECT_EQ(manager->userId(), FakeHostedAuth::kUserId);
    EXPECT_EQ(store->stored(), refresh);
    // 839 s after the sign-in 61 s of the posted 900 are left, and the token is still handed out
    // rather than a new one. This shows that expires_in was taken from the form.
    clock.advance(std::chrono::seconds(900 - 61));
    EXPECT_EQ(askToken().value(), access);
}

// What any page or local process can send without the link: refused, and the sign-in still waits
// for the link, which then still signs in.
TEST_F(LinkSignInTest, VisitsAndPostsWithoutTheAttemptsStateAreRefusedAndTheSignInStaysPending) {
    int failures = 0;
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    const auto target = sendLink();
    const auto state = stateOf(target);
    const auto nonce = nonceOf(target);
    // An assertion, because searching a body for an empty nonce finds it at position 0 and the
    // check in the loop below would fail for the wrong reason.
    ASSERT_FALSE(nonce.empty());
    const std::string bare = "/sonvela/callback";
    httplib::Client browser("127.0.0.1", target.port);
    // Besides missing and wrong states, the list holds the right code without a state, the nonce
    // in the state's place, and the state with one more letter: the value has to match as a whole.
    const std::vector<std::string> queries = {
        "?error=access_denied",
        "?state=wrong&error=access_denied",
        "?code=" + service.linkCode(),
        "?state=" + nonce + "&code=" + service.linkCode(),
        "",
        "?state=",
        "?state=" + state + "x",
    };
    for (const auto& query : queries) {
        const auto answer = browser.Get(bare + query);
        ASSERT_TRUE(answer) << query;
        EXPECT_EQ(answer->status, 403) << query;
        EXPECT_EQ(answer->body.find(nonce), std::string::npos) << query << ": the nonce stays ours";
    }
    // The token belongs to the right account and the nonce is right, so the state alone decides
    // about the posts below.
    const auto access = service.issueSessionFor(FakeHostedAuth::kEmail).first;
    for (const auto& posted :
         {httplib::Params{{"access_token", access}, {"nonce", nonce}},
          httplib::Params{{"access_token", access}, {"nonce", nonce}, {"state", "wrong"}},
          httplib::Params{{"access_token", access}, {"nonce", nonce}, {"state", nonce}}}) {
        const auto answer = browser.Post(bare, posted);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403);
    }
    // Runs whatever the refused requests might have queued; without it the checks below could pass
    // just because nothing had been handled yet.
    ui.drain();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
    EXPECT_TRUE(manager->listeningForLink());
    // Neither an exchange nor an account check was asked of the service, so the refusals happened
    // in the callback server itself.
    EXPECT_EQ(service.count("pkce") + service.count("user"), 0);

    ASSERT_EQ(visit(target, "&code=" + service.linkCode())->status, 200);
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
    EXPECT_EQ(failures, 0);
}

// Tokens of some other account, handed over through the finishing page, never sign in; the case
// of the address does not make it another one.
TEST_F(LinkSignInTest, TokensOfAnotherAddressAreRefused) {
    LogCapture log;
    int failures = 0;
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    const auto target = sendLink();
    // Nonce and state of the post below are right, so the server takes it; what refuses these
    // tokens is the comparison of accounts afterwards.
    const auto [access, refresh] = service.issueSessionFor("intruder@example.test");
    httplib::Client browser("127.0.0.1", target.port);
    httplib::Params form = {{"access_token", access},
                            {"refresh_token", refresh},
                            {"nonce", nonceOf(target)},
                            {"state", stateOf(target)}};
    ASSERT_EQ(browser.Post("/sonvela/callback", form)->status, 204);
    runUntil([&] { return failures == 1; });
    EXPECT_EQ(service.count("user"), 1);
    EXPECT_TRUE(
        log.contains("[warning] auth: the link didn't sign in (the tokens belong to another account)"));
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
    // Nothing of the refused account stays behind: no address, no stored token, and a request for
    // a token reports that nobody is signed in.
    EXPECT_EQ(manager->email(), "");
    EXPECT_FALSE(store->stored());
    EXPECT_EQ(askToken().error().code, "signed_out");

    // The same address typed in other letters is the same account.
    std::optional<Result<Unit>> sent;
    manager->sendMagicLink("Mira@Example.TEST", [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    // The new send has its own state and nonce and perhaps another port, so address, client and
    // form are all made again.
    const auto again = targetOf(service.lastRedirect());
    const auto [ownAccess, ownRefresh] = service.issueSessionFor(FakeHostedAuth::kEmail);
    httplib::Client browser2("127.0.0.1", again.port);
    httplib::Params own = {{"access_token", ownAccess},
                           {"refresh_token", ownRefresh},
                           {"nonce", nonceOf(again)},
                           {"state", stateOf(again)}};
    ASSERT_EQ(browser2.Post("/sonvela/callback", own)->status, 204);
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
    // The address reported is spelled as the account has it, not as it was typed.
    EXPECT_EQ(manager->email(), FakeHostedAuth::kEmail);
    EXPECT_EQ(store->stored(), ownRefresh);
}

// A code whose exchange names another account than the one asked for does not sign in either.
TEST_F(LinkSignInTest, ACodeThatSignsInAnotherAddressIsRefused) {
    int failures = 0;
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    std::optional<Result<Unit>> sent;
    manager->sendMagicLink("someone-else@example.test", [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    const auto target = targetOf(service.lastRedirect());
    ASSERT_EQ(visit(target, "&code=" + service.linkCode())->status, 200);
    runUntil([&] { return failures == 1; });
    // The code was traded, once; the refusal comes from the account named in the answer, and
    // nothing is stored.
    EXPECT_EQ(service.count("pkce"), 1);
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
    EXPECT_FALSE(store->stored());
}

TEST_F(LinkSignInTest, AReplayedVisitIsRefusedAndTheCodeTradedOnce) {
    const auto target = sendLink();
    const auto code = service.linkCode();
    ASSERT_EQ(visit(target, "&code=" + code)->status, 200);
    // The UI thread has not run yet, so the server still answers: the same visit again, or another
    // code, is refused.
    for (const auto& again : {code, std::string("other")}) {
        const auto replay = visit(target, "&code=" + again);
        ASSERT_TRUE(replay);
        // 409 and not 403: the state is right, but the attempt already has its result. The first
        // code counts whether the second is the same or not.
        EXPECT_EQ(replay->status, 409);
        EXPECT_NE(replay->body.find("This link was already used"), std::string::npos);
    }
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
    // Drained once more after the sign-in, so a second exchange still waiting in the queue would
    // be counted.
    ui.drain();
    EXPECT_EQ(service.count("pkce"), 1);
}

TEST_F(LinkSignInTest, ALinkThatCameBackWithAnErrorIsReportedAndTheCodeStillWorks) {
    LogCapture log;
    int failures = 0;
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    const auto target = sendLink();
    // The state is right, so the error is accepted as the attempt's result; 200 says that the
    // visit was taken, not that it worked.
    ASSERT_EQ(visit(target, "&error=access_denied")->status, 200);
    runUntil([&] { return failures == 1; });
    // The visit carried no error_description, so nothing follows the space after the error.
    EXPECT_TRUE(log.contains("[warning] auth: the link didn't sign in (access_denied )"));
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
    EXPECT_FALSE(manager->listeningForLink());

    std::optional<Result<Unit>> verified;
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    EXPECT_TRUE(verified->ok());
}

TEST_F(LinkSignInTest, ACodeFromAnotherAttemptFailsTheExchange) {
    LogCapture log;
    int failures = 0;
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    const auto target = sendLink();
    // The callback server checks the state but cannot judge a code, so it takes this one; the
    // service refuses it at the exchange.
    ASSERT_EQ(visit(target, "&code=not-the-issued-code")->status, 200);
    runUntil([&] { return failures == 1; });
    EXPECT_TRUE(log.contains("auth: the link didn't sign in (400 bad_code_verifier)"));
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
}

TEST_F(LinkSignInTest, ATakenPortMovesTheRedirectToTheNextOne) {
    // Takes the first port before the send, since the send is what opens the server. Both bounds
    // are included: 48300 to 48300 is one port.
    PortHolder held(48300, 48300);
    const auto target = sendLink();
    EXPECT_EQ(target.port, 48301);
    ASSERT_EQ(visit(target, "&code=" + service.linkCode())->status, 200);
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
}

TEST_F(LinkSignInTest, WithEveryPortTakenOnlyTheCodeCanFinish) {
    PortHolder held(48300, 48309);
    std::optional<Result<Unit>> sent;
    // Sent by hand, as sendLink() expects a listening server and a redirect address, and here
    // there is neither.
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    EXPECT_TRUE(sent->ok());
    // With no port to return to, the mail is still asked for but without a callback address, and
    // the send counts as a success.
    EXPECT_EQ(service.lastRedirect(), "");
    EXPECT_FALSE(manager->listeningForLink());
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
}

TEST_F(LinkSignInTest, CancellingStopsListeningAndACodeStillFinishes) {
    const auto target = sendLink();
    manager->cancelSignIn();
    // The state changes within the call, without the UI queue running; the server's stop is waited
    // for separately.
    EXPECT_EQ(manager->state(), AuthState::SignedOut);
    eventually([&] { return !visit(target, "&code=" + service.linkCode()); });

    sendLink();
    int failures = 0;
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    std::optional<Result<Unit>> verified;
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    EXPECT_TRUE(verified->ok());
    // Finishing with the typed code ends the wait for the link as well, and that end is not
    // reported as a failed link.
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(manager->listeningForLink());
}

TEST_F(LinkSignInTest, TheLinkWaitLeavesThePoolFree) {
    // With a single worker, a code check can only be answered if the wait is not on it.
    manager.reset();
    // The manager was dropped first because it works on the executor that this assignment
    // destroys; makeManager() then builds one on the single worker.
    executor = std::make_unique<Executor>(ui.poster(), 1);
    // Measured on the test's clock, which is not advanced here, so the wait cannot run out and
    // free the worker by itself.
    linkWait = std::chrono::minutes(10);
    makeManager();
    sendLink();
    std::optional<Result<Unit>> verified;
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    EXPECT_TRUE(verified->ok());
}

TEST_F(LinkSignInTest, AWaitThatTimesOutSaysNothingAndTheCodeStillWorks) {
    linkWait = std::chrono::milliseconds(30);
    makeManager();
    int failures = 0;
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    sendLink();
    // Advances by exactly the wait's length, which is enough to reach the deadline.
    clock.advance(linkWait);
    ASSERT_TRUE(ui.waitPending()); // the wait's empty answer
    ui.drain();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(manager->state(), AuthState::AwaitingLink);
    std::optional<Result<Unit>> verified;
    manager->verifyCode(FakeHostedAuth::kCode, [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });
    EXPECT_TRUE(verified->ok());
    EXPECT_EQ(manager->state(), AuthState::SignedIn);
}

TEST_F(LinkSignInTest, ASecondSendReplacesTheServerAndTheVerifier) {
    const auto first = sendLink();
    // Read before the second send, after which linkCode() gives the new link's code.
    const auto firstCode = service.linkCode();
    const auto second = sendLink();
    int failures = 0;
    auto listener = manager->linkFailed.connect([&] { ++failures; });
    // The second server may have got the first one's port. The old address would then reach a live
    // server and be answered, so the missing answer is checked only when the ports differ.
    if (second.port != first.port) {
        EXPECT_FALSE(visit(first, "&code=" + firstCode));
    }
    ASSERT_EQ(visit(second, "&code=" + service.linkCode())->status, 200);
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
    EXPECT_EQ(failures, 0);
}

// A file that cannot be opened gives an empty text. The test below also looks for a line that must
// be there, so an empty log does not pass.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SecretsStayOutOfTheLog : public AuthFixture {
protected:
    // The second argument is a recognisable text that the test later looks for in the log.
    SecretsStayOutOfTheLog() : AuthFixture(auth::LoopbackPorts{}, "KNOWNSECRET7f3a") {}
};

TEST_F(SecretsStayOutOfTheLog, AWholeSignInLeavesNoTokenCodeOrVerifierInTheLogFile) {
    TempDir folder;
    auto previous = spdlog::default_logger();
    initLogging(folder.path(), "sonvela");
    // At trace level the finest messages are written too, so the checks below cover them as well.
    spdlog::set_level(spdlog::level::trace);

    // Link sign-in with the browser, a refresh, a refused code, a restore and a sign-out.
    std::optional<Result<Unit>> sent;
    manager->sendMagicLink(FakeHostedAuth::kEmail, [&](Result<Unit> r) { sent = r; });
    runUntil([&] { return sent.has_value(); });
    const auto target = targetOf(service.lastRedirect());
    // The same cut as stateOf(), which belongs to a fixture this class does not derive from.
    const auto state = target.path.substr(target.path.find("state=") + 6);
    const auto linkCode = service.linkCode();
    httplib::Client browser("127.0.0.1", target.port);
    ASSERT_EQ(browser.Get(target.path + "&code=" + linkCode)->status, 200);
    runUntil([&] { return manager->state() == AuthState::SignedIn; });
    // An hour later the access token has run out, so asking for one makes the manager refresh and
    // issues further tokens to look for.
    clock.advance(std::chrono::seconds(3600));
    ASSERT_TRUE(askToken().ok());
    std::optional<Result<Unit>> verified;
    // The outcome does not matter here, only that a refused code leaves no trace in the log.
    manager->verifyCode("999999", [&](Result<Unit> r) { verified = r; });
    runUntil([&] { return verified.has_value(); });

    // The new manager shares the fixture's store, so restore() starts from the refresh token the
    // first one left there.
    makeManager();
    std::optional<bool> restored;
    manager->restore([&](bool ok) { restored = ok; });
    runUntil([&] { return restored.has_value(); });
    ASSERT_TRUE(*restored);
    manager->signOut();
    eventually([&] { return service.count("logout") == 1; });

    // Messages may still be buffered, so they are written out before the file is read.
    spdlog::default_logger()->flush();
    const auto log = readFile(folder.path() / "sonvela.log");
    spdlog::set_default_logger(previous);

    // Proves that the log was captured at all; without it the searches for missing texts would
    // pass on an empty file.
    EXPECT_NE(log.find("auth: loopback listening on 127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("KNOWNSECRET7f3a"), std::string::npos) << log;
    EXPECT_EQ(log.find(linkCode), std::string::npos) << log;
    EXPECT_EQ(log.find(state), std::string::npos) << log;
    EXPECT_EQ(log.find("999999"), std::string::npos) << log;
    EXPECT_EQ(log.find(FakeHostedAuth::kCode), std::string::npos) << log;
    // Sign-in, refresh and restore issue a pair each, 3 x 2 = 6. The bound keeps the loop below
    // from passing on a short list.
    ASSERT_GE(service.issuedTokens().size(), 6u);
    for (const auto& token : service.issuedTokens())
        EXPECT_EQ(log.find(token), std::string::npos) << token;
}

} // namespace
} // namespace sonvela::test
