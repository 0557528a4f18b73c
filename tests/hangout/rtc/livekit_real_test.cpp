// The LiveKit backend over the real library (installed by scripts/setup from deps/npm): it loads
// beside the inert Node-API object, a join where nobody listens is refused by the library itself,
// and two backends on the local media server see each other and hear a tone. Skipped, saying why,
// when the library or the media server is not there.

#include "core/executor.h"
#include "core/named_thread.h"
#include "hangout/rtc/audio_source.h"
#include "hangout/rtc/audio_stream.h"
#include "hangout/rtc/livekit_backend.h"
#include "hangout/rtc/livekit_library.h"
#include "hangout/rtc/process.h"
#include "hangout/rtc/room.h"
#include "hangout/session/rtc_room.h"
#include "hangout/voice.h"
#include "hangout/wait_until.h"
#include "support/exec_line.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonvela::rtc {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::string mediaServerScript() {
    return sonvela::test::sourcePath("tests/fakeservice/media/server.mjs").string();
}

// The backend as the program makes it: over the LiveKit host beside the build's program.
std::shared_ptr<LiveKitBackend> realBackend(std::string* whyNot) {
    const std::filesystem::path library = sonvela::test::buildPath("bin/" SONVELA_LIVEKIT_LIBRARY_NAME);
    if (!std::filesystem::exists(library)) {
        *whyNot =
            "the LiveKit library isn't installed (scripts/setup puts it in deps/npm): " + library.string();
        return nullptr;
    }
    LiveKitBackend::Options options;
    options.connectTimeout = std::chrono::seconds(20);
    auto backend = LiveKitBackend::loadFrom(sonvela::test::buildPath("bin"), options);
    if (!backend) {
        *whyNot = "the LiveKit library didn't load: " + backend.error().message;
        return nullptr;
    }
    return backend.value();
}

// A port on 127.0.0.1 where nothing listens: one the system just gave out and took back.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TEST(LiveKitRealLibrary, LoadsAndAJoinWhereNobodyListensIsRefusedByTheLibrary) {
    std::string whyNot;
    auto backend = realBackend(&whyNot);
    if (!backend)
        GTEST_SKIP() << whyNot;
    test::LogCapture log;
    Room room(backend);
    RoomOptions options;
    options.joinRetries = 0;
    EXPECT_FALSE(room.connect("ws://127.0.0.1:" + std::to_string(closedPort()), "a-token", options));
    // The library's own refusal, not our deadline.
    EXPECT_TRUE(log.contains("hangout: LiveKit join refused:"));
    EXPECT_FALSE(log.contains("gave no answer"));
    EXPECT_FALSE(log.contains("a-token"));

    // The layer's start and end reach the library: once ended, it is disposed of and joins no more.
    initialize(LogLevel::Warn);
    shutdown();
    EXPECT_FALSE(room.connect("ws://127.0.0.1:" + std::to_string(closedPort()), "a-token", options));
    EXPECT_TRUE(log.contains("hangout: LiveKit join refused: LiveKit was shut down"));
}

// ---- the local media server ----

constexpr const char* kApiKey = "test-key";
constexpr const char* kApiSecret = "test-secret-0123456789";
constexpr const char* kRoom = "hg-test";

std::string base64url(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63]};
    } else if (i + 2 == bytes.size()) {
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63]};
    }
    return out;
}

// A join token as the local service signs them (HS256 over the server's one key pair).
std::string joinToken(const std::string& identity, bool canPublish = true) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::string header = base64url(R"({"alg":"HS256","typ":"JWT"})");
    const std::string claims =
        base64url(R"({"sub":")" + identity + R"(","name":")" + identity + R"(","nbf":)" +
                  std::to_string(now - 5) + R"(,"exp":)" + std::to_string(now + 3600) + R"(,"iss":")" +
                  kApiKey + R"(","video":{"roomJoin":true,"room":")" + kRoom + R"(","canPublish":)" +
                  (canPublish ? "true" : "false") + R"(,"canSubscribe":true}})");
    const std::string signedPart = header + "." + claims;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha256(), kApiSecret, static_cast<int>(std::strlen(kApiSecret)),
         reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(), mac, &macLength);
    return signedPart + "." + base64url(std::string(reinterpret_cast<const char*>(mac), macLength));
}

// The server as a child process on an ephemeral port of 127.0.0.1, ended when this goes.
class MediaServer {
public:
    explicit MediaServer(const std::filesystem::path& folder) {
        const auto portFile = folder / "port";
        const auto logFile = (folder / "server.log").string();
        std::vector<std::string> args{SONVELA_NODE, mediaServerScript(), "--api-key",      kApiKey, "--port",
                                      "0",          "--port-file",       portFile.string()};
        m_pid = test::spawnWritingTo(
            test::ExecLine(std::move(args), {std::string("SONVELA_MEDIA_API_SECRET=") + kApiSecret}),
            logFile);
        if (m_pid > 0)
            test::waitUntil(
                [&] {
                    std::ifstream in(portFile);
                    return static_cast<bool>(in >> m_port);
                },
                std::chrono::seconds(20));
    }
    ~MediaServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            if (!test::waitUntil([&] { return waitpid(m_pid, nullptr, WNOHANG) == m_pid; },
                                 std::chrono::seconds(5))) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
        }
    }
    int port() const { return m_port; }
    /// Stops or resumes the whole server, as a machine that stops answering.
    void pause(bool paused) {
        if (m_pid > 0)
            kill(m_pid, paused ? SIGSTOP : SIGCONT);
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port) + "/rooms/" + kRoom; }

private:
    pid_t m_pid = 0;
    int m_port = 0;
};

// Keeps what a room's delegate hears, and the tracks it was given.
class Listener : public RoomDelegate {
public:
    bool has(const std::string& line) const {
        std::lock_guard lock(m_mutex);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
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
    void onTrackSubscribed(Room&, const TrackSubscribedEvent& e) override {
        {
            std::lock_guard lock(m_mutex);
            m_tracks[e.participant->identity()] = e.track;
        }
        add("subscribed " + e.participant->identity() + " " + std::to_string(e.publication->source()));
    }
    void onTrackMuted(Room&, const TrackMutedEvent& e) override { add("muted " + e.participant->identity()); }

private:
    void add(std::string line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::map<std::string, std::shared_ptr<Track>> m_tracks;
};

// The share of a block's power at 1 kHz (Goertzel on the left channel), and its level.
struct Tone {
    double share = 0;
    double rms = 0;
};

Tone toneIn(const std::vector<std::int16_t>& interleaved, int channels, int rate) {
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    if (frames == 0)
        return {};
    const double coefficient = 2 * std::cos(2 * kPi * 1000.0 / rate);
    double s1 = 0, s2 = 0, energy = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double x = interleaved[i * channels];
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double toneEnergy = 2 * power / static_cast<double>(frames);
    return {energy > 0 ? toneEnergy / energy : 0, std::sqrt(energy / static_cast<double>(frames))};
}

// Reads the track's sound for up to 20 s and gives the loudest mostly-1 kHz block heard, stopping
// at the first that is clearly the tone.
Tone loudestTone(const std::shared_ptr<Track>& track) {
    auto stream = AudioStream::fromTrack(track, AudioStream::Options{10, "", "", 2, 48000});
    if (!stream)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A read waits for the next frame; past the deadline the stream is closed so none waits on.
    NamedThread closer("test-closer", [stream, deadline](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_until(lock, stop, deadline, [] { return false; });
        stream->close();
    });
    Tone best;
    AudioFrameEvent got;
    while (!(best.share > 0.5 && best.rms > 1000) && stream->read(got)) {
        const auto heard = toneIn(got.frame.samples(), got.frame.numChannels(), got.frame.sampleRate());
        if (heard.share * heard.rms > best.share * best.rms)
            best = heard;
    }
    closer.requestStop();
    return best;
}

TEST(LiveKitRealLibrary, TwoBackendsOnTheMediaServerSeeAndHearEachOther) {
    std::string whyNot;
    auto ownBackend = realBackend(&whyNot);
    if (!ownBackend)
        GTEST_SKIP() << whyNot;
    if (!std::filesystem::exists(SONVELA_NODE) || !std::filesystem::exists(mediaServerScript()))
        GTEST_SKIP() << "no node or no media server script";
    test::TempDir dir;
    MediaServer server(dir.path());
    ASSERT_NE(server.port(), 0) << "the media server didn't start; see its log in " << dir.path();
    std::string also;
    auto otherBackend = realBackend(&also);
    ASSERT_TRUE(otherBackend) << also;

    RoomOptions options;
    options.autoSubscribe = options.dynacast = options.adaptiveStream = options.singlePeerConnection = true;
    Listener annHears;
    Listener bobHears;
    auto ann = std::make_unique<Room>(ownBackend);
    ann->setDelegate(&annHears);
    ASSERT_TRUE(ann->connect(server.url(), joinToken("ann"), options));
    auto bob = std::make_unique<Room>(otherBackend);
    bob->setDelegate(&bobHears);
    ASSERT_TRUE(bob->connect(server.url(), joinToken("bob"), options));
    ASSERT_EQ(bob->remoteParticipants().size(), 1u);
    EXPECT_EQ(bob->remoteParticipants()[0].lock()->identity(), "ann");
    EXPECT_TRUE(test::waitUntil([&] { return annHears.has("joined bob"); }));

    // Bob publishes his microphone and a 1 kHz tone goes into it, 10 ms at a time in real time.
    auto source = std::make_shared<AudioSource>(48000, 2, 0);
    auto mic = LocalAudioTrack::createLocalAudioTrack("microphone", source);
    TrackPublishOptions publish;
    publish.audioEncoding = AudioEncoding{128000};
    publish.dtx = false;
    publish.red = false;
    publish.source = TrackSource::Microphone;
    bob->localParticipant().lock()->publishTrack(mic, publish);
    NamedThread pump("test-tone", [source](std::stop_token stop) {
        std::uint64_t n = 0;
        auto next = std::chrono::steady_clock::now();
        while (!stop.stop_requested()) {
            std::vector<std::int16_t> samples(960);
            for (std::size_t i = 0; i < 480; ++i, ++n)
                samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(
                    8000 * std::sin(2 * kPi * 1000.0 * static_cast<double>(n) / 48000));
            try {
                source->captureFrame(AudioFrame(std::move(samples), 48000, 2, 480), 20);
            } catch (const std::exception&) {
                // A lost frame is a gap in the tone, which the listener rides over.
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });

    ASSERT_TRUE(test::waitUntil([&] { return annHears.has("subscribed bob 2"); }, std::chrono::seconds(20)));
    const auto annGot = loudestTone(annHears.track("bob"));
    EXPECT_GT(annGot.share, 0.5) << "what ann hears is mostly the tone";
    EXPECT_GT(annGot.rms, 1000) << "and loud";

    // Someone who comes while bob speaks finds his microphone in the join and hears him too.
    Listener catHears;
    auto cat = std::make_unique<Room>(ownBackend);
    cat->setDelegate(&catHears);
    ASSERT_TRUE(cat->connect(server.url(), joinToken("cat"), options));
    std::shared_ptr<RemoteParticipant> bobForCat;
    for (const auto& weak : cat->remoteParticipants())
        if (auto participant = weak.lock(); participant && participant->identity() == "bob")
            bobForCat = participant;
    ASSERT_TRUE(bobForCat);
    ASSERT_EQ(bobForCat->trackPublications().size(), 1u);
    EXPECT_EQ(bobForCat->trackPublications().begin()->second->source(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return catHears.has("subscribed bob 2"); }, std::chrono::seconds(20)));
    const auto catGot = loudestTone(catHears.track("bob"));
    EXPECT_GT(catGot.share, 0.5);
    EXPECT_GT(catGot.rms, 1000);

    mic->mute();
    EXPECT_TRUE(test::waitUntil([&] { return annHears.has("muted bob"); }));
    pump.requestStop();
    pump.join();
    bob.reset();
    EXPECT_TRUE(test::waitUntil([&] { return annHears.has("left bob") && catHears.has("left bob"); }));
    cat.reset();
    ann.reset();
}

// ---- the room connection over the real library ----

// A microphone publishing a 1 kHz tone, 10 ms at a time in real time, into a room of its own; the
// left channel alone when asked.
class ToneSpeaker {
public:
    ToneSpeaker(const std::shared_ptr<Backend>& backend, const std::string& url, bool leftOnly = false)
        : m_room(std::make_unique<Room>(backend)) {
        RoomOptions options;
        options.autoSubscribe = options.singlePeerConnection = true;
        joined = m_room->connect(url, joinToken("bob"), options);
        if (!joined)
            return;
        m_mic = LocalAudioTrack::createLocalAudioTrack("microphone", m_source);
        TrackPublishOptions publish;
        publish.audioEncoding = AudioEncoding{128000};
        publish.dtx = false;
        publish.red = false;
        publish.source = TrackSource::Microphone;
        publish.stereo = true;
        m_room->localParticipant().lock()->publishTrack(m_mic, publish);
        m_pump = NamedThread("test-tone", [source = m_source, leftOnly](std::stop_token stop) {
            std::uint64_t n = 0;
            auto next = std::chrono::steady_clock::now();
            while (!stop.stop_requested()) {
                std::vector<std::int16_t> samples(960);
                for (std::size_t i = 0; i < 480; ++i, ++n) {
                    const auto v = static_cast<std::int16_t>(
                        8000 * std::sin(2 * kPi * 1000.0 * static_cast<double>(n) / 48000));
                    samples[2 * i] = v;
                    samples[2 * i + 1] = leftOnly ? 0 : v;
                }
                try {
                    source->captureFrame(AudioFrame(std::move(samples), 48000, 2, 480), 20);
                } catch (const std::exception&) {
                    // A lost frame is a gap in the tone.
                }
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
    }
    bool joined = false;

private:
    std::unique_ptr<Room> m_room;
    std::shared_ptr<AudioSource> m_source = std::make_shared<AudioSource>(48000, 2, 0);
    std::shared_ptr<LocalAudioTrack> m_mic;
    NamedThread m_pump;
};

// What the room told, on the test's UI thread.
struct RoomLog {
    bool connected = false;
    std::set<std::string> playable;
    std::vector<std::string> refusals;
    std::chrono::steady_clock::time_point refusedAt{};

    hangout::RtcRoom::Callbacks callbacks() {
        hangout::RtcRoom::Callbacks c;
        c.connected = [this](bool ok) { connected = ok; };
        c.trackPlayable = [this](const std::string& identity) { playable.insert(identity); };
        c.publishFailed = [this](const std::string& reason) {
            refusals.push_back(reason);
            refusedAt = std::chrono::steady_clock::now();
        };
        return c;
    }
};

double millisecondsSince(std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// A microphone that sends the tone in its left channel alone: it arrives on the left alone, so the
// track goes out in two channels (Opus stereo), not folded into one and copied into both.
TEST(LiveKitRealLibrary, ALeftOnlyToneArrivesLeftOnly) {
    std::string whyNot;
    auto backend = realBackend(&whyNot);
    if (!backend)
        GTEST_SKIP() << whyNot;
    if (!std::filesystem::exists(SONVELA_NODE) || !std::filesystem::exists(mediaServerScript()))
        GTEST_SKIP() << "no node or no media server script";
    test::TempDir dir;
    MediaServer server(dir.path());
    ASSERT_NE(server.port(), 0) << "the media server didn't start; see its log in " << dir.path();
    auto speakerBackend = realBackend(&whyNot);
    ASSERT_TRUE(speakerBackend) << whyNot;

    RoomOptions options;
    options.autoSubscribe = options.singlePeerConnection = true;
    Listener annHears;
    Room ann(backend);
    ann.setDelegate(&annHears);
    ASSERT_TRUE(ann.connect(server.url(), joinToken("ann"), options));
    // Bob is the program's own room connection, its microphone fed as the send mix feeds it.
    sonvela::test::UiQueue ui;
    Executor executor(ui.poster(), 1);
    RoomLog bobLog;
    auto bob = std::make_unique<hangout::RtcRoom>(executor, bobLog.callbacks(),
                                                  hangout::RtcRoom::Options{speakerBackend});
    bob->connect(server.url(), joinToken("bob"), {});
    bob->publishMic();
    NamedThread pump("test-tone", [&bob](std::stop_token stop) {
        std::uint64_t n = 0;
        auto next = std::chrono::steady_clock::now();
        while (!stop.stop_requested()) {
            std::vector<std::int16_t> samples(960);
            for (std::size_t i = 0; i < 480; ++i, ++n)
                samples[2 * i] = static_cast<std::int16_t>(
                    8000 * std::sin(2 * kPi * 1000.0 * static_cast<double>(n) / 48000));
            bob->pushMic(samples.data(), 480);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return annHears.has("subscribed bob 2"); }, std::chrono::seconds(20)));

    auto stream = AudioStream::fromTrack(annHears.track("bob"), AudioStream::Options{10, "", "", 2, 48000});
    ASSERT_TRUE(stream);
    // Once the tone is clearly heard on the left, 100 blocks (a second) are measured on both sides.
    double left = 0, right = 0;
    int measured = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    AudioFrameEvent got;
    while (measured < 100 && std::chrono::steady_clock::now() < deadline && stream->read(got)) {
        const auto& samples = got.frame.samples();
        const auto heard = toneIn(samples, got.frame.numChannels(), got.frame.sampleRate());
        if (got.frame.numChannels() != 2 || (measured == 0 && !(heard.share > 0.5 && heard.rms > 1000)))
            continue;
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            left += static_cast<double>(samples[i]) * samples[i];
            right += static_cast<double>(samples[i + 1]) * samples[i + 1];
        }
        ++measured;
    }
    stream->close();
    ASSERT_EQ(measured, 100) << "the tone was never heard clearly on the left";
    const double separation = 10 * std::log10(left / std::max(right, 1.0));
    ::testing::Test::RecordProperty("separation_db", std::to_string(separation));
    std::cout << "the left channel is " << separation << " dB above the right\n";
    EXPECT_GT(separation, 30) << "the right channel stays silent";
    pump.requestStop();
    pump.join();
    bob.reset();
    ui.drain();
}

// A member whose token gives no right to publish, and whom no right reaches: the room waits a few
// seconds for one (a move to the stage may come before it) and then tells the refusal once; the
// microphone is never taken (nothing reads as speaking), and the voice asked for after it plays at
// once rather than after the library's wait or the room's.
TEST(LiveKitRealLibrary, APublishWithoutTheRightIsRefusedOnceNoneCameTakesNothingAndHoldsNoVoiceBack) {
    std::string whyNot;
    auto backend = realBackend(&whyNot);
    if (!backend)
        GTEST_SKIP() << whyNot;
    if (!std::filesystem::exists(SONVELA_NODE) || !std::filesystem::exists(mediaServerScript()))
        GTEST_SKIP() << "no node or no media server script";
    test::TempDir dir;
    MediaServer server(dir.path());
    ASSERT_NE(server.port(), 0) << "the media server didn't start; see its log in " << dir.path();
    auto speakerBackend = realBackend(&whyNot);
    ASSERT_TRUE(speakerBackend) << whyNot;
    ToneSpeaker bob(speakerBackend, server.url());
    ASSERT_TRUE(bob.joined);

    test::LogCapture logs;
    sonvela::test::UiQueue ui;
    Executor executor(ui.poster(), 1);
    RoomLog log;
    auto room = std::make_unique<hangout::RtcRoom>(
        executor, log.callbacks(), hangout::RtcRoom::Options{backend, {}, std::chrono::milliseconds(500)});
    room->connect(server.url(), joinToken("ann", false), {});
    ASSERT_TRUE(
        ui.runUntil([&] { return log.connected && log.playable.contains("bob"); }, std::chrono::seconds(20)));

    const auto asked = std::chrono::steady_clock::now();
    room->publishMic();
    auto voice = std::make_shared<hangout::Voice>();
    room->attachVoice("bob", voice);
    std::atomic<bool> heard{false};
    std::chrono::steady_clock::time_point heardAt{};
    // The member speaks all along; none of it may reach the room.
    NamedThread mic("test-mic", [&](std::stop_token stop) {
        std::vector<std::int16_t> loud(960, 9000);
        while (!stop.stop_requested()) {
            room->pushMic(loud.data(), 480);
            if (!heard && voice->peak.load() > 0.01f) {
                heardAt = std::chrono::steady_clock::now();
                heard = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return heard.load(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(ui.runUntil([&] { return !log.refusals.empty(); }, std::chrono::seconds(20)));
    mic.requestStop();
    mic.join();
    EXPECT_FALSE(logs.contains("in time")) << "refused by the library's word, not by our deadline";
    EXPECT_EQ(room->lastMicSound(), std::chrono::steady_clock::time_point{})
        << "the microphone was never reachable";
    ui.drain();
    EXPECT_EQ(log.refusals.size(), 1u);
    const double refusedMs = millisecondsSince(asked, log.refusedAt);
    const double heardMs = millisecondsSince(asked, heardAt);
    ::testing::Test::RecordProperty("refused_ms", std::to_string(refusedMs));
    ::testing::Test::RecordProperty("voice_heard_ms", std::to_string(heardMs));
    std::cout << "refusal told after " << refusedMs << " ms; the next voice heard after " << heardMs
              << " ms\n";
    room.reset();
}

// A leave while the media server answers nothing returns to the caller (the UI thread) at once; the
// room finishes closing behind, and has closed once the server answers again.
TEST(LiveKitRealLibrary, ALeaveWhileTheMediaServerIsStoppedReturnsAtOnceAndClosesBehind) {
    std::string whyNot;
    auto backend = realBackend(&whyNot);
    if (!backend)
        GTEST_SKIP() << whyNot;
    if (!std::filesystem::exists(SONVELA_NODE) || !std::filesystem::exists(mediaServerScript()))
        GTEST_SKIP() << "no node or no media server script";
    test::TempDir dir;
    MediaServer server(dir.path());
    ASSERT_NE(server.port(), 0) << "the media server didn't start; see its log in " << dir.path();
    ASSERT_TRUE(test::waitUntil([] { return hangout::roomsClosing() == 0; }, std::chrono::seconds(20)));

    test::LogCapture logs;
    sonvela::test::UiQueue ui;
    Executor executor(ui.poster(), 1);
    RoomLog log;
    auto room =
        std::make_unique<hangout::RtcRoom>(executor, log.callbacks(), hangout::RtcRoom::Options{backend});
    room->connect(server.url(), joinToken("ann"), {});
    room->publishMic();
    ASSERT_TRUE(ui.runUntil([&] { return log.connected; }, std::chrono::seconds(20)));

    server.pause(true);
    const auto start = std::chrono::steady_clock::now();
    room.reset();
    const double leftMs = millisecondsSince(start, std::chrono::steady_clock::now());
    const int closing = hangout::roomsClosing();
    server.pause(false);
    EXPECT_EQ(closing, 1) << "the close was still on its way when the leave returned";
    EXPECT_FALSE(logs.contains("didn't close within")) << "the leave did not wait for the close";
    ::testing::Test::RecordProperty("leave_ms", std::to_string(leftMs));
    std::cout << "the leave returned after " << leftMs << " ms\n";
    EXPECT_TRUE(test::waitUntil([] { return hangout::roomsClosing() == 0; }, std::chrono::seconds(20)));
    ui.drain();
}

} // namespace
} // namespace sonvela::rtc
