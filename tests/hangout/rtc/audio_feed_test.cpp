// A track's feed with both kinds of reader: sinks read lent frames in place on the feeding thread,
// queues get frames of their own, and a closed sink is never called again, not even by a frame that
// was being fed while it closed.

#include "hangout/rtc/audio_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace sonvela::rtc {
namespace {

TEST(FrameFeed, SinksReadLentFramesInPlaceAndQueuesGetTheirOwnCopy) {
    FrameFeed feed;
    std::vector<const int16_t*> seen;
    std::vector<std::thread::id> threads;
    auto sink = std::make_shared<FrameSink>([&](const AudioFrameView& frame) {
        seen.push_back(frame.samples);
        threads.push_back(std::this_thread::get_id());
    });
    auto queue = std::make_shared<FrameQueue>(4);
    feed.attach(sink);
    feed.attach(queue);

    const std::vector<int16_t> lent{1, 2, 3, 4, 5, 6};
    feed.feed(AudioFrameView{lent.data(), lent.size(), 16000, 2, 3});
    ASSERT_EQ(seen, std::vector<const int16_t*>{lent.data()}) << "the sink read the library's own buffer";
    EXPECT_EQ(threads.front(), std::this_thread::get_id());
    AudioFrame copied;
    ASSERT_TRUE(queue->pop(copied));
    EXPECT_EQ(copied.samples(), lent);
    EXPECT_NE(copied.data(), lent.data());
    EXPECT_EQ(copied.sampleRate(), 16000);
    EXPECT_EQ(copied.samplesPerChannel(), 3);

    // A frame of its own reaches both as well; readers that went, and a sink attached after the end,
    // are left alone.
    queue.reset();
    feed.feed(AudioFrame({7, 8}, 48000, 1, 2));
    EXPECT_EQ(seen.size(), 2u);
    sink.reset();
    feed.feed(AudioFrame({9}, 48000, 1, 1));
    feed.end();
    int late = 0;
    auto afterEnd = std::make_shared<FrameSink>([&](const AudioFrameView&) { ++late; });
    feed.attach(afterEnd);
    feed.feed(AudioFrame({10}, 48000, 1, 1));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(late, 0);
}

// The voice behind a sink may be released once close returns: a frame in the handler is waited for,
// and none comes after.
TEST(FrameFeed, CloseWaitsForTheFrameInHandAndNoneComesAfter) {
    FrameFeed feed;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> handlerDone{false};
    auto sink = std::make_shared<FrameSink>([&](const AudioFrameView&) {
        if (calls.fetch_add(1) == 0) {
            entered.set_value();
            released.wait();
            handlerDone.store(true);
        }
    });
    feed.attach(sink);
    const std::vector<int16_t> samples(480, 100);
    std::thread library([&] { feed.feed(AudioFrameView{samples.data(), samples.size(), 48000, 1, 480}); });
    entered.get_future().wait();

    auto closed = std::async(std::launch::async, [&] {
        sink->close();
        return handlerDone.load();
    });
    EXPECT_EQ(closed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "close returned while the handler still had the frame";
    release.set_value();
    EXPECT_TRUE(closed.get()) << "close returned before the handler finished";
    library.join();
    feed.feed(AudioFrameView{samples.data(), samples.size(), 48000, 1, 480});
    EXPECT_EQ(calls.load(), 1) << "a frame reached the sink after it closed";
}

} // namespace
} // namespace sonvela::rtc
