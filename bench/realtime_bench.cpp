// Publications per second from the loopback realtime server through the client and the realtime
// service to an event listener on the UI queue, with the latency of the last one.
#include "core/executor.h"
#include "realtime/realtime_service.h"
#include "support/realtime_test_server.h"
#include "support/ui_queue.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>

using namespace sonvela;
using namespace sonvela::realtime;

namespace {

// A sign-in source for a user who is signed in from the start. It hands out its fixed token inside
// the call itself, so the service can connect without any account exchange. Nothing here emits
// `changed`: listeners are connected to it but not called.
class SignedIn final : public SignInSource {
public:
    SignInState signInState() const override { return SignInState::SignedIn; }
    Connection watchSignIn(std::function<void(SignInState)> listener) override {
        return changed.connect(std::move(listener));
    }
    void accessToken(std::chrono::seconds, TokenDone done) override { done(std::string("bench-token")); }
    Signal<SignInState> changed;
};

} // namespace

static void BM_PublicationsToUiListener(benchmark::State& state) {
    const int messages = static_cast<int>(state.range(0));
    test::RealtimeTestServer server;
    server.start();
    test::UiQueue ui;
    Executor executor(ui.poster(), 1);
    SignedIn auth;
    ClientSeams seams;
    seams.socket = makeBeastTransport([] {
        TransportOptions options;
        options.allowPlainLoopback = true;
        return options;
    }());
    // Declared after the server, the queue, the executor and the sign-in source, so it is
    // destroyed before them.
    RealtimeService service(executor, auth, server.url(), "bench", std::move(seams));
    // Being connected is not enough: a message published before the server has seen a subscription
    // would not be counted, and the loop below would wait for it in vain.
    if (!ui.runUntil([&] { return service.state() == ConnectionState::Connected; }) ||
        !server.waitUntil([&] { return !server.commands("subscribe").empty(); })) {
        state.SkipWithError("the realtime client did not connect");
        return;
    }
    ui.runUntil([] { return false; }, std::chrono::milliseconds(50)); // let the subscription confirm

    int received = 0;
    std::chrono::steady_clock::time_point lastArrived;
    auto listener = service.events.connect([&](const Event&) {
        if (++received == messages)
            lastArrived = std::chrono::steady_clock::now();
    });
    double lastLatencyUs = 0;
    const nlohmann::json data{{"type", "voxlet.new"}, {"voxlet_id", "5f0c3a1e-1b2d-4c5e-8f90-123456789abc"}};
    for (auto _ : state) {
        received = 0;
        std::chrono::steady_clock::time_point lastSent;
        for (int i = 0; i < messages; ++i) {
            // The stamp is taken before the last publish, and the UI queue is drained only after
            // the whole batch is sent. The latency therefore includes the wait behind the messages
            // still queued ahead of the last one.
            if (i == messages - 1)
                lastSent = std::chrono::steady_clock::now();
            server.publish(kPublicFeedChannel, data);
        }
        if (!ui.runUntil([&] { return received == messages; }, std::chrono::seconds(60))) {
            state.SkipWithError("publications were lost");
            return;
        }
        // Overwritten on each pass, so the counter reports the final iteration and not a mean.
        lastLatencyUs = std::chrono::duration<double, std::micro>(lastArrived - lastSent).count();
    }
    state.SetItemsProcessed(state.iterations() * messages);
    state.counters["last_latency_us"] = lastLatencyUs;
}
// Wall-clock time, because much of the work happens off the benchmark's thread and its CPU time
// would make the rate look too high.
BENCHMARK(BM_PublicationsToUiListener)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
