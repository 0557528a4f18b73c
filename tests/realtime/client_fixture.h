/*
 * Runs a CentrifugeClient against an in-process server and makes its asynchronous behaviour
 * checkable step by step. The client's callbacks append to vectors under the fixture's mutex and
 * wake `until`, which tests its condition under the same lock; facts on the server's side are
 * awaited through the server's own wait. Back-off, refresh and silence limits follow the manual
 * clock, so they pass only when a test advances it, while the worker goes on ticking in real time.
 * A test sets up the server's answers, calls makeClient and then connects.
 */
#pragma once
// A realtime client against the loopback test server, with a manual clock, a fast worker tick,
// no jitter, and every callback recorded.

#include "realtime/centrifuge_client.h"
#include "support/manual_clock.h"
#include "support/realtime_test_server.h"
#include "transport_options.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace sonvela::realtime::testing {

using namespace std::chrono_literals;
using nlohmann::json;

class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override { port = server.start(); }
    void TearDown() override {
        // The client goes first: its destruction still reports channels as off and closes the
        // socket, which needs the fixture's vectors and a running server.
        client.reset();
        server.stop();
    }

    /// Answers token requests from `tokens` in order, then with "token-N".
    void answerTokens(CentrifugeClient::TokenCallback done) {
        std::unique_lock lock(mutex);
        ++tokenRequests;
        std::optional<Result<std::string>> answer;
        if (!tokens.empty()) {
            answer = std::move(tokens.front());
            tokens.pop_front();
        }
        // The number counts queued answers too: after three of them the next request gets
        // "token-4".
        const int n = tokenRequests;
        // The lock is released before answering, because the client may report something from
        // within `done`, and `record` would then wait for the same non-recursive mutex forever.
        lock.unlock();
        done(answer ? std::move(*answer) : Result<std::string>("token-" + std::to_string(n)));
    }

    void makeClient(std::vector<std::string> wanted = {}, std::string url = {}) {
        ClientSeams seams;
        seams.socket = makeBeastTransport(plainLoopback());
        seams.clock = &clock;
        seams.tick = 2ms;
        seams.uniform = [] { return 0.0; };
        CentrifugeClient::Callbacks callbacks{
            [this](const std::string& channel, const json& data) {
                record([&] { publications.emplace_back(channel, data); });
            },
            [this](ConnectionState s) { record([&] { states.push_back(s); }); },
            [this](const std::string& channel, bool on) {
                record([&] { channelStates.emplace_back(channel, on); });
            },
            [this](bool all) { record([&] { recovered.push_back(all); }); },
            [this](const std::string& line) { record([&] { logLines.push_back(line); }); },
        };
        client = std::make_unique<CentrifugeClient>(
            CentrifugeClient::Options{url.empty() ? server.url() : url, "desktop", "0.4.10", 500, 20000},
            [this](CentrifugeClient::TokenCallback done) { answerTokens(std::move(done)); },
            std::move(callbacks), std::move(seams));
        // Subscribing before connect sends nothing yet; the channels are asked for in this order
        // once the client is connected.
        for (const auto& channel : wanted)
            client->subscribe(channel);
    }

    template <typename Fn> void record(Fn fn) {
        {
            std::lock_guard lock(mutex);
            fn();
        }
        // Notified after the lock is released, so a woken waiter can take the mutex at once.
        changed.notify_all();
    }

    /// Waits until `done` (called with the fixture's lock held) holds.
    template <typename Pred> bool until(Pred done, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex);
        // The condition is looked at again when something is recorded, not when the server alone
        // changes.
        return changed.wait_for(lock, limit, [&] { return done(); });
    }
    /// Lets the worker run a good number of ticks, for checks that something did not happen.
    void settle() { std::this_thread::sleep_for(60ms); }

    /// Returns once the client has handled every frame the server sent before this call: frames
    /// are handled in order, so a publication pushed now arrives after them.
    bool barrier() {
        // The number keeps a second barrier from matching the first one's publication. Marks stay
        // in `publications`, so tests that count its entries must include them.
        const auto mark = "barrier-" + std::to_string(++barriers);
        server.sendRaw(json{{"push", {{"channel", "barrier"}, {"pub", {{"data", mark}}}}}}.dump());
        return until([&] {
            for (const auto& [channel, data] : publications)
                if (data == mark)
                    return true;
            return false;
        });
    }

    bool connected() { return client->state() == ConnectionState::Connected; }
    // The state can be Connected a moment before its notice is recorded, so `states` may still
    // lack it when this returns.
    bool waitConnected() {
        return server.waitUntil([&] { return connected(); });
    }
    // Takes no lock: `until` already holds the mutex while it runs its condition, and locking
    // again would deadlock. The text may match any part of a line.
    std::size_t countLog(const std::string& text) {
        std::size_t n = 0;
        for (const auto& line : logLines)
            n += line.find(text) != std::string::npos;
        return n;
    }
    bool hasLog(const std::string& text) {
        for (const auto& line : logLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::size_t confirmedCount(const std::string& channel, bool on) {
        std::size_t n = 0;
        for (const auto& [c, s] : channelStates)
            n += c == channel && s == on;
        return n;
    }

    test::RealtimeTestServer server;
    int port = 0;
    int barriers = 0;
    test::ManualClock clock;
    // Declared before the mutex and the vectors, so it would outlive them in plain member
    // destruction; the reset in TearDown prevents that.
    std::unique_ptr<CentrifugeClient> client;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Result<std::string>> tokens;
    int tokenRequests = 0;
    std::vector<std::pair<std::string, json>> publications;
    std::vector<ConnectionState> states;
    std::vector<std::pair<std::string, bool>> channelStates;
    std::vector<bool> recovered;
    std::vector<std::string> logLines;
};

} // namespace sonvela::realtime::testing
