// A backend made when the room layer starts: its maker runs on a thread of its own, so starting the
// layer returns at once; joins wait for it and go through what it made; a maker that fails, throws
// or makes nothing leaves rooms joining without sound and says why; a join waits only so long.

#include "hangout/rtc/deferred_backend.h"
#include "hangout/rtc/room.h"
#include "hangout/wait_until.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace sonvela::rtc {
namespace {

using namespace std::chrono_literals;

// Records the joins it is asked for and refuses them, so that the test sees the call went through.
class CountingBackend final : public Backend {
public:
    bool carriesMedia() const override { return true; }
    std::shared_ptr<BackendSession> join(const std::string& url, const std::string&, const RoomOptions&,
                                         std::shared_ptr<EventSink>) override {
        lastUrl = url;
        ++joins;
        return nullptr;
    }
    std::atomic<int> joins{0};
    std::string lastUrl;
};

// Holds a maker until the test lets it go.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

TEST(DeferredBackend, StartReturnsWhileTheMakerRunsAndAJoinWaitsForWhatItMade) {
    auto made = std::make_shared<CountingBackend>();
    Gate gate;
    std::atomic<std::thread::id> makerThread;
    auto backend = DeferredBackend::create([&]() -> Result<std::shared_ptr<Backend>> {
        makerThread = std::this_thread::get_id();
        gate.opened.wait();
        return std::shared_ptr<Backend>(made);
    });
    EXPECT_FALSE(backend->ready());
    // Starting returns although the maker is held (were it the maker's thread, it would not).
    auto started = std::async(std::launch::async, [&] { backend->start(); });
    const bool returned = started.wait_for(10s) == std::future_status::ready;
    if (!returned)
        gate.open.set_value(); // let the test end
    ASSERT_TRUE(returned) << "start waited for the maker";
    EXPECT_TRUE(test::waitUntil([&] { return makerThread.load() != std::thread::id(); }));
    EXPECT_NE(makerThread.load(), std::this_thread::get_id());
    EXPECT_TRUE(backend->carriesMedia()) << "a room joining meanwhile waits to learn";
    EXPECT_EQ(backend->silenceReason(), "");

    auto joined = std::async(std::launch::async, [&] {
        Room room(backend);
        return room.connect("ws://127.0.0.1:1/rooms/a", "token", RoomOptions{});
    });
    EXPECT_EQ(joined.wait_for(50ms), std::future_status::timeout) << "the join waits for the maker";
    gate.open.set_value();
    EXPECT_FALSE(joined.get()); // the made backend refuses, and was asked
    EXPECT_EQ(made->joins.load(), 1);
    EXPECT_EQ(made->lastUrl, "ws://127.0.0.1:1/rooms/a");
    EXPECT_TRUE(backend->ready());
    EXPECT_TRUE(backend->carriesMedia());
    backend->start(); // once only
    backend->stop();
}

TEST(DeferredBackend, AMakerThatFailsLeavesRoomsJoiningWithoutSoundAndSaysWhy) {
    struct Case {
        const char* what;
        DeferredBackend::Maker maker;
        const char* reason;
    };
    const Case cases[] = {
        {"an error",
         [] {
             return Result<std::shared_ptr<Backend>>(Error{
                 0, "livekit_missing", "Hangouts have no sound here: the library isn't installed.", ""});
         },
         "Hangouts have no sound here: the library isn't installed."},
        {"an error without a sentence",
         [] {
             return Result<std::shared_ptr<Backend>>(Error{0, "x", "", ""});
         },
         "Hangouts have no sound in this copy of Sonvela."},
        {"nothing made", [] { return Result<std::shared_ptr<Backend>>(std::shared_ptr<Backend>()); },
         "Hangouts have no sound in this copy of Sonvela."},
        {"a throw", []() -> Result<std::shared_ptr<Backend>> { throw std::runtime_error("dlopen blew up"); },
         "Hangouts have no sound in this copy of Sonvela."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        auto backend = DeferredBackend::create(c.maker);
        Room room(backend);
        // The join itself starts a maker nobody started, and lands on the null backend.
        EXPECT_TRUE(room.connect("ws://127.0.0.1:1/rooms/a", "token", RoomOptions{}));
        EXPECT_FALSE(room.localParticipant().expired());
        EXPECT_FALSE(backend->carriesMedia());
        EXPECT_EQ(backend->silenceReason(), c.reason);
        EXPECT_TRUE(log.contains(std::string("hangout: hangouts join without sound: ") + c.reason));
        room.disconnect(DisconnectReason::ClientInitiated);
    }
}

// A service without a media server hands out no WebSocket address: the room joins at once without
// sound and says why, and the next room with a media server's address carries sound again.
TEST(DeferredBackend, AJoinWithoutAMediaServersAddressJoinsWithoutSound) {
    auto made = std::make_shared<CountingBackend>();
    auto backend = DeferredBackend::create([&] { return Result<std::shared_ptr<Backend>>(made); });
    for (const std::string url : {"", "loopback://hangouts/hg-book-club", "http://127.0.0.1:1/rooms/a"}) {
        SCOPED_TRACE(url);
        test::LogCapture log;
        Room room(backend);
        EXPECT_TRUE(room.connect(url, "token", RoomOptions{}));
        EXPECT_FALSE(room.localParticipant().expired());
        EXPECT_FALSE(backend->carriesMedia());
        EXPECT_EQ(
            backend->silenceReason(),
            "This hangout has no sound: the service runs no media server. People and chat work as usual.");
        EXPECT_TRUE(log.contains("hangout: the service gave no media server's address"));
        room.disconnect(DisconnectReason::ClientInitiated);
    }
    EXPECT_EQ(made->joins.load(), 0);
    Room room(backend);
    EXPECT_FALSE(room.connect("wss://media.example/rooms/a", "token", RoomOptions{}));
    EXPECT_EQ(made->joins.load(), 1);
    EXPECT_TRUE(backend->carriesMedia());
    EXPECT_EQ(backend->silenceReason(), "");
}

TEST(DeferredBackend, AJoinWaitsForTheMakerOnlySoLong) {
    test::LogCapture log;
    Gate gate;
    auto backend = DeferredBackend::create(
        [&]() -> Result<std::shared_ptr<Backend>> {
            gate.opened.wait();
            return std::shared_ptr<Backend>(std::make_shared<CountingBackend>());
        },
        50ms);
    Room room(backend);
    EXPECT_FALSE(room.connect("ws://127.0.0.1:1/rooms/a", "token", RoomOptions{}));
    EXPECT_TRUE(log.contains("hangout: join refused: the room backend wasn't ready within 50 ms"));
    gate.open.set_value();
    EXPECT_TRUE(test::waitUntil([&] { return backend->ready(); }));
}

TEST(DeferredBackend, TheLayersStartRunsTheMaker) {
    std::atomic<int> runs{0};
    auto backend = DeferredBackend::create([&]() -> Result<std::shared_ptr<Backend>> {
        ++runs;
        return std::shared_ptr<Backend>(std::make_shared<CountingBackend>());
    });
    ASSERT_TRUE(initialize(LogLevel::Warn));
    EXPECT_TRUE(test::waitUntil([&] { return backend->ready(); }));
    shutdown(); // waits for the maker, which has finished
    EXPECT_EQ(runs.load(), 1);
}

} // namespace
} // namespace sonvela::rtc
