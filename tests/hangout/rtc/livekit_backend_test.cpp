// The LiveKit backend against a fake library: what it asks the library for a join, a publish, a
// capture, a mute and a leave; how the library's events become the room's delegate calls; that
// every handle the library gives is dropped once; and that silence and refusals end in refusals.

#include "core/executor.h"
#include "core/named_thread.h"
#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/audio_stream.h"
#include "hangout/rtc/fake_livekit.h"
#include "hangout/rtc/livekit_backend.h"
#include "hangout/rtc/livekit_client.h"
#include "hangout/rtc/livekit_host.h"
#include "hangout/rtc/livekit_library.h"
#include "hangout/rtc/livekit_mic_tap.h"
#include "hangout/rtc/process.h"
#include "hangout/rtc/room.h"
#include "hangout/session/rtc_room.h"
#include "hangout/wait_until.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace sonvela::rtc {
namespace {

// Frames of silence a mute sends after the last frame, so the far end hears the sound end.
constexpr auto kMuteSilence = std::size_t(rtc::livekit::MicTap::kMuteSilenceFrames);

using test::FakeLiveKit;
using Kind = lkffi::FfiRequest;

// Writes down every event as one short line.
class EventRecorder : public RoomDelegate {
public:
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool waitFor(std::size_t count) const {
        for (int i = 0; i < 5000; ++i) {
            if (lines().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::shared_ptr<Track> track(const std::string& identity) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_tracks.find(identity);
        return it == m_tracks.end() ? nullptr : it->second;
    }

    void onParticipantConnected(Room&, const ParticipantConnectedEvent& e) override {
        add("joined " + e.participant->identity() + " " + e.participant->name());
    }
    void onParticipantDisconnected(Room&, const ParticipantDisconnectedEvent& e) override {
        add("left " + e.participant->identity() + " " + std::to_string(static_cast<int>(e.reason)));
    }
    void onTrackPublished(Room&, const TrackPublishedEvent& e) override {
        add("published " + e.participant->identity() + " " + e.publication->sid() + " source " +
            std::to_string(e.publication->source()) + (e.publication->muted() ? " muted" : ""));
    }
    void onTrackUnpublished(Room&, const TrackUnpublishedEvent& e) override {
        add("unpublished " + e.participant->identity() + " " + e.publication->sid());
    }
    void onTrackSubscribed(Room&, const TrackSubscribedEvent& e) override {
        {
            std::lock_guard lock(m_mutex);
            m_tracks[e.participant->identity()] = e.track;
        }
        add("subscribed " + e.participant->identity() + " " + e.publication->sid() +
            (e.track->feed() ? " with sound" : ""));
    }
    void onTrackUnsubscribed(Room&, const TrackUnsubscribedEvent& e) override {
        add("unsubscribed " + e.participant->identity() + " " + e.publication->sid());
    }
    void onTrackMuted(Room&, const TrackMutedEvent& e) override { add("muted " + who(e.participant)); }
    void onTrackUnmuted(Room&, const TrackUnmutedEvent& e) override { add("unmuted " + who(e.participant)); }
    void onActiveSpeakersChanged(Room&, const ActiveSpeakersChangedEvent& e) override {
        std::string line = "speakers";
        for (auto* p : e.speakers)
            line += " " + p->identity();
        add(line);
    }
    void onParticipantMetadataChanged(Room&, const ParticipantMetadataChangedEvent& e) override {
        add("metadata " + e.participant->identity() + " " + e.oldMetadata + " -> " + e.metadata);
    }
    void onParticipantNameChanged(Room&, const ParticipantNameChangedEvent& e) override {
        add("name " + e.participant->identity() + " " + e.participant->name());
    }
    void onDisconnected(Room&, const DisconnectedEvent& e) override {
        add("disconnected " + std::to_string(static_cast<int>(e.reason)));
    }
    void onReconnecting(Room&, const ReconnectingEvent&) override { add("reconnecting"); }
    void onReconnected(Room&, const ReconnectedEvent&) override { add("reconnected"); }

private:
    static std::string who(const Participant* participant) {
        return dynamic_cast<const LocalParticipant*>(participant) ? "local " + participant->identity()
                                                                  : participant->identity();
    }
    void add(std::string line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::map<std::string, std::shared_ptr<Track>> m_tracks;
};

constexpr const char* kUrl = "ws://127.0.0.1:7880";
constexpr const char* kToken = "secret-room-token";

RoomOptions roomOptions() {
    RoomOptions options;
    options.autoSubscribe = options.dynacast = options.adaptiveStream = options.singlePeerConnection = true;
    return options;
}

TrackPublishOptions micOptions() {
    TrackPublishOptions options;
    options.audioEncoding = AudioEncoding{128000};
    options.dtx = false;
    options.red = false;
    options.source = TrackSource::Microphone;
    options.stereo = true;
    return options;
}

AudioFrame frameOf(std::int16_t first, int channels = 2, int frames = 480) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(channels) * frames);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(first + static_cast<int>(i));
    return AudioFrame(std::move(samples), 48000, channels, frames);
}

class LiveKitBackendTest : public ::testing::Test {
protected:
    std::shared_ptr<LiveKitBackend> makeBackend(LiveKitBackend::Options options = {}) {
        options.connectTimeout = options.connectTimeout == LiveKitBackend::Options{}.connectTimeout
                                     ? std::chrono::milliseconds(5000)
                                     : options.connectTimeout;
        auto made = LiveKitBackend::create(
            ownSound ? FakeLiveKit::functionsWithOwnSound() : FakeLiveKit::functions(), options);
        EXPECT_TRUE(made.ok());
        return made.ok() ? made.value() : nullptr;
    }

    // A room joined on the backend, with the recorder as its delegate.
    std::unique_ptr<Room> joinRoom(const std::shared_ptr<LiveKitBackend>& backend,
                                   RoomOptions options = roomOptions()) {
        auto room = std::make_unique<Room>(backend);
        room->setDelegate(&events);
        EXPECT_TRUE(room->connect(kUrl, kToken, options));
        return room;
    }

    std::shared_ptr<LocalAudioTrack> publishMic(Room& room, const std::shared_ptr<AudioSource>& source) {
        auto track = LocalAudioTrack::createLocalAudioTrack("microphone", source);
        room.localParticipant().lock()->publishTrack(track, micOptions());
        return track;
    }

    // A claim on the library as another room's join holds one.
    livekit::Client::Use keepTheLibraryRunning() {
        auto client = livekit::Client::of(FakeLiveKit::functions(), {});
        EXPECT_TRUE(client.ok());
        return client.ok() ? client.value()->use() : livekit::Client::Use{};
    }

    void expectEveryHandleDropped() {
        EXPECT_TRUE(fake.waitForRequests(Kind::kDisconnect, 1));
        EXPECT_TRUE(fake.liveHandles().empty()) << fake.liveHandles().size() << " handles never dropped";
        EXPECT_TRUE(fake.badDrops().empty())
            << fake.badDrops().size() << " handles dropped twice or never given";
    }

    /// Sound crosses in the functions' own form, as with the LiveKit host, rather than as messages.
    bool ownSound = false;
    FakeLiveKit fake;
    EventRecorder events;
};

TEST_F(LiveKitBackendTest, JoinSendsTheRoomsOptionsAndListensOnlyOnceJoined) {
    struct Case {
        const char* name;
        std::vector<IceServer> ice;
    };
    const std::vector<Case> cases{
        {"no ICE servers", {}},
        {"two ICE servers", {{"turn:turn.example:3478", "user", "pass"}, {"stun:stun.example:3478", "", ""}}},
    };
    auto backend = makeBackend();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = roomOptions();
        if (!c.ice.empty())
            options.rtcConfig = RtcConfig{2, 0, c.ice};
        const auto before = fake.requestsOf(Kind::kConnect).size();
        auto room = joinRoom(backend, options);
        const auto connects = fake.requestsOf(Kind::kConnect);
        ASSERT_EQ(connects.size(), before + 1);
        const auto& connect = connects.back().connect();
        EXPECT_EQ(connect.url(), kUrl);
        EXPECT_EQ(connect.token(), kToken);
        EXPECT_NE(connect.request_async_id(), 0u);
        const auto& sent = connect.options();
        EXPECT_TRUE(sent.auto_subscribe());
        EXPECT_TRUE(sent.adaptive_stream());
        EXPECT_TRUE(sent.dynacast());
        EXPECT_TRUE(sent.single_peer_connection());
        EXPECT_EQ(sent.join_retries(), 3u);
        EXPECT_EQ(sent.has_rtc_config(), !c.ice.empty());
        if (!c.ice.empty()) {
            EXPECT_EQ(sent.rtc_config().ice_transport_type(), lkffi::TRANSPORT_ALL);
            EXPECT_EQ(sent.rtc_config().continual_gathering_policy(), lkffi::GATHER_ONCE);
            ASSERT_EQ(sent.rtc_config().ice_servers_size(), 2);
            EXPECT_EQ(sent.rtc_config().ice_servers(0).urls(0), "turn:turn.example:3478");
            EXPECT_EQ(sent.rtc_config().ice_servers(0).username(), "user");
            EXPECT_EQ(sent.rtc_config().ice_servers(0).password(), "pass");
            EXPECT_EQ(sent.rtc_config().ice_servers(1).urls(0), "stun:stun.example:3478");
            EXPECT_FALSE(sent.rtc_config().ice_servers(1).has_username());
        }
        // The library holds the room's events until it hears we listen: once, for that room.
        const auto ready = fake.requestsOf(Kind::kReadyForRoomEvent);
        ASSERT_FALSE(ready.empty());
        EXPECT_EQ(ready.back().ready_for_room_event().room_handle(), fake.roomHandle());
        room.reset();
    }
    EXPECT_EQ(fake.requestsOf(Kind::kReadyForRoomEvent).size(), cases.size());
}

TEST_F(LiveKitBackendTest, PeoplePresentAtTheJoinAreMirroredWithTheirPublications) {
    fake.setLocal("me", "Me Myself");
    fake.addPresent({"ann",
                     "Ann",
                     R"({"role":"host"})",
                     {test::publicationInfo("TR_ann_mic", lkffi::KIND_AUDIO, lkffi::SOURCE_MICROPHONE, true),
                      test::publicationInfo("TR_ann_cam", lkffi::KIND_VIDEO, lkffi::SOURCE_CAMERA, false)}});
    fake.addPresent({"bob", "Bob", "", {}});
    auto room = joinRoom(makeBackend());

    const auto present = room->remoteParticipants();
    ASSERT_EQ(present.size(), 2u);
    auto ann = present[0].lock();
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->identity(), "ann");
    EXPECT_EQ(ann->name(), "Ann");
    EXPECT_EQ(ann->metadata(), R"({"role":"host"})");
    const auto publications = ann->trackPublications();
    ASSERT_EQ(publications.size(), 2u);
    EXPECT_EQ(publications.at("TR_ann_mic")->kind(), 1);
    EXPECT_EQ(publications.at("TR_ann_mic")->source(), 2);
    EXPECT_TRUE(publications.at("TR_ann_mic")->muted());
    EXPECT_EQ(publications.at("TR_ann_cam")->source(), 1);
    EXPECT_EQ(present[1].lock()->identity(), "bob");
    EXPECT_EQ(room->localParticipant().lock()->identity(), "me");
    EXPECT_EQ(room->localParticipant().lock()->name(), "Me Myself");
    // Nothing of the participants' own handles is needed: they go back at once.
    EXPECT_EQ(fake.liveHandles().size(), 2u) << "only the room and our own participant are kept";

    room.reset();
    expectEveryHandleDropped();
    const auto leave = fake.requestsOf(Kind::kDisconnect).back().disconnect();
    EXPECT_EQ(leave.room_handle(), fake.roomHandle());
    EXPECT_EQ(leave.reason(), lkffi::CLIENT_INITIATED);
}

TEST_F(LiveKitBackendTest, ARefusedConnectIsARefusalWhoseLogKeepsTheTokenOut) {
    test::LogCapture log;
    fake.refuseConnects(std::string("engine: signal failure: token ") + kToken + " rejected");
    auto room = std::make_unique<Room>(makeBackend());
    room->setDelegate(&events);
    EXPECT_FALSE(room->connect(kUrl, kToken, roomOptions()));
    EXPECT_TRUE(log.contains("hangout: LiveKit join refused: engine: signal failure: token *** rejected"));
    EXPECT_FALSE(log.contains(kToken));
    EXPECT_TRUE(room->localParticipant().expired());
}

TEST_F(LiveKitBackendTest, AConnectThatNeverAnswersTimesOutAndALateRoomIsLetGo) {
    test::LogCapture log;
    fake.holdConnects();
    LiveKitBackend::Options options;
    options.connectTimeout = std::chrono::milliseconds(100);
    auto room = std::make_unique<Room>(makeBackend(options));
    room->setDelegate(&events);
    EXPECT_FALSE(room->connect(kUrl, kToken, roomOptions()));
    EXPECT_TRUE(log.contains("hangout: LiveKit join gave no answer within 100 ms"));

    // The library joins after all: that room is told we listen, left, and every handle goes back.
    fake.addPresent({"ann",
                     "Ann",
                     "",
                     {test::publicationInfo("TR_a", lkffi::KIND_AUDIO, lkffi::SOURCE_MICROPHONE, false)}});
    fake.answerHeldConnects();
    ASSERT_TRUE(fake.waitForRequests(Kind::kDisconnect, 1));
    EXPECT_EQ(fake.requestsOf(Kind::kReadyForRoomEvent).size(), 1u);
    EXPECT_EQ(fake.requestsOf(Kind::kDisconnect)[0].disconnect().room_handle(), fake.roomHandle());
    EXPECT_TRUE(test::waitUntil([&] { return fake.liveHandles().empty(); }));
    EXPECT_TRUE(fake.badDrops().empty());
    EXPECT_TRUE(events.lines().empty());
}

TEST_F(LiveKitBackendTest, TheMicrophoneIsPublishedCapturedMutedAndUnpublished) {
    auto room = joinRoom(makeBackend());
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = publishMic(*room, source);

    const auto sources = fake.requestsOf(Kind::kNewAudioSource);
    ASSERT_EQ(sources.size(), 1u);
    const auto& newSource = sources[0].new_audio_source();
    EXPECT_EQ(newSource.type(), lkffi::AUDIO_SOURCE_NATIVE);
    EXPECT_EQ(newSource.sample_rate(), 48000u);
    EXPECT_EQ(newSource.num_channels(), 2u);
    EXPECT_EQ(newSource.queue_size_ms(), 0u);
    EXPECT_FALSE(newSource.options().echo_cancellation());
    EXPECT_FALSE(newSource.options().noise_suppression());
    EXPECT_FALSE(newSource.options().auto_gain_control());

    const auto creates = fake.requestsOf(Kind::kCreateAudioTrack);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].create_audio_track().name(), "microphone");
    const auto sourceHandle = creates[0].create_audio_track().source_handle();
    EXPECT_NE(sourceHandle, 0u);

    const auto publishes = fake.requestsOf(Kind::kPublishTrack);
    ASSERT_EQ(publishes.size(), 1u);
    const auto& publish = publishes[0].publish_track();
    EXPECT_EQ(publish.local_participant_handle(), fake.localParticipantHandle());
    EXPECT_NE(publish.track_handle(), 0u);
    EXPECT_NE(publish.request_async_id(), 0u);
    EXPECT_EQ(publish.options().audio_encoding().max_bitrate(), 128000u);
    EXPECT_TRUE(publish.options().has_dtx());
    EXPECT_FALSE(publish.options().dtx());
    EXPECT_TRUE(publish.options().has_red());
    EXPECT_FALSE(publish.options().red());
    EXPECT_EQ(publish.options().source(), lkffi::SOURCE_MICROPHONE);
    EXPECT_FALSE(publish.options().has_simulcast());
    ASSERT_TRUE(track->publication());
    EXPECT_EQ(track->publication()->sid(), "TR_local1");

    // Each frame reaches the library with its samples, on the capturing thread.
    source->captureFrame(frameOf(100), 20);
    source->captureFrame(frameOf(-7), 20);
    const auto captures = fake.requestsOf(Kind::kCaptureAudioFrame);
    ASSERT_EQ(captures.size(), 2u);
    const auto& capture = captures[0].capture_audio_frame();
    EXPECT_EQ(capture.source_handle(), sourceHandle);
    EXPECT_EQ(capture.buffer().num_channels(), 2u);
    EXPECT_EQ(capture.buffer().sample_rate(), 48000u);
    EXPECT_EQ(capture.buffer().samples_per_channel(), 480u);
    EXPECT_NE(capture.request_async_id(), captures[1].capture_audio_frame().request_async_id());
    const auto samples = fake.capturedSamples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0], frameOf(100).samples());
    EXPECT_EQ(samples[1], frameOf(-7).samples());
    EXPECT_THROW(source->captureFrame(frameOf(1, 1), 20), std::invalid_argument)
        << "one channel into a stereo source";

    track->mute();
    track->unmute();
    // The mute ended the sound with silence in the frames' shape before it told the library.
    const auto silence = std::vector<int16_t>(960, 0);
    ASSERT_EQ(fake.capturedSamples().size(), 2u + kMuteSilence);
    for (std::size_t i = 2; i < fake.capturedSamples().size(); ++i)
        EXPECT_EQ(fake.capturedSamples()[i], silence);
    const auto mutes = fake.requestsOf(Kind::kLocalTrackMute);
    ASSERT_EQ(mutes.size(), 2u);
    EXPECT_EQ(mutes[0].local_track_mute().track_handle(), publish.track_handle());
    EXPECT_TRUE(mutes[0].local_track_mute().mute());
    EXPECT_FALSE(mutes[1].local_track_mute().mute());

    room->localParticipant().lock()->unpublishTrack("TR_local1");
    const auto unpublishes = fake.requestsOf(Kind::kUnpublishTrack);
    ASSERT_EQ(unpublishes.size(), 1u);
    EXPECT_EQ(unpublishes[0].unpublish_track().local_participant_handle(), fake.localParticipantHandle());
    EXPECT_EQ(unpublishes[0].unpublish_track().track_sid(), "TR_local1");
    EXPECT_TRUE(unpublishes[0].unpublish_track().stop_on_unpublish());
    EXPECT_THROW(room->localParticipant().lock()->unpublishTrack("TR_local1"), std::runtime_error);
    // Unpublished, the source no longer reaches the library, and muting has nothing to tell.
    source->captureFrame(frameOf(3), 20);
    track->mute();
    EXPECT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 2u + kMuteSilence);
    EXPECT_EQ(fake.requestsOf(Kind::kLocalTrackMute).size(), 2u);
    EXPECT_EQ(fake.liveHandles().size(), 2u) << "source, track and publication are back";

    room.reset();
    expectEveryHandleDropped();
}

// A mute keeps the microphone's frames out of the library from the moment it is asked, and an
// unmute lets them in from then on: a frame the pump hands over while the library is still taking
// the word in goes as the member meant it.
TEST_F(LiveKitBackendTest, AFrameTakenWhileTheLibraryTakesAMuteFollowsTheMute) {
    auto room = joinRoom(makeBackend());
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = publishMic(*room, source);
    struct Step {
        const char* name;
        bool mute;
        std::int16_t value;
        bool reaches;
    };
    const Step steps[] = {{"muting", true, 11, false}, {"unmuting", false, 22, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = fake.capturedSamples().size();
        fake.whileHandlingNext(Kind::kLocalTrackMute, [&] { source->captureFrame(frameOf(step.value), 20); });
        if (step.mute)
            track->mute();
        else
            track->unmute();
        const auto samples = fake.capturedSamples();
        EXPECT_EQ(samples.size(), before + (step.reaches ? 1 : 0));
        if (step.reaches && samples.size() > before) {
            EXPECT_EQ(samples.back(), frameOf(step.value).samples());
        }
    }
    room.reset();
    expectEveryHandleDropped();
}

TEST_F(LiveKitBackendTest, ARefusedPublishThrowsAndKeepsNothing) {
    struct Case {
        const char* name;
        std::function<void(FakeLiveKit&)> arrange;
        std::string error;
    };
    const std::vector<Case> cases{
        {"the publish callback reports an error",
         [](FakeLiveKit& f) { f.refusePublishes("engine: no publisher"); }, "engine: no publisher"},
        {"the library refuses the audio source",
         [](FakeLiveKit& f) { f.refuseRequests(Kind::kNewAudioSource); },
         "no audio source: LiveKit refused the request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = joinRoom(makeBackend());
        c.arrange(fake);
        auto source = std::make_shared<AudioSource>(48000, 2, 0);
        auto track = LocalAudioTrack::createLocalAudioTrack("microphone", source);
        try {
            room->localParticipant().lock()->publishTrack(track, micOptions());
            ADD_FAILURE() << "publishing should have thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_FALSE(track->publication());
        source->captureFrame(frameOf(1), 20);
        EXPECT_TRUE(fake.requestsOf(Kind::kCaptureAudioFrame).empty());
        room.reset();
        expectEveryHandleDropped();
    }
}

// A microphone muted before its publish goes out muted: the library hears the mute before the
// publish and none right after it, where the server could take it after a later unmute.
TEST_F(LiveKitBackendTest, AMicrophoneMutedBeforeItsPublishGoesOutMuted) {
    auto room = joinRoom(makeBackend());
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = LocalAudioTrack::createLocalAudioTrack("microphone", source);
    track->mute();
    room->localParticipant().lock()->publishTrack(track, micOptions());
    ASSERT_TRUE(track->publication());
    EXPECT_TRUE(track->publication()->muted());

    std::vector<std::string> order;
    for (const auto& request : fake.requests()) {
        if (request.has_local_track_mute())
            order.push_back(request.local_track_mute().mute() ? "mute" : "unmute");
        else if (request.has_publish_track())
            order.push_back("publish");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"mute", "publish"}));
    EXPECT_EQ(fake.requestsOf(Kind::kLocalTrackMute).front().local_track_mute().track_handle(),
              fake.requestsOf(Kind::kPublishTrack).front().publish_track().track_handle());

    track->unmute(); // afterwards, one word for one change
    EXPECT_EQ(fake.requestsOf(Kind::kLocalTrackMute).size(), 2u);
    room.reset();
    expectEveryHandleDropped();
}

// A muted track's frames never reach the library, which would only encode silence and send it:
// only the mute's own few frames of silence go, which end the sound at the far end. The track
// stays published, so the first frame after the unmute goes straight away.
TEST_F(LiveKitBackendTest, AMutedMicrophoneHandsTheLibraryNoFrames) {
    auto room = joinRoom(makeBackend());
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = publishMic(*room, source);
    source->captureFrame(frameOf(1), 20);
    ASSERT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 1u);

    track->mute();
    ASSERT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 1u + kMuteSilence);
    for (int i = 0; i < 3; ++i)
        source->captureFrame(frameOf(5), 20);
    EXPECT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 1u + kMuteSilence)
        << "a muted frame went to the library";
    for (const auto& samples : fake.capturedSamples())
        EXPECT_NE(samples, frameOf(5).samples()) << "a muted frame went to the library";
    EXPECT_TRUE(track->publication());
    // A second mute has no sound to end.
    track->mute();
    EXPECT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 1u + kMuteSilence);

    track->unmute();
    source->captureFrame(frameOf(2), 20);
    ASSERT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 2u + kMuteSilence);
    EXPECT_EQ(fake.capturedSamples().back(), frameOf(2).samples());

    // Published muted, it sends nothing until its unmute either.
    room->localParticipant().lock()->unpublishTrack("TR_local1");
    auto quiet = std::make_shared<AudioSource>(48000, 2, 0);
    auto again = LocalAudioTrack::createLocalAudioTrack("microphone", quiet);
    again->mute();
    room->localParticipant().lock()->publishTrack(again, micOptions());
    quiet->captureFrame(frameOf(0), 20);
    EXPECT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 2u + kMuteSilence);
    again->unmute();
    quiet->captureFrame(frameOf(3), 20);
    EXPECT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 3u + kMuteSilence);
    room.reset();
    expectEveryHandleDropped();
}

// The library runs each capture as a task of its own: a frame goes only once the library's word on
// the one before has come, so two can't change places; a refusal in that word is reported with the
// next frame, and a word that doesn't come holds the next frame back only for the time given.
TEST_F(LiveKitBackendTest, AFrameGoesOnlyOnceTheLibrarysWordOnTheOneBeforeCame) {
    auto room = joinRoom(makeBackend());
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = publishMic(*room, source);
    fake.holdCaptures();
    source->captureFrame(frameOf(1), 5000); // the first has none before it, and doesn't wait for its own
    ASSERT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 1u);

    std::atomic<bool> secondSent{false};
    NamedThread capturer("test-capture", [&] {
        source->captureFrame(frameOf(2), 5000);
        secondSent.store(true);
    });
    // Given time to go wrong, the second frame stays back while the first one's word is held.
    EXPECT_FALSE(fake.waitForRequests(Kind::kCaptureAudioFrame, 2, std::chrono::milliseconds(200)));
    fake.answerHeldCaptures();
    capturer.join();
    ASSERT_TRUE(secondSent.load());
    EXPECT_EQ(fake.captureAnswersBeforeEachCapture(), (std::vector<std::size_t>{0, 1}))
        << "the second frame went before the first one's word";

    fake.holdCaptures();
    source->captureFrame(frameOf(3), 5000);
    fake.answerHeldCaptures("engine: the source is gone");
    EXPECT_THROW(
        {
            try {
                source->captureFrame(frameOf(4), 5000);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "engine: the source is gone");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 4u) << "the next frame still went";

    fake.holdCaptures();
    source->captureFrame(frameOf(5), 20); // its word never comes: the next waits only 20 ms for it
    fake.holdCaptures();
    source->captureFrame(frameOf(6), 20);
    EXPECT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), 6u);
    fake.answerHeldCaptures();
    room.reset();
    expectEveryHandleDropped();
}

// Without the right to publish, the library would wait for an answer the server never gives: the
// right it reports at the join and in later changes refuses, sending nothing, after a short grace
// in which a right on its way (a move to the stage) lets the publish go. The right here comes while
// the publish is in its grace, not before it began.
TEST_F(LiveKitBackendTest, APublishWaitsOnlyBrieflyForTheRightToPublish) {
    fake.setLocalCanPublish(false);
    auto room = joinRoom(makeBackend());
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = LocalAudioTrack::createLocalAudioTrack("microphone", source);
    auto publish = [&] { room->localParticipant().lock()->publishTrack(track, micOptions()); };
    EXPECT_THROW(publish(), NoRightToPublish);
    EXPECT_TRUE(fake.requestsOf(Kind::kPublishTrack).empty());
    EXPECT_TRUE(fake.requestsOf(Kind::kNewAudioSource).empty());

    sonvela::test::LogCapture logs;
    std::atomic<bool> published{false};
    NamedThread publisher("test-publish", [&] {
        try {
            publish();
            published = true;
        } catch (const std::runtime_error&) {
        }
    });
    ASSERT_TRUE(sonvela::test::waitUntil(
        [&] { return logs.contains("hangout: the microphone waits a moment for the right to publish"); }));
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* changed = e.mutable_participant_permission_changed();
        changed->set_participant_identity("me");
        changed->mutable_permission()->set_can_publish(true);
    });
    publisher.join();
    EXPECT_TRUE(published) << "the right that came during the wait let it go";
    EXPECT_TRUE(track->publication());
    room.reset();
    expectEveryHandleDropped();
}

// A move to the stage whose right comes long after: the room publishes the microphone when the right
// arrives, and tells the session of no failure meanwhile; a failure of a publish that a later ask has
// superseded isn't told either, so it can't stop the capture of the track that came after it.
TEST_F(LiveKitBackendTest, TheRoomPublishesWhenTheRightComesAndTellsNoFailureOfASupersededPublish) {
    sonvela::test::UiQueue ui;
    Executor executor{ui.poster(), 1};
    std::vector<std::string> failures;
    std::atomic<int> connected{0};
    hangout::RtcRoom::Callbacks callbacks;
    callbacks.connected = [&](bool ok) { connected = ok ? 1 : -1; };
    callbacks.publishFailed = [&](const std::string& reason) { failures.push_back(reason); };
    fake.setLocalCanPublish(false);
    auto room = std::make_unique<hangout::RtcRoom>(
        executor, callbacks, hangout::RtcRoom::Options{makeBackend(), std::chrono::seconds(5)});
    room->connect(kUrl, kToken, {});
    ASSERT_TRUE(ui.runUntil([&] { return connected.load() != 0; }));
    ASSERT_EQ(connected.load(), 1);

    sonvela::test::LogCapture logs;
    room->publishMic(true);
    ASSERT_TRUE(sonvela::test::waitUntil([&] {
        return logs.contains("hangout: the microphone is published once the room lets this member speak");
    })) <<
        [&] {
            std::string text;
            for (const auto& line : logs.lines())
                text += line + "\n";
            return text;
        }();
    ui.drain();
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_TRUE(fake.requestsOf(Kind::kPublishTrack).empty());
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* changed = e.mutable_participant_permission_changed();
        changed->set_participant_identity("me");
        changed->mutable_permission()->set_can_publish(true);
    });
    EXPECT_TRUE(fake.waitForRequests(Kind::kPublishTrack, 1)) << "the right came and nothing was published";

    // A publish fails; before its word reaches the session, the session has taken the microphone
    // off and published it again, and that publish went through: the old failure is no news.
    room->unpublishMic();
    ASSERT_TRUE(fake.waitForRequests(Kind::kUnpublishTrack, 1));
    fake.refusePublishes("engine: no publisher");
    room->publishMic(false);
    ASSERT_TRUE(sonvela::test::waitUntil(
        [&] { return logs.contains("hangout: couldn't publish the microphone: engine: no publisher"); }));
    fake.refusePublishes("");
    room->unpublishMic();
    room->publishMic(false);
    ASSERT_TRUE(fake.waitForRequests(Kind::kPublishTrack, 3));
    ui.drain();
    EXPECT_TRUE(failures.empty()) << "a superseded publish's failure reached the session: "
                                  << failures.front();

    // The last publish's own failure still is.
    room->unpublishMic();
    fake.refusePublishes("engine: no publisher");
    room->publishMic(false);
    ASSERT_TRUE(fake.waitForRequests(Kind::kPublishTrack, 4));
    EXPECT_TRUE(ui.runUntil([&] { return failures.size() == 1; }));
    room.reset();
    expectEveryHandleDropped();
}

// Data packets, byte and text streams and data tracks are nothing to this client, but each hands
// over something owned: dropped at once, in the room and after it.
TEST_F(LiveKitBackendTest, WhatEventsTheClientIgnoresHandOverIsDropped) {
    const std::vector<std::pair<const char*, std::function<void(lkffi::RoomEvent&, std::uint64_t)>>> events{
        {"a data packet",
         [](lkffi::RoomEvent& e, std::uint64_t h) {
             e.mutable_data_packet_received()->mutable_user()->mutable_data()->mutable_handle()->set_id(h);
         }},
        {"a byte stream",
         [](lkffi::RoomEvent& e, std::uint64_t h) {
             e.mutable_byte_stream_opened()->mutable_reader()->mutable_handle()->set_id(h);
         }},
        {"a text stream",
         [](lkffi::RoomEvent& e, std::uint64_t h) {
             e.mutable_text_stream_opened()->mutable_reader()->mutable_handle()->set_id(h);
         }},
        {"a data track",
         [](lkffi::RoomEvent& e, std::uint64_t h) {
             e.mutable_data_track_published()->mutable_track()->mutable_handle()->set_id(h);
         }},
    };
    auto backend = makeBackend();
    auto room = joinRoom(backend);
    // Another join keeps the library running after this room's leave.
    auto other = keepTheLibraryRunning();
    for (const bool afterTheLeave : {false, true}) {
        if (afterTheLeave) {
            room.reset();
            expectEveryHandleDropped();
        }
        for (const auto& [name, fill] : events) {
            SCOPED_TRACE(std::string(name) + (afterTheLeave ? " after the leave" : " in the room"));
            const auto handle = fake.issue();
            fake.fireRoomEvent([&](lkffi::RoomEvent& e) { fill(e, handle); });
            EXPECT_TRUE(test::waitUntil([&] { return !fake.liveHandles().contains(handle); }));
        }
    }
    EXPECT_TRUE(fake.badDrops().empty());
}

TEST_F(LiveKitBackendTest, RoomEventsBecomeDelegateCallsInTheLibrarysOrder) {
    fake.setLocal("me", "Me");
    auto room = joinRoom(makeBackend());
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto mic = publishMic(*room, source);
    const auto handleOf = [&](lkffi::OwnedParticipant* owned, const char* identity, const char* name) {
        owned->mutable_handle()->set_id(fake.issue());
        owned->mutable_info()->set_identity(identity);
        owned->mutable_info()->set_name(name);
    };
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        handleOf(e.mutable_participant_connected()->mutable_info(), "bob", "Bob");
    });
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* published = e.mutable_track_published();
        published->set_participant_identity("bob");
        published->mutable_publication()->mutable_handle()->set_id(fake.issue());
        *published->mutable_publication()->mutable_info() =
            test::publicationInfo("TR_bob", lkffi::KIND_AUDIO, lkffi::SOURCE_MICROPHONE, true);
    });
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* subscribed = e.mutable_track_subscribed();
        subscribed->set_participant_identity("bob");
        subscribed->mutable_track()->mutable_handle()->set_id(fake.issue());
        subscribed->mutable_track()->mutable_info()->set_sid("TR_bob");
        subscribed->mutable_track()->mutable_info()->set_kind(lkffi::KIND_AUDIO);
    });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) {
        e.mutable_track_unmuted()->set_participant_identity("bob");
        e.mutable_track_unmuted()->set_track_sid("TR_bob");
    });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) {
        e.mutable_track_muted()->set_participant_identity("me");
        e.mutable_track_muted()->set_track_sid("TR_local1");
    });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) {
        auto* speakers = e.mutable_active_speakers_changed();
        speakers->add_participant_identities("bob");
        speakers->add_participant_identities("nobody-here");
        speakers->add_participant_identities("me");
    });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) {
        e.mutable_participant_metadata_changed()->set_participant_identity("bob");
        e.mutable_participant_metadata_changed()->set_metadata(R"({"hand":true})");
    });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) {
        e.mutable_participant_name_changed()->set_participant_identity("bob");
        e.mutable_participant_name_changed()->set_name("Robert");
    });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) { e.mutable_reconnecting(); });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) { e.mutable_reconnected(); });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) {
        e.mutable_track_unsubscribed()->set_participant_identity("bob");
        e.mutable_track_unsubscribed()->set_track_sid("TR_bob");
    });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) {
        e.mutable_track_unpublished()->set_participant_identity("bob");
        e.mutable_track_unpublished()->set_publication_sid("TR_bob");
    });
    fake.fireRoomEvent([](lkffi::RoomEvent& e) {
        e.mutable_participant_disconnected()->set_participant_identity("bob");
        e.mutable_participant_disconnected()->set_disconnect_reason(lkffi::CLIENT_INITIATED);
    });
    fake.fireRoomEvent(
        [](lkffi::RoomEvent& e) { e.mutable_disconnected()->set_reason(lkffi::PARTICIPANT_REMOVED); });

    const std::vector<std::string> expected{
        "joined bob Bob",
        "published bob TR_bob source 2 muted",
        "subscribed bob TR_bob with sound",
        "unmuted bob",
        "muted local me",
        "speakers bob me",
        R"(metadata bob  -> {"hand":true})",
        "name bob Robert",
        "reconnecting",
        "reconnected",
        "unsubscribed bob TR_bob",
        "unpublished bob TR_bob",
        "left bob 1",
        "disconnected 4",
    };
    ASSERT_TRUE(events.waitFor(expected.size()));
    EXPECT_EQ(events.lines(), expected);
    EXPECT_TRUE(mic->publication()->muted()) << "the library's word on our own mute is kept";
    EXPECT_TRUE(room->remoteParticipants().empty());

    room.reset();
    expectEveryHandleDropped();
}

// The microphone's frames reach the library in order with their samples, and a voice's frames its
// stream, whether sound crosses as the library's own messages or in the form of the LiveKit host's
// link; no handle is left behind either way.
class LiveKitSoundFormTest : public LiveKitBackendTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LiveKitSoundFormTest, TheMicrophonesAndAVoicesFramesCross) {
    ownSound = GetParam();
    fake.addPresent({"ann",
                     "Ann",
                     "",
                     {test::publicationInfo("TR_mic", lkffi::KIND_AUDIO, lkffi::SOURCE_MICROPHONE, false)}});
    auto room = joinRoom(makeBackend());
    const auto trackHandle = fake.issue();
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* subscribed = e.mutable_track_subscribed();
        subscribed->set_participant_identity("ann");
        subscribed->mutable_track()->mutable_handle()->set_id(trackHandle);
        subscribed->mutable_track()->mutable_info()->set_sid("TR_mic");
        subscribed->mutable_track()->mutable_info()->set_kind(lkffi::KIND_AUDIO);
    });
    ASSERT_TRUE(events.waitFor(1));
    auto stream = AudioStream::fromTrack(events.track("ann"), AudioStream::Options{10, "", "", 2, 48000});
    ASSERT_TRUE(stream);
    ASSERT_EQ(fake.streamHandles().size(), 1u);
    for (const std::int16_t first : {500, -900}) {
        const auto frame = frameOf(first);
        fake.fireFrame(fake.streamHandles()[0], frame.samples(), 48000, 2);
        AudioFrameEvent got;
        ASSERT_TRUE(stream->read(got));
        EXPECT_EQ(got.frame.samples(), frame.samples());
        EXPECT_EQ(got.frame.sampleRate(), 48000);
        EXPECT_EQ(got.frame.numChannels(), 2);
        EXPECT_EQ(got.frame.samplesPerChannel(), 480);
    }

    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = publishMic(*room, source);
    for (const std::int16_t first : {100, -7, 31})
        source->captureFrame(frameOf(first), 5000);
    const auto captures = fake.requestsOf(Kind::kCaptureAudioFrame);
    ASSERT_EQ(captures.size(), 3u);
    for (const auto& capture : captures) {
        EXPECT_EQ(capture.capture_audio_frame().buffer().num_channels(), 2u);
        EXPECT_EQ(capture.capture_audio_frame().buffer().sample_rate(), 48000u);
        EXPECT_EQ(capture.capture_audio_frame().buffer().samples_per_channel(), 480u);
    }
    EXPECT_EQ(fake.capturedSamples(),
              (std::vector<std::vector<std::int16_t>>{frameOf(100).samples(), frameOf(-7).samples(),
                                                      frameOf(31).samples()}));
    // Each capture went once the library's word on the one before had come; in the host's form the
    // link keeps them in order and tells only of a refusal, so nothing is waited for.
    const std::vector<std::size_t> answersBefore =
        ownSound ? std::vector<std::size_t>{0, 0, 0} : std::vector<std::size_t>{0, 1, 2};
    EXPECT_EQ(fake.captureAnswersBeforeEachCapture(), answersBefore);
    fake.refuseRequests(Kind::kCaptureAudioFrame);
    EXPECT_THROW(source->captureFrame(frameOf(1), 5000), std::runtime_error) << "a refused capture says so";

    stream.reset();
    room.reset();
    expectEveryHandleDropped();
}

// A voice's frame of a shape no voice sends (a rate under 8 kHz or over 48 kHz) is not read, in either
// form, and the next good one still comes; its buffer goes back all the same. Where sound crosses in
// the host's own form, a frame that names a buffer address instead (memory of another process, or
// of none) is refused unread.
TEST_P(LiveKitSoundFormTest, AFrameOfAShapeNoVoiceSendsIsRefusedAndTheNextOneStillComes) {
    ownSound = GetParam();
    fake.addPresent({"ann",
                     "Ann",
                     "",
                     {test::publicationInfo("TR_mic", lkffi::KIND_AUDIO, lkffi::SOURCE_MICROPHONE, false)}});
    auto room = joinRoom(makeBackend());
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* subscribed = e.mutable_track_subscribed();
        subscribed->set_participant_identity("ann");
        subscribed->mutable_track()->mutable_handle()->set_id(fake.issue());
        subscribed->mutable_track()->mutable_info()->set_sid("TR_mic");
        subscribed->mutable_track()->mutable_info()->set_kind(lkffi::KIND_AUDIO);
    });
    ASSERT_TRUE(events.waitFor(1));
    auto stream = AudioStream::fromTrack(events.track("ann"), AudioStream::Options{10, "", "", 2, 48000});
    ASSERT_TRUE(stream);
    ASSERT_EQ(fake.streamHandles().size(), 1u);
    const auto streamHandle = fake.streamHandles()[0];
    const auto live = fake.liveHandles();
    // Each bad frame is followed by a good one: the stream's next read is the good one.
    std::int16_t first = 100;
    const auto nextComes = [&] {
        const auto good = frameOf(first += 100);
        fake.fireFrame(streamHandle, good.samples(), 48000, 2);
        AudioFrameEvent got;
        return stream->read(got) && got.frame.samples() == good.samples();
    };

    struct Bad {
        const char* name;
        int rate;
        int channels;
        int samplesPerChannel;
    };
    const Bad bad[] = {
        {"ten hertz", 10, 2, 1},
        {"one hertz", 1, 1, 1},
        {"just under 8 kHz", 7999, 1, 80},
        {"96 kHz", 96000, 2, 960},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        fake.fireFrame(
            streamHandle,
            std::vector<std::int16_t>(static_cast<std::size_t>(b.channels) * b.samplesPerChannel, 7), b.rate,
            b.channels);
        EXPECT_TRUE(nextComes());
        EXPECT_EQ(fake.liveHandles(), live) << "the frame's buffer went back";
    }
    if (ownSound) {
        SCOPED_TRACE("a buffer address where none may come");
        lkffi::FfiEvent addressed;
        addressed.mutable_audio_stream_event()->set_stream_handle(streamHandle);
        auto* info =
            addressed.mutable_audio_stream_event()->mutable_frame_received()->mutable_frame()->mutable_info();
        info->set_data_ptr(1);
        info->set_num_channels(2);
        info->set_sample_rate(48000);
        info->set_samples_per_channel(480);
        fake.fire(addressed);
        EXPECT_TRUE(nextComes());
    }

    stream.reset();
    room.reset();
    expectEveryHandleDropped();
}

INSTANTIATE_TEST_SUITE_P(Forms, LiveKitSoundFormTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TheHostsOwn" : "TheLibrarys";
                         });

TEST_F(LiveKitBackendTest, RemoteMicrophoneFramesReachTheTracksFeedAndTheirBuffersGoBack) {
    fake.addPresent(
        {"ann",
         "Ann",
         "",
         {test::publicationInfo("TR_mic", lkffi::KIND_AUDIO, lkffi::SOURCE_MICROPHONE, false),
          test::publicationInfo("TR_share", lkffi::KIND_AUDIO, lkffi::SOURCE_SCREENSHARE_AUDIO, false)}});
    auto room = joinRoom(makeBackend());
    const auto subscribe = [&](const char* sid) {
        const auto handle = fake.issue();
        fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
            auto* subscribed = e.mutable_track_subscribed();
            subscribed->set_participant_identity("ann");
            subscribed->mutable_track()->mutable_handle()->set_id(handle);
            subscribed->mutable_track()->mutable_info()->set_sid(sid);
            subscribed->mutable_track()->mutable_info()->set_kind(lkffi::KIND_AUDIO);
        });
        return handle;
    };
    subscribe("TR_share");
    const auto micTrack = subscribe("TR_mic");
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.lines()[0], "subscribed ann TR_share") << "only a microphone is read";

    // One stream, on the microphone's track, at the room's rate and channels.
    ASSERT_TRUE(fake.waitForRequests(Kind::kNewAudioStream, 1));
    const auto opens = fake.requestsOf(Kind::kNewAudioStream);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].new_audio_stream().track_handle(), micTrack);
    EXPECT_EQ(opens[0].new_audio_stream().type(), lkffi::AUDIO_STREAM_NATIVE);
    EXPECT_EQ(opens[0].new_audio_stream().sample_rate(), 48000u);
    EXPECT_EQ(opens[0].new_audio_stream().num_channels(), 2u);

    auto stream = AudioStream::fromTrack(events.track("ann"), AudioStream::Options{10, "", "", 2, 48000});
    ASSERT_TRUE(stream);
    ASSERT_EQ(fake.streamHandles().size(), 1u);
    const auto streamHandle = fake.streamHandles()[0];
    const auto live = fake.liveHandles();
    const auto frame = frameOf(500);
    fake.fireFrame(streamHandle, frame.samples(), 48000, 2);
    AudioFrameEvent got;
    ASSERT_TRUE(stream->read(got));
    EXPECT_EQ(got.frame.samples(), frame.samples());
    EXPECT_EQ(got.frame.sampleRate(), 48000);
    EXPECT_EQ(got.frame.numChannels(), 2);
    EXPECT_EQ(fake.liveHandles(), live) << "the frame's buffer went back at once";

    // A frame that claims more than a second of sound is not read; its buffer still goes back.
    {
        lkffi::FfiEvent huge;
        auto* owned = huge.mutable_audio_stream_event()->mutable_frame_received()->mutable_frame();
        huge.mutable_audio_stream_event()->set_stream_handle(streamHandle);
        owned->mutable_handle()->set_id(fake.issue());
        owned->mutable_info()->set_data_ptr(1);
        owned->mutable_info()->set_num_channels(2);
        owned->mutable_info()->set_sample_rate(48000);
        owned->mutable_info()->set_samples_per_channel(100000000);
        fake.fire(huge);
        EXPECT_EQ(fake.liveHandles(), live);
    }

    // The end of the stream ends the track's feed.
    lkffi::FfiEvent end;
    end.mutable_audio_stream_event()->set_stream_handle(streamHandle);
    end.mutable_audio_stream_event()->mutable_eos();
    fake.fire(end);
    EXPECT_FALSE(stream->read(got));

    room.reset();
    expectEveryHandleDropped();
}

TEST_F(LiveKitBackendTest, EveryHandleIsDroppedOnceEvenWhenEventsComeAfterTheLeave) {
    fake.addPresent({"ann",
                     "Ann",
                     "",
                     {test::publicationInfo("TR_mic", lkffi::KIND_AUDIO, lkffi::SOURCE_MICROPHONE, false)}});
    auto backend = makeBackend();
    auto room = joinRoom(backend);
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto mic = publishMic(*room, source);
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* subscribed = e.mutable_track_subscribed();
        subscribed->set_participant_identity("ann");
        subscribed->mutable_track()->mutable_handle()->set_id(fake.issue());
        subscribed->mutable_track()->mutable_info()->set_sid("TR_mic");
    });
    ASSERT_TRUE(events.waitFor(1)) << "the subscription, with its stream, is in";
    auto other = keepTheLibraryRunning();
    room.reset();
    expectEveryHandleDropped();

    // Events the library had still on their way carry handles of their own: those go back too,
    // while the library runs on for another room.
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        e.mutable_participant_connected()->mutable_info()->mutable_handle()->set_id(fake.issue());
    });
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        e.mutable_track_published()->mutable_publication()->mutable_handle()->set_id(fake.issue());
    });
    EXPECT_TRUE(test::waitUntil([&] { return fake.liveHandles().empty(); }));
    EXPECT_TRUE(fake.badDrops().empty());
}

TEST_F(LiveKitBackendTest, TheLibrarysLogGoesToTheLayersLogAboveItsLevel) {
    std::mutex mutex;
    std::vector<std::string> lines;
    setLogCallback([&](LogLevel level, const std::string& target, const std::string& message) {
        std::lock_guard lock(mutex);
        lines.push_back(std::to_string(static_cast<int>(level)) + " " + target + ": " + message);
    });
    initialize(LogLevel::Warn);
    auto room = joinRoom(makeBackend());
    fake.fireLogs({{lkffi::LOG_TRACE, "noise"},
                   {lkffi::LOG_WARN, std::string("retrying with ") + kToken},
                   {lkffi::LOG_ERROR, "gave up"}});
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return lines.size() >= 2;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"3 livekit::room: retrying with ***", "4 livekit::room: gave up"}));
    setLogCallback(nullptr);
}

TEST_F(LiveKitBackendTest, TheLayersShutdownDisposesOfTheLibraryOnce) {
    auto backend = makeBackend();
    initialize(LogLevel::Warn);
    EXPECT_EQ(fake.initializeCount(), 0) << "the layer's start doesn't start the library";
    auto running = joinRoom(backend);
    EXPECT_EQ(fake.initializeCount(), 1);
    shutdown();
    shutdown();
    EXPECT_EQ(fake.disposeCount(), 1);
    running.reset();
    EXPECT_EQ(fake.disposeCount(), 1);
    auto room = std::make_unique<Room>(backend);
    EXPECT_FALSE(room->connect(kUrl, kToken, roomOptions())) << "no join after the library is gone";
    EXPECT_EQ(fake.initializeCount(), 1);
}

// The library runs while a room needs it: rooms share one run, the last leave disposes of it once
// every handle of ours is gone, and the next join starts it again and works as before.
TEST_F(LiveKitBackendTest, TheLibraryRunsOnlyWhileARoomNeedsItAndStartsAgainForTheNextJoin) {
    auto backend = makeBackend();
    auto first = joinRoom(backend);
    auto second = joinRoom(backend);
    publishMic(*second, std::make_shared<AudioSource>(48000, 2, 0));
    EXPECT_EQ(fake.lifecycle(), (std::vector<std::string>{"initialize"})) << "the rooms share one run";
    first.reset();
    EXPECT_EQ(fake.disposeCount(), 0) << "a room still needs the library";
    second.reset();
    EXPECT_EQ(fake.lifecycle(), (std::vector<std::string>{"initialize", "dispose", "disposed"}));
    EXPECT_EQ(fake.liveAtEachDispose(), (std::vector<std::size_t>{0})) << "every handle went before it";

    auto again = joinRoom(backend);
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    publishMic(*again, source);
    source->captureFrame(frameOf(7), 20);
    ASSERT_TRUE(fake.waitForRequests(Kind::kCaptureAudioFrame, 1)) << "the microphone reaches the new run";
    EXPECT_EQ(fake.capturedSamples().back(), frameOf(7).samples());
    again.reset();
    EXPECT_EQ(fake.lifecycle(), (std::vector<std::string>{"initialize", "dispose", "disposed", "initialize",
                                                          "dispose", "disposed"}));
    EXPECT_EQ(fake.liveAtEachDispose(), (std::vector<std::size_t>{0, 0}));
    EXPECT_TRUE(fake.badDrops().empty());
}

// The library failing (or its host ending unasked) takes its run with it: every room on it hears a
// lost connection, a voice's stream ends, the run is let go, and the next join starts a new run that
// works as before. What the old rooms let go of afterwards never reaches the new run, where the
// same numbers may name other things.
TEST_F(LiveKitBackendTest, ARunTheLibraryLosesLosesItsRoomsAndTheNextJoinStartsAnother) {
    fake.addPresent({"ann",
                     "Ann",
                     "",
                     {test::publicationInfo("TR_mic", lkffi::KIND_AUDIO, lkffi::SOURCE_MICROPHONE, false)}});
    auto backend = makeBackend();
    auto lost = joinRoom(backend);
    publishMic(*lost, std::make_shared<AudioSource>(48000, 2, 0));
    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* subscribed = e.mutable_track_subscribed();
        subscribed->set_participant_identity("ann");
        subscribed->mutable_track()->mutable_handle()->set_id(fake.issue());
        subscribed->mutable_track()->mutable_info()->set_sid("TR_mic");
        subscribed->mutable_track()->mutable_info()->set_kind(lkffi::KIND_AUDIO);
    });
    ASSERT_TRUE(events.waitFor(1));
    auto stream = AudioStream::fromTrack(events.track("ann"), AudioStream::Options{10, "", "", 2, 48000});
    ASSERT_TRUE(stream);

    lkffi::FfiEvent panic;
    panic.mutable_panic()->set_message("the LiveKit host ended before it was told to");
    fake.fire(panic);
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.lines().back(), "disconnected 0") << "a lost connection, not a leave of ours";
    AudioFrameEvent got;
    EXPECT_FALSE(stream->read(got)) << "the voice's stream ended with the run";
    ASSERT_TRUE(sonvela::test::waitUntil([&] { return fake.disposeCount() == 1; })) << "the run is let go";
    const auto leftInTheLostRun = fake.liveHandles();

    EventRecorder nextEvents;
    auto next = std::make_unique<Room>(backend);
    next->setDelegate(&nextEvents);
    ASSERT_TRUE(next->connect(kUrl, kToken, roomOptions())) << "a join after the loss starts a new run";
    EXPECT_EQ(fake.initializeCount(), 2);
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    publishMic(*next, source);
    const auto captures = fake.requestsOf(Kind::kCaptureAudioFrame).size();
    source->captureFrame(frameOf(7), 20);
    ASSERT_TRUE(fake.waitForRequests(Kind::kCaptureAudioFrame, captures + 1)) << "the microphone reaches it";

    const auto disconnects = fake.requestsOf(Kind::kDisconnect).size();
    stream.reset();
    lost.reset();
    EXPECT_EQ(fake.requestsOf(Kind::kDisconnect).size(), disconnects)
        << "the lost room's leave went to the new run";
    next.reset();
    EXPECT_TRUE(fake.badDrops().empty());
    EXPECT_EQ(fake.liveHandles(), leftInTheLostRun)
        << "the new run's handles all went back, and none of the lost run's went to it";
    EXPECT_EQ(fake.lifecycle(), (std::vector<std::string>{"initialize", "dispose", "disposed", "initialize",
                                                          "dispose", "disposed"}));
}

// The library failing (its helper ending) just as the last room's leave ends the run: the run ends
// once, the leave returns, and the library's events still go on being handled meanwhile.
TEST_F(LiveKitBackendTest, ARunLostAsTheLastRoomLeavesEndsOnceAndTheLeaveReturns) {
    std::mutex mutex;
    std::vector<std::string> lines;
    setLogCallback([&](LogLevel, const std::string&, const std::string& message) {
        std::lock_guard lock(mutex);
        lines.push_back(message);
    });
    initialize(LogLevel::Info);
    auto room = joinRoom(makeBackend());
    fake.holdDisposes();
    std::promise<void> left;
    auto leaving = left.get_future();
    std::thread leave([&] {
        room.reset();
        left.set_value();
    });
    ASSERT_TRUE(fake.waitForDisposing()) << "the leave ends the run";
    lkffi::FfiEvent panic;
    panic.mutable_panic()->set_message("the LiveKit host ended before it was told to");
    fake.fire(panic);
    fake.fireLogs({{lkffi::LOG_ERROR, "after the loss"}});
    // The loss is handled before the log behind it: once the log is, the loss is no longer waiting.
    const bool handled = test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return std::find(lines.begin(), lines.end(), "after the loss") != lines.end();
    });
    fake.releaseDisposes();
    ASSERT_TRUE(handled) << "the loss held up the library's events";
    ASSERT_EQ(leaving.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the leave never returned";
    leave.join();
    EXPECT_EQ(fake.lifecycle(), (std::vector<std::string>{"initialize", "dispose", "disposed"}));
    setLogCallback(nullptr);
}

// Where the server takes the right to publish away, the library tells only that: the room takes its
// own microphone track out (the library lets go of it too, so no reconnect of its own publishes it
// again) and its delegate hears the track is gone.
TEST_F(LiveKitBackendTest, ARightToPublishTakenAwayTakesTheMicrophonesTrackOut) {
    struct Recorder : EventRecorder {
        void onLocalTrackUnpublished(Room&, const LocalTrackUnpublishedEvent& e) override {
            std::lock_guard lock(mutex);
            removed.push_back(e.publication ? e.publication->sid() : "");
        }
        std::mutex mutex;
        std::vector<std::string> removed;
    } recorder;
    auto room = std::make_unique<Room>(makeBackend());
    room->setDelegate(&recorder);
    ASSERT_TRUE(room->connect(kUrl, kToken, roomOptions()));
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = publishMic(*room, source);
    ASSERT_TRUE(track->publication());
    const auto sid = track->publication()->sid();

    fake.fireRoomEvent([&](lkffi::RoomEvent& e) {
        auto* changed = e.mutable_participant_permission_changed();
        changed->set_participant_identity("me");
        changed->mutable_permission()->set_can_publish(false);
    });
    ASSERT_TRUE(sonvela::test::waitUntil([&] {
        std::lock_guard lock(recorder.mutex);
        return !recorder.removed.empty();
    }));
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_EQ(recorder.removed, std::vector<std::string>{sid});
    }
    EXPECT_FALSE(track->publication()) << "the track is no longer published";
    ASSERT_TRUE(fake.waitForRequests(Kind::kUnpublishTrack, 1)) << "the library let go of it";
    EXPECT_EQ(fake.requestsOf(Kind::kUnpublishTrack)[0].unpublish_track().track_sid(), sid);
    const auto captures = fake.requestsOf(Kind::kCaptureAudioFrame).size();
    source->captureFrame(frameOf(3), 20);
    EXPECT_EQ(fake.requestsOf(Kind::kCaptureAudioFrame).size(), captures)
        << "nothing more is captured into it";

    room.reset();
    expectEveryHandleDropped();
}

// The library's word that someone receives one of our tracks reaches the delegate with that
// track's publication; one naming a track we don't hold is nothing.
TEST_F(LiveKitBackendTest, TheFirstListenerOfTheMicrophoneReachesTheDelegate) {
    struct Recorder : EventRecorder {
        void onLocalTrackSubscribed(Room&, const LocalTrackSubscribedEvent& e) override {
            std::lock_guard lock(mutex);
            heard.push_back(e.publication);
        }
        std::mutex mutex;
        std::vector<std::shared_ptr<TrackPublication>> heard;
    } recorder;
    auto room = std::make_unique<Room>(makeBackend());
    room->setDelegate(&recorder);
    ASSERT_TRUE(room->connect(kUrl, kToken, roomOptions()));
    auto track = publishMic(*room, std::make_shared<AudioSource>(48000, 2, 0));
    ASSERT_TRUE(track->publication());
    for (const auto& sid : std::vector<std::string>{"TR_nobody_has", track->publication()->sid()})
        fake.fireRoomEvent(
            [&](lkffi::RoomEvent& e) { e.mutable_local_track_subscribed()->set_track_sid(sid); });
    ASSERT_TRUE(sonvela::test::waitUntil([&] {
        std::lock_guard lock(recorder.mutex);
        return !recorder.heard.empty();
    }));
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0], track->publication());
}

// The leave that ends the library's run returns to the window at once, the dispose running behind
// on the room's worker; a join that comes meanwhile waits there for it and then starts a new run.
TEST_F(LiveKitBackendTest, TheRunsEndIsOffTheWindowAndAJoinMeanwhileStartsTheNextRunAfterIt) {
    sonvela::test::UiQueue ui;
    Executor executor{ui.poster(), 1};
    std::atomic<int> connected{0};
    hangout::RtcRoom::Callbacks callbacks;
    callbacks.connected = [&](bool ok) { connected += ok ? 1 : 100; };
    auto backend = makeBackend();
    ASSERT_TRUE(sonvela::test::waitUntil([] { return hangout::roomsClosing() == 0; }));
    auto room = std::make_unique<hangout::RtcRoom>(executor, callbacks, hangout::RtcRoom::Options{backend});
    room->connect(kUrl, kToken, {});
    ASSERT_TRUE(ui.runUntil([&] { return connected.load() == 1; }));

    fake.holdDisposes();
    auto leaving = std::async(std::launch::async, [&] { room.reset(); });
    const bool returned = leaving.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the leave waited for the library's dispose";
    EXPECT_TRUE(fake.waitForDisposing()) << "the last room's leave disposes of the library";
    EXPECT_EQ(hangout::roomsClosing(), 1) << "the room closes behind, on its worker";

    auto next = std::make_unique<hangout::RtcRoom>(executor, callbacks, hangout::RtcRoom::Options{backend});
    next->connect(kUrl, kToken, {});
    fake.releaseDisposes();
    leaving.wait();
    ASSERT_TRUE(ui.runUntil([&] { return connected.load() == 2; })) << "the join meanwhile went through";
    EXPECT_EQ(fake.lifecycle(),
              (std::vector<std::string>{"initialize", "dispose", "disposed", "initialize"}));
    next.reset();
    EXPECT_TRUE(sonvela::test::waitUntil([] { return hangout::roomsClosing() == 0; }));
    EXPECT_EQ(fake.disposeCount(), 2);
    ui.drain();
}

TEST(LiveKitLibrary, AMissingOrBrokenLibraryIsAClearSentence) {
    test::LogCapture log;
    test::TempDir dir;
    const auto missing = loadLiveKitLibrary(dir.path() / "liblivekit_ffi.so", dir.path() / "libnapi.so");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, "livekit_missing");
    EXPECT_EQ(missing.error().message,
              "Hangouts have no sound in this copy of Sonvela: its LiveKit library isn't installed.");

    std::ofstream(dir.path() / "liblivekit_ffi.so") << "not a library";
    std::ofstream(dir.path() / "libnapi.so") << "not a library either";
    const auto broken = loadLiveKitLibrary(dir.path() / "liblivekit_ffi.so", dir.path() / "libnapi.so");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().code, "livekit_unloadable");
    EXPECT_EQ(broken.error().message,
              "Hangouts have no sound in this copy of Sonvela: its LiveKit library couldn't be loaded.");
    EXPECT_TRUE(broken.error().details.empty()) << "the loader's own words go to the log only";
    EXPECT_TRUE(log.contains("hangout: couldn't load"));
}

// The LiveKit host says the same: a folder without it is a missing library, and a library it can't
// load is told by the host, whose loader's words reach the program's log.
TEST(LiveKitHost, AMissingHostOrABrokenLibraryIsTheLoadersSentence) {
    test::LogCapture log;
    test::TempDir dir;
    std::ofstream(dir.path() / "liblivekit_ffi.so") << "not a library";
    std::filesystem::copy_file(test::buildPath("bin") / "libsonvela_napi_inert.so",
                               dir.path() / "libsonvela_napi_inert.so");
    const auto noHost = startLiveKitHost(dir.path());
    ASSERT_FALSE(noHost.ok());
    EXPECT_EQ(noHost.error().code, "livekit_missing");

    std::filesystem::copy_file(test::buildPath("bin") / "sonvela-livekit-host",
                               dir.path() / "sonvela-livekit-host");
    const auto broken = startLiveKitHost(dir.path());
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().code, "livekit_unloadable");
    EXPECT_EQ(broken.error().message,
              "Hangouts have no sound in this copy of Sonvela: its LiveKit library couldn't be loaded.");
    EXPECT_TRUE(log.contains("hangout: LiveKit host: hangout: couldn't load the LiveKit library"));
}

} // namespace
} // namespace sonvela::rtc
