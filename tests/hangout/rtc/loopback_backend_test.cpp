// The loopback backend as a room sees it: two rooms on one address hear each other, participants
// of the test's making come and go, and what a room publishes can be read back.

#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/audio_stream.h"
#include "hangout/rtc/loopback_backend.h"
#include "hangout/rtc/null_backend.h"
#include "hangout/rtc/process.h"
#include "hangout/rtc/room.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace sonvela::rtc {
namespace {

// Writes down every event as one short line, on whatever thread it came.
class Recorder : public RoomDelegate {
public:
    // Returns a copy made under the lock, so a test can compare it while another thread is still
    // adding lines.
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Matches a whole line, not a part of one. It takes no lock of its own, because lines() locks
    // m_mutex and a std::mutex can't be locked twice by one thread.
    bool has(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // Gives the track last subscribed from that identity, or null when there was none.
    // Unsubscribing does not remove the entry, and a second track replaces the first: once eve's
    // camera arrives, her microphone can no longer be had here.
    std::shared_ptr<Track> track(const std::string& identity) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_tracks.find(identity);
        return it == m_tracks.end() ? nullptr : it->second;
    }

    void onParticipantConnected(Room&, const ParticipantConnectedEvent& e) override {
        add("joined " + e.participant->identity());
    }
    void onParticipantDisconnected(Room&, const ParticipantDisconnectedEvent& e) override {
        add("left " + e.participant->identity());
    }
    // The source is written as its number; the tests below expect 2 for a microphone and 1 for a
    // camera.
    void onTrackPublished(Room&, const TrackPublishedEvent& e) override {
        add("published " + e.participant->identity() + " " + std::to_string(e.publication->source()));
    }
    void onTrackSubscribed(Room&, const TrackSubscribedEvent& e) override {
        {
            // The inner scope gives the lock back before add() takes the same mutex. Storing the
            // track ahead of the line means that whoever sees "subscribed" can already fetch the
            // track.
            std::lock_guard lock(m_mutex);
            m_tracks[e.participant->identity()] = e.track;
        }
        add("subscribed " + e.participant->identity());
    }
    void onTrackUnsubscribed(Room&, const TrackUnsubscribedEvent& e) override {
        add("unsubscribed " + e.participant->identity());
    }
    void onTrackMuted(Room&, const TrackMutedEvent& e) override { add("muted " + e.participant->identity()); }
    void onTrackUnmuted(Room&, const TrackUnmutedEvent& e) override {
        add("unmuted " + e.participant->identity());
    }
    // Keeps the order in which the speakers were given, so a test can check the order as well as
    // the names.
    void onActiveSpeakersChanged(Room&, const ActiveSpeakersChangedEvent& e) override {
        std::string line = "speakers";
        for (auto* p : e.speakers)
            line += " " + p->identity();
        add(line);
    }
    void onParticipantMetadataChanged(Room&, const ParticipantMetadataChangedEvent& e) override {
        add("metadata " + e.participant->identity() + " " + e.metadata);
    }
    void onDisconnected(Room&, const DisconnectedEvent& e) override {
        add("disconnected " + std::to_string(static_cast<int>(e.reason)));
    }
    void onReconnecting(Room&, const ReconnectingEvent&) override { add("reconnecting"); }
    void onReconnected(Room&, const ReconnectedEvent&) override { add("reconnected"); }

private:
    void add(std::string line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    // Guards both m_lines and m_tracks; mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::map<std::string, std::shared_ptr<Track>> m_tracks;
};

constexpr const char* kAddress = "loopback://hangouts/hg-1";

// Fills the frame with one value, so a single sample is enough to recognise it. The buffer holds
// frames times channels samples: the defaults give 480 * 2 = 960, which is 10 ms at 48000 Hz.
AudioFrame tone(int16_t value, int channels = 2, int frames = 480) {
    return AudioFrame(std::vector<int16_t>(static_cast<std::size_t>(frames) * channels, value), 48000,
                      channels, frames);
}

// The order of the members matters: they are destroyed in reverse, so the room goes first and its
// delegate is still alive for whatever the room does while closing.
struct Joined {
    Recorder events;
    std::unique_ptr<Room> room;
};

// Joined lives on the heap so that the address of events, which the room keeps as its delegate,
// stays the same when the result is handed on. The delegate is set before connect so that events
// caused by the join itself are recorded too. A failed connect is only noted by EXPECT_TRUE, since
// ASSERT_TRUE can't be used in a function that returns a value.
std::unique_ptr<Joined> join(const std::shared_ptr<LoopbackBackend>& backend, const std::string& identity) {
    auto joined = std::make_unique<Joined>();
    joined->room = std::make_unique<Room>(backend);
    joined->room->setDelegate(&joined->events);
    EXPECT_TRUE(joined->room->connect(kAddress, loopbackToken(identity, identity + " name"), RoomOptions{}));
    return joined;
}

// The room must be connected: the weak pointer to its local participant is locked and used without
// a check.
std::shared_ptr<LocalAudioTrack> publishMic(Room& room, const std::shared_ptr<AudioSource>& source) {
    auto track = LocalAudioTrack::createLocalAudioTrack("microphone", source);
    TrackPublishOptions options;
    options.source = TrackSource::Microphone;
    room.localParticipant().lock()->publishTrack(track, options);
    return track;
}

TEST(LoopbackBackend, TwoRoomsOnOneAddressHearEachOther) {
    auto backend = std::make_shared<LoopbackBackend>();
    auto a = join(backend, "ann");
    auto b = join(backend, "bob");
    // Checked without waiting, because the event has already been delivered when bob's connect
    // returns.
    EXPECT_TRUE(a->events.has("joined bob"));
    ASSERT_EQ(b->room->remoteParticipants().size(), 1u);
    EXPECT_EQ(b->room->remoteParticipants()[0].lock()->identity(), "ann");

    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = publishMic(*a->room, source);
    EXPECT_TRUE(b->events.has("published ann 2"));
    ASSERT_TRUE(b->events.track("ann"));

    auto stream = AudioStream::fromTrack(b->events.track("ann"), AudioStream::Options{10, "", "", 2, 48000});
    ASSERT_TRUE(stream);
    source->captureFrame(tone(1234), 20);
    AudioFrameEvent event;
    ASSERT_TRUE(stream->read(event));
    EXPECT_EQ(event.frame.samplesPerChannel(), 480);
    EXPECT_EQ(event.frame.data()[0], 1234);

    // What ann sent can be read back by the test too.
    const auto sent = backend->space(kAddress)->takeFrames("ann");
    // Reading the stream did not use up this frame: the space keeps its own recording beside what
    // bob's reader gets.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data()[5], 1234);

    track->mute();
    EXPECT_TRUE(b->events.has("muted ann"));
    EXPECT_TRUE(backend->space(kAddress)->microphoneOf("ann")->muted);

    // Destroying the room without calling disconnect must count as leaving, so bob loses both the
    // track and the participant.
    a.reset();
    EXPECT_TRUE(b->events.has("unsubscribed ann"));
    EXPECT_TRUE(b->events.has("left ann"));
    EXPECT_TRUE(b->room->remoteParticipants().empty());
}

TEST(LoopbackBackend, RoomsOnOtherAddressesHearNothing) {
    auto backend = std::make_shared<LoopbackBackend>();
    auto a = join(backend, "ann");
    // Declared before the room so that it outlives the room that points to it.
    Recorder events;
    Room other(backend);
    other.setDelegate(&events);
    ASSERT_TRUE(other.connect("loopback://hangouts/hg-2", loopbackToken("bob", "Bob"), RoomOptions{}));
    EXPECT_TRUE(other.remoteParticipants().empty());
    EXPECT_TRUE(a->events.lines().empty());
}

TEST(LoopbackBackend, PeersOfTheTestPublishFeedAndLeave) {
    auto backend = std::make_shared<LoopbackBackend>();
    auto space = backend->space(kAddress);
    auto early = space->addParticipant("eve", "Eve", R"({"handRaised":true})");
    // Muted from the start, yet still subscribed to. No "muted" line is expected for it below,
    // only the later "unmuted".
    const auto earlyMic = early->publishMic(true);
    auto a = join(backend, "ann");
    // Tracks already there are told once the join is done.
    EXPECT_TRUE(a->events.has("subscribed eve"));
    EXPECT_EQ(a->room->remoteParticipants()[0].lock()->metadata(), R"({"handRaised":true})");

    auto stream = AudioStream::fromTrack(a->events.track("eve"), AudioStream::Options{10, "", "", 2, 48000});
    ASSERT_TRUE(stream);
    // Fed from the test's own thread while the room's reader waits.
    std::thread feeder([&] { early->feed(tone(77, 1, 160)); });
    AudioFrameEvent event;
    ASSERT_TRUE(stream->read(event));
    // Joined only after the read has returned, so the read may begin before or after the feeding.
    feeder.join();
    EXPECT_EQ(event.frame.numChannels(), 1);
    EXPECT_EQ(event.frame.data()[0], 77);

    early->setMuted(earlyMic, false);
    early->publishTrack(TrackKind::Video, TrackSource::Camera);
    early->setMetadata("{}");
    space->setActiveSpeakers({"eve", "ann"});
    early->leave();
    EXPECT_FALSE(stream->read(event)) << "the stream ends with its track";

    // There is no "joined eve", since she was there before ann. Her leaving gives "unsubscribed"
    // twice, once for the microphone and once for the camera, and "left" comes after both.
    const std::vector<std::string> expected = {
        "published eve 2", "subscribed eve",   "unmuted eve",      "published eve 1",  "subscribed eve",
        "metadata eve {}", "speakers eve ann", "unsubscribed eve", "unsubscribed eve", "left eve"};
    EXPECT_EQ(a->events.lines(), expected);
}

TEST(LoopbackBackend, TheServerEndsRoomsForAReason) {
    auto backend = std::make_shared<LoopbackBackend>();
    auto space = backend->space(kAddress);
    auto a = join(backend, "ann");
    auto b = join(backend, "bob");
    space->reconnecting("ann");
    space->reconnected("ann");
    space->disconnect("ann", DisconnectReason::ParticipantRemoved);
    // The inner parentheses keep the commas of the braced list from being taken as separate macro
    // arguments. The 4 is the number of ParticipantRemoved.
    EXPECT_EQ(a->events.lines(),
              (std::vector<std::string>{"joined bob", "reconnecting", "reconnected", "disconnected 4"}));
    EXPECT_TRUE(b->events.has("left ann"));

    // The same identity joining again ends its earlier room.
    auto again = join(backend, "bob");
    EXPECT_TRUE(b->events.has("disconnected 2"));
    // One bob, not two: the earlier member is taken out when the new one comes in, and ann was
    // removed above.
    EXPECT_EQ(space->identities(), std::vector<std::string>{"bob"});
}

TEST(LoopbackBackend, JoinsCanBeHeldAndRefused) {
    auto backend = std::make_shared<LoopbackBackend>();
    auto space = backend->space(kAddress);
    space->refuseConnects(1);
    Room refused(backend);
    EXPECT_FALSE(refused.connect(kAddress, loopbackToken("ann", "Ann"), RoomOptions{}));
    // The single refusal was used up by the connect before, so this one fails because of its token
    // alone.
    EXPECT_FALSE(refused.connect(kAddress, "not a loopback token", RoomOptions{}));
    EXPECT_TRUE(refused.localParticipant().expired());

    space->holdConnects(true);
    // A plain bool is enough: the thread writes it, and it is read only after joiner.join().
    bool joined = false;
    std::thread joiner([&] {
        Room held(backend);
        joined = held.connect(kAddress, loopbackToken("ann", "Ann"), RoomOptions{});
    });
    // The hold is released only once the join is known to be waiting; otherwise the release could
    // come first and nothing would have been held.
    ASSERT_TRUE(space->waitFor([&] { return space->waitingJoins() == 1; }));
    space->holdConnects(false);
    joiner.join();
    EXPECT_TRUE(joined);
    // The two are the refused join and the held one, so a refusal counts as a join as well.
    EXPECT_EQ(space->joins(), 2) << "a token of another kind never reaches the space";
}

TEST(LoopbackBackend, NoEventReachesADestroyedRoom) {
    auto backend = std::make_shared<LoopbackBackend>();
    auto space = backend->space(kAddress);
    auto peer = space->addParticipant("eve", "Eve");
    auto a = join(backend, "ann");
    // Shows that a delivery does reach the room while it lives, which gives the false result after
    // the reset its meaning.
    EXPECT_TRUE(space->fire("ann", [](Room&, RoomDelegate&) {}));
    // Only the room goes; its recorder stays in Joined, so the test can still check that eve's
    // later track left no line.
    a->room.reset();
    EXPECT_FALSE(
        space->fire("ann", [](Room&, RoomDelegate&) { ADD_FAILURE() << "delivered to a gone room"; }));
    peer->publishMic();
    EXPECT_TRUE(a->events.lines().empty());
}

TEST(NullBackend, JoinsAloneAndCarriesNoSound) {
    auto backend = std::make_shared<NullBackend>();
    EXPECT_FALSE(backend->carriesMedia());
    Recorder events;
    Room room(backend);
    room.setDelegate(&events);
    // An empty address is refused, and the same room can still connect afterwards.
    EXPECT_FALSE(room.connect("", "token", RoomOptions{}));
    ASSERT_TRUE(room.connect("wss://media.example/rtc", "token", RoomOptions{}));
    EXPECT_TRUE(room.remoteParticipants().empty());
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = publishMic(room, source);
    ASSERT_TRUE(track->publication());
    source->captureFrame(tone(5), 20);
    track->mute();
    EXPECT_TRUE(track->publication()->muted());
    room.localParticipant().lock()->unpublishTrack(track->publication()->sid());
    // Unpublishing an id that the participant does not have throws instead of being ignored.
    EXPECT_THROW(room.localParticipant().lock()->unpublishTrack("TR_none"), std::runtime_error);
    EXPECT_TRUE(room.disconnect(DisconnectReason::ClientInitiated));
    // What the room does itself, its own disconnect included, is not reported to its delegate.
    EXPECT_TRUE(events.lines().empty());
}

TEST(AudioSource, RefusesFramesOfAnotherShape) {
    AudioSource source(48000, 2, 0);
    // Each refused frame is wrong in one respect. This one is a well-formed mono frame given to a
    // stereo source.
    EXPECT_THROW(source.captureFrame(tone(1, 1), 20), std::invalid_argument);
    // Rate and channels fit, but 10 samples can't hold the 480 * 2 = 960 that the frame claims.
    EXPECT_THROW(source.captureFrame(AudioFrame(std::vector<int16_t>(10), 48000, 2, 480), 20),
                 std::invalid_argument);
    // Here the 960 samples are right and only the rate differs from the source's 48000.
    EXPECT_THROW(source.captureFrame(AudioFrame(std::vector<int16_t>(960), 16000, 2, 480), 20),
                 std::invalid_argument);
    EXPECT_NO_THROW(source.captureFrame(tone(1), 20));
}

TEST(RtcProcess, MessagesBelowTheStartedLevelAreNotForwarded) {
    std::vector<std::string> seen;
    // The callback refers to the local vector, so it is cleared below before the test returns; a
    // later message would otherwise write to a vector that is gone.
    setLogCallback([&](LogLevel level, const std::string& target, const std::string& message) {
        seen.push_back(std::to_string(static_cast<int>(level)) + " " + target + " " + message);
    });
    initialize(LogLevel::Warn);
    emitLog(LogLevel::Info, "x", "quiet");
    emitLog(LogLevel::Warn, "x", "loud");
    emitLog(LogLevel::Error, "y", "louder");
    setLogCallback(nullptr);
    // Warn is written as 3 and Error as 4. The started level itself still passes, and only the
    // Info message is held back.
    EXPECT_EQ(seen, (std::vector<std::string>{"3 x loud", "4 y louder"}));
}

} // namespace
} // namespace sonvela::rtc
