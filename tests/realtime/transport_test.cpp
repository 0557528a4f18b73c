// The Beast transport on its own: TLS verification, the plain-connection rule, compression
// negotiation, close reporting, and refused or cut upgrades.
#include "realtime/websocket_transport.h"
#include "support/realtime_test_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "transport_options.h"
#include "upgrade_gate.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace sonvela::realtime::testing {

using namespace std::chrono_literals;

namespace {

/// One transport with its notices recorded.
struct Probe {
    explicit Probe(TransportOptions options) : socket(makeBeastTransport(std::move(options))) {
        // These run on the network thread, so each goes through note(). They are set before open()
        // starts the socket, so no notice can come too early.
        socket->setHandlers(SocketHandlers{
            [this](const std::string& text) { note([&] { messages.push_back(text); }); },
            [this] { note([&] { opened = true; }); },
            [this](int code, const std::string& reason) { note([&] { closes.emplace_back(code, reason); }); },
        });
    }
    // The network thread notifies `changed`; it must end before the members go.
    ~Probe() { socket->stop(); }
    // Changes the records under the mutex that until() checks them with, and releases it before
    // notifying, so the woken test thread finds it free.
    template <typename Fn> void note(Fn fn) {
        {
            std::lock_guard lock(mutex);
            fn();
        }
        changed.notify_all();
    }
    // The predicate runs with the mutex held, so it must not call note() or until() itself. A
    // condition that already holds returns at once; one that never does gives false after 10 s.
    template <typename Pred> bool until(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, pred);
    }
    // May be called again after stop(). The records aren't reset, so closes adds up over the
    // attempts and opened stays true once set.
    void open(const std::string& url) {
        socket->configure(url, {{"User-Agent", "probe"}});
        socket->start();
    }

    // Declared first and so destroyed last, after the mutex and the records. Member order
    // therefore can't end the network thread in time, and the destructor has to call stop().
    std::unique_ptr<WebSocketTransport> socket;
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    std::vector<std::string> messages;
    std::vector<std::pair<int, std::string>> closes;
};

class TlsTransport : public ::testing::Test {
protected:
    void startServer(const std::vector<std::string>& names) {
        certificates = test::writeTestCertificates(folder.path(), names);
        server = std::make_unique<test::RealtimeTestServer>(
            test::RealtimeTestServer::Tls{certificates.certificateFile, certificates.keyFile});
        server->start();
    }
    test::TempDir folder;
    test::TestCertificates certificates;
    std::unique_ptr<test::RealtimeTestServer> server;
};

} // namespace

TEST_F(TlsTransport, TrustedCertificateForTheAddressConnects) {
    startServer({"IP:127.0.0.1"});
    Probe probe(trusting(certificates.authorityFile));
    probe.open(server->url());
    ASSERT_TRUE(probe.until([&] { return probe.opened; }));
    probe.socket->send(R"({"id":1,"connect":{"token":"t"}})");
    ASSERT_TRUE(probe.until([&] { return !probe.messages.empty(); }));
    EXPECT_NE(probe.messages[0].find("\"connect\""), std::string::npos);
    // The count is read straight after this without waiting, so stop() has to report the close
    // before it returns.
    probe.socket->stop();
    ASSERT_EQ(probe.closes.size(), 1u);
    EXPECT_EQ(probe.closes[0], (std::pair<int, std::string>{1000, "Normal closure"}));
}

TEST_F(TlsTransport, UntrustedOrMisnamedCertificatesAreRefused) {
    struct Case {
        std::vector<std::string> names;
        bool trustAuthority;
    };
    // Each case breaks one condition: the first is made out to the right address but its authority
    // isn't trusted, the second is trusted but names another host.
    for (const auto& c : {Case{{"IP:127.0.0.1"}, false}, Case{{"DNS:other.example"}, true}}) {
        startServer(c.names);
        Probe probe(trusting(c.trustAuthority ? certificates.authorityFile : ""));
        probe.open(server->url());
        ASSERT_TRUE(probe.until([&] { return !probe.closes.empty(); }));
        EXPECT_FALSE(probe.opened);
        EXPECT_EQ(probe.closes[0].first, kAbnormalClose);
        EXPECT_NE(probe.closes[0].second.find("certificate verify failed"), std::string::npos)
            << probe.closes[0].second;
        EXPECT_EQ(server->openConnections(), 0u);
        probe.socket->stop();
        // The old server goes before startServer() writes the next certificate into the same
        // folder.
        server.reset();
    }
}

TEST(PlainTransport, PlainConnectionsNeedTheLocalProfileAndDeflateIsOffered) {
    test::RealtimeTestServer server;
    server.start();
    {
        Probe refused(TransportOptions{});
        // The refusal comes through the close handler like other failures. The zero accepted
        // connections below show that it was decided before the server was reached.
        refused.open(server.url());
        ASSERT_TRUE(refused.until([&] { return !refused.closes.empty(); }));
        EXPECT_EQ(refused.closes[0],
                  (std::pair<int, std::string>{1006, "unencrypted realtime connections are not allowed"}));
        EXPECT_EQ(server.accepted(), 0u);
    }
    {
        Probe bad(plainLoopback());
        bad.open("http://127.0.0.1:1/");
        ASSERT_TRUE(bad.until([&] { return !bad.closes.empty(); }));
        EXPECT_EQ(bad.closes[0].first, 1006);
    }
    Probe probe(plainLoopback());
    probe.open(server.url());
    ASSERT_TRUE(probe.until([&] { return probe.opened; }));
    auto headers = server.lastHeaders();
    EXPECT_EQ(headers["User-Agent"], "probe");
    EXPECT_NE(headers["Sec-WebSocket-Extensions"].find("permessage-deflate"), std::string::npos);
    // The probe's own notice must carry this code and reason, and the server must get the code.
    // Each side is waited for separately, since either may finish first.
    probe.socket->close(4001, "no ping");
    ASSERT_TRUE(probe.until([&] { return !probe.closes.empty(); }));
    EXPECT_EQ(probe.closes[0], (std::pair<int, std::string>{4001, "no ping"}));
    EXPECT_TRUE(server.waitUntil([&] { return server.lastClientClose().first == 4001; }));
    probe.socket->stop(); // after the close: nothing more is reported
    EXPECT_EQ(probe.closes.size(), 1u);
}

TEST(PlainTransport, RefusedOrCutUpgradesEndAtOnceAndStopIsBounded) {
    using Answer = UpgradeGate::Answer;
    test::RealtimeTestServer server;
    const int serverPort = server.start();
    struct Case {
        Answer answer;
        const char* reasonHas;
    };
    for (const auto& c : {Case{Answer::Decline503, "(503)"}, Case{Answer::Decline403, "(403)"},
                          Case{Answer::Reset, ""}, Case{Answer::Hang, ""}}) {
        // The script holds one answer: the first attempt gets it, and the second, after the stop,
        // reaches the server.
        UpgradeGate gate(serverPort, {c.answer});
        Probe probe(plainLoopback());
        probe.open(gate.url());
        if (c.answer == Answer::Hang) {
            // No close comes while the gate stays silent, so its count tells when the request has
            // arrived and stop() will meet an upgrade in flight. The server only lends its waiting
            // here.
            ASSERT_TRUE(server.waitUntil([&] { return gate.attempts() == 1; }));
        } else {
            // Reported at once, not after the minute of the handshake time-out.
            ASSERT_TRUE(probe.until([&] { return !probe.closes.empty(); }));
            EXPECT_EQ(probe.closes[0].first, kAbnormalClose);
            EXPECT_NE(probe.closes[0].second.find(c.reasonHas), std::string::npos) << probe.closes[0].second;
        }
        // Whatever the attempt is doing, stopping it (and so starting the next) does not wait on it.
        const auto before = std::chrono::steady_clock::now();
        probe.socket->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
        // For the three failing answers the close was already noted and stop() must not add
        // another; for Hang it is stop() that brings it.
        ASSERT_EQ(probe.closes.size(), 1u);
        probe.open(gate.url()); // passed through this time
        ASSERT_TRUE(probe.until([&] { return probe.opened; }));
        probe.socket->stop();
        EXPECT_EQ(probe.closes.size(), 2u);
    }
}

} // namespace sonvela::realtime::testing
