#pragma once
// A playback controller over a fake service whose voxlet audio address is a local Opus clip, with
// callbacks queued for the test to run. Fixtures take it as a base next to ::testing::Test and call
// `api.shutdown()` in their TearDown.

#include "api/api_client.h"
#include "audio/content_player.h"
#include "audio/opus_fixture.h"
#include "core/executor.h"
#include "playback/playback_controller.h"
#include "sdk/models/voxlet.h"
#include "support/fake_http_transport.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/ui_queue.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace sonvela::test {

class PlaybackRig {
public:
    /// Writes a sine clip of `seconds` and has the service hand out its address (with `audioStatus`);
    /// every other request gets an empty object. False where the clip could not be written.
    bool serveClip(double seconds) {
        clip = (dir.path() / "clip.opus").string();
        if (!writeSineOpus(clip, seconds, 440))
            return false;
        fake.onRequest([this](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            using nlohmann::json;
            if (r.url.find("/audio") != std::string::npos)
                return http::HttpResponse{
                    audioStatus,
                    {},
                    audioStatus == 200
                        ? json{{"success", true}, {"data", {{"signedUrl", clip}, {"variant", "opus"}}}}.dump()
                        : json{{"success", false}}.dump(),
                    r.url};
            return http::HttpResponse{200, {}, "{}", r.url};
        });
        return true;
    }

    static sdk::models::Voxlet voxlet(std::string id, std::string title = "Morning walk") {
        sdk::models::Voxlet v;
        v.public_id = std::move(id);
        v.title = std::move(title);
        v.author.username = "ana";
        return v;
    }

    /// Runs posted callbacks and checks `done` until it holds or ten seconds pass.
    template <typename Pred> bool pumpUntil(Pred done) {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            ui.drain();
            if (done())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    /// Returns once the one worker has run every job queued before this call (it takes them in
    /// order), fire-and-forget requests included.
    bool workerCaughtUp() {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        pool.post([reached] { reached->store(true); });
        return pumpUntil([&] { return reached->load(); });
    }

    TempDir dir;
    std::string clip;
    int audioStatus = 200;
    UiQueue ui;
    FakeHttpTransport fake;
    api::NoTokenSource none;
    api::ApiClient api{pool, none, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    ManualClock clock;
    audio::ContentPlayer player;
    playback::PlaybackController controller{api, player, clock};
    // Last, so it goes first: a request still running when a test ends finishes while the client and
    // transport it uses are still there.
    Executor pool{ui.poster(), 1};
};

} // namespace sonvela::test
