#pragma once
// A hangout session over a manual clock, the loopback room backend, answers of the test's choosing
// for the REST calls, a stage that keeps real voices without the spatial engine, a microphone the
// test pumps by hand, and the microphone alone sent, with extra sources sending when the test says.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/token_source.h"
#include "core/executor.h"
#include "hangout/rtc/loopback_backend.h"
#include "hangout/session/audio_ports.h"
#include "hangout/session/hangout_session.h"
#include "platform/clock.h"
#include "realtime/live_events.h"
#include "support/fake_http_transport.h"
#include "support/manual_clock.h"
#include "support/ui_queue.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace sonvela::hangout::test {

inline constexpr const char* kHangout = "hg-1";
inline constexpr const char* kMediaUrl = "loopback://media/hg-1";

class FixedTokens final : public api::TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override {
        done("access");
    }
};

/// Keeps voices and says what it was asked, without an engine.
class FakeStage final : public StagePort {
public:
    std::optional<std::string> start(const std::string&) override {
        startedOn = std::this_thread::get_id();
        {
            // A test may hold the start, as a slow sound device would.
            std::unique_lock lock(m_gateMutex);
            m_gate.wait(lock, [&] { return !m_held; });
        }
        ++starts;
        if (failStart)
            return std::string("Couldn't start hangout audio: PB_ERROR_DEVICE");
        started = true;
        return std::nullopt;
    }
    /// Starts wait until released.
    void hold() {
        std::lock_guard lock(m_gateMutex);
        m_held = true;
    }
    void release() {
        {
            std::lock_guard lock(m_gateMutex);
            m_held = false;
        }
        m_gate.notify_all();
    }
    void stop() override {
        started = false;
        voices.clear();
    }
    void setOutput(const std::string& name) override { outputs.push_back(name); }
    void setSpatial(bool on) override { spatial = on; }
    void setVolume(float v) override { volume = v; }
    void loadSounds(const audio::SoundPack&) override {}
    void playSound(const std::string& name, float) override { sounds.push_back(name); }
    bool playClip(const std::string& name, const std::function<std::optional<std::vector<uint8_t>>()>&,
                  float) override {
        if (!started)
            return false;
        clips.push_back(name);
        return true;
    }
    std::shared_ptr<Voice> addVoice(const std::string& identity, bool centred) override {
        auto& voice = voices[identity];
        if (!voice)
            voice = std::make_shared<Voice>(centred);
        return voice;
    }
    void removeVoice(const std::string& identity) override { voices.erase(identity); }
    void removeVoices() override { voices.clear(); }
    std::shared_ptr<Voice> voice(const std::string& identity) const override {
        const auto it = voices.find(identity);
        return it == voices.end() ? nullptr : it->second;
    }
    void setCentred(const std::string& identity, bool centred) override {
        if (auto v = voice(identity))
            v->centred = centred;
    }
    std::optional<DeviceStats> deviceStats() const override { return std::nullopt; }
    std::vector<std::pair<std::string, Voice::Stats>> voiceStats() const override { return {}; }
    uint64_t clipCount() const override { return 0; }
    void onDevice(std::function<void(audio::DeviceNews)> listener) override {
        m_device = std::move(listener);
    }
    /// Tells the session what became of the output, as its owner thread would.
    void tell(audio::DeviceNews news) { m_device(news); }

    std::atomic<bool> failStart{false};
    std::atomic<bool> started{false};
    std::atomic<int> starts{0};
    std::atomic<std::thread::id> startedOn{};
    bool spatial = false;
    float volume = 1.0f;
    std::vector<std::string> outputs;
    std::vector<std::string> sounds;
    std::vector<std::string> clips;
    std::map<std::string, std::shared_ptr<Voice>> voices;

private:
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_held = false;
    std::function<void(audio::DeviceNews)> m_device;
};

/// A microphone the test pumps: chunks go to the consumer on the test's thread.
class FakeMic final : public MicPort {
public:
    std::optional<std::string> open(const std::string& device, Consumer consumer) override {
        std::lock_guard lock(m_mutex);
        opened.push_back(device);
        if (failOpens > 0) {
            --failOpens;
            return std::string("Couldn't open the microphone: it isn't there.");
        }
        m_consumer = std::move(consumer);
        return std::nullopt;
    }
    /// How many opens were tried; safe while the stage may be opening it on another thread.
    std::size_t openCount() const {
        std::lock_guard lock(m_mutex);
        return opened.size();
    }
    void stop() override {
        if (onStop)
            onStop();
        std::lock_guard lock(m_mutex);
        m_consumer = nullptr;
    }
    bool running() const override {
        std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_consumer);
    }
    void setPaused(bool paused) override { m_paused.store(paused); }
    bool paused() const { return m_paused.load(); }
    /// One 10 ms chunk of the same value; false when the capture is not running or is paused (a
    /// paused device captures nothing).
    bool pump(int16_t value) {
        std::lock_guard lock(m_mutex);
        if (!m_consumer || m_paused.load())
            return false;
        std::vector<int16_t> chunk(480, value);
        m_consumer(chunk.data(), chunk.size());
        return true;
    }

    std::size_t waiting() const override { return behind.load(); }
    void onDevice(std::function<void(audio::DeviceNews)> listener) override {
        m_device = std::move(listener);
    }
    /// Tells the session what became of the device, as its owner thread would.
    void tell(audio::DeviceNews news) { m_device(news); }

    int failOpens = 0;
    std::vector<std::string> opened;
    std::function<void()> onStop;
    /// Frames the test says the capture holds behind the chunk it pumps.
    std::atomic<std::size_t> behind{0};

private:
    mutable std::mutex m_mutex;
    Consumer m_consumer;
    std::atomic<bool> m_paused{false};
    std::function<void(audio::DeviceNews)> m_device;
};

/// No cancellation, as with none wired in; it says whether it was told the microphone is paused.
class FakeEcho final : public EchoPort {
public:
    void setup() override {}
    bool available() const override { return false; }
    void processNear(int16_t*, std::size_t) override {}
    void setPaused(bool paused) override { m_paused.store(paused); }
    bool paused() const { return m_paused.load(); }

private:
    std::atomic<bool> m_paused{false};
};

/// The microphone alone, as a build without the send mix sends it, with extra sources the test
/// says are sending.
class FakeSend final : public SendPort {
public:
    const int16_t* mix(const int16_t* mono, std::size_t frames) override {
        m_alone.micMuted.store(micMuted.load());
        m_alone.micGain.store(micGain.load());
        return m_alone.mix(mono, frames);
    }
    bool active() const override { return m_alone.active(); }
    void setActive(bool active) override { m_alone.setActive(active); }
    bool isSending() const override { return sending.load() && m_alone.active(); }
    std::vector<ExtraInput> sources() const override { return m_alone.sources(); }
    bool addSource(const ExtraInput& source) override { return m_alone.addSource(source); }
    void removeSource(const std::string& name) override { m_alone.removeSource(name); }
    void setSourceEnabled(const std::string& name, bool enabled) override {
        m_alone.setSourceEnabled(name, enabled);
    }
    void setSourceGain(const std::string& name, float gain) override { m_alone.setSourceGain(name, gain); }
    void setSources(std::vector<ExtraInput> sources) override { m_alone.setSources(std::move(sources)); }
    std::pair<SourceState, std::string> sourceState(const std::string& name) const override {
        return m_alone.sourceState(name);
    }
    RefreshReport refresh() override { return {}; }
    HealthReport checkHealth() override { return {}; }

    /// While active, the extra sources send.
    std::atomic<bool> sending{false};

private:
    MicOnlySend m_alone;
};

/// The REST side: one answer per "METHOD path"; status 0 answers as no answer at all.
class Service {
public:
    struct Answer {
        int status = 200;
        nlohmann::json body;
    };

    void set(const std::string& route, Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answers[route] = std::move(answer);
    }
    void hold(const std::string& route) {
        std::lock_guard lock(m_mutex);
        m_held.insert(route);
    }
    void releaseAll() {
        {
            std::lock_guard lock(m_mutex);
            m_held.clear();
        }
        m_cv.notify_all();
    }
    void release(const std::string& route) {
        {
            std::lock_guard lock(m_mutex);
            m_held.erase(route);
        }
        m_cv.notify_all();
    }
    int count(const std::string& route) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_counts.find(route);
        return it == m_counts.end() ? 0 : it->second;
    }
    int answered(const std::string& route) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_answered.find(route);
        return it == m_answered.end() ? 0 : it->second;
    }
    std::vector<std::string> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    /// What the route answers now; a route without an answer set answers 404.
    Answer answerOf(const std::string& route) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_answers.find(route);
        return it == m_answers.end() ? Answer{404, {}} : it->second;
    }
    nlohmann::json lastBody(const std::string& route) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_bodies.find(route);
        return it == m_bodies.end() ? nlohmann::json() : it->second;
    }

    Result<http::HttpResponse> answer(const http::HttpRequest& request) {
        const auto pathStart = request.url.find('/', request.url.find("//") + 2);
        const auto route = request.method + " " + request.url.substr(pathStart);
        std::unique_lock lock(m_mutex);
        ++m_counts[route];
        m_seen.push_back(route);
        m_bodies[route] =
            request.body.empty() ? nlohmann::json() : nlohmann::json::parse(request.body, nullptr, false);
        m_cv.wait(lock, [&] { return !m_held.count(route); });
        ++m_answered[route];
        const auto it = m_answers.find(route);
        if (it == m_answers.end())
            return http::HttpResponse{404, {}, R"({"error":{"message":"Not found."}})", {}};
        if (it->second.status == 0)
            return Error{0, "network", "The service can't be reached.", {}};
        return http::HttpResponse{it->second.status, {}, it->second.body.dump(), {}};
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, int> m_counts;
    std::map<std::string, int> m_answered;
    std::map<std::string, nlohmann::json> m_bodies;
    std::set<std::string> m_held;
    std::vector<std::string> m_seen;
};

/// A session for screen tests against the local service: rooms over the loopback backend, a fake stage
/// and microphone, no echo cancellation, no voxlet playing and no sound pack.
inline HangoutSession::Services screenSessionServices(Executor& pool, api::ApiClient& api,
                                                      std::function<std::string()> selfId,
                                                      Signal<const realtime::Event&>& events,
                                                      a11y::Announcer& announcer,
                                                      std::shared_ptr<rtc::LoopbackBackend> backend) {
    return {pool,
            api,
            [] { return true; },
            std::move(selfId),
            events,
            announcer,
            [] { return false; },
            [] {},
            nullptr,
            platform::systemClock(),
            [backend = std::move(backend)](Executor& e, RtcRoom::Callbacks c) {
                return std::make_unique<RtcRoom>(e, std::move(c),
                                                 RtcRoom::Options{backend, std::chrono::seconds(3)});
            },
            std::make_unique<FakeStage>(),
            std::make_unique<FakeMic>(),
            std::make_unique<NoEcho>(),
            nullptr};
}

inline nlohmann::json envelope(nlohmann::json data) {
    return {{"data", std::move(data)}, {"success", true}};
}

inline nlohmann::json refusal(const std::string& message = "You can't do that here.") {
    return {{"error", {{"code", "FORBIDDEN"}, {"message", message}}}};
}

inline nlohmann::json profile(const std::string& id, const std::string& name) {
    return {{"id", id}, {"username", name}, {"full_name", name}, {"created_at", "2026-01-01T00:00:00Z"}};
}

inline nlohmann::json participant(const std::string& id, const std::string& name, bool speaker,
                                  const std::string& hand = "none") {
    return {{"profile", profile(id, name)},
            {"is_speaker", speaker},
            {"hand_state", hand},
            {"server_muted", false}};
}

struct SessionFixture {
    SessionFixture() {
        http.onRequest([this](const http::HttpRequest& r) { return service.answer(r); });
        const std::string base = std::string("/hangouts/") + kHangout;
        service.set("GET " + base, {200, envelope({{"id", kHangout},
                                                   {"title", "Book club"},
                                                   {"owner", profile(ownerId, "Olive")},
                                                   {"created_at", "2026-01-01T00:00:00Z"},
                                                   {"visibility", "public"}})});
        service.set(
            "POST " + base + "/token",
            {200, envelope({{"token", rtc::loopbackToken("me", "Me")},
                            {"ws_url", kMediaUrl},
                            {"ice_servers", nlohmann::json::array({{{"urls", "stun:127.0.0.1:3478"}}})}})});
        service.set("GET " + base + "/state", {200, envelope({{"participants", nlohmann::json::array()}})});
        service.set("GET " + base + "/memberships",
                    {200, envelope({{"memberships", nlohmann::json::array()}})});
        make();
    }
    ~SessionFixture() {
        service.releaseAll();
        session.reset();
        api.shutdown();
        // The pool's workers may still be inside a request, or take one the session's cancelled
        // token still lets run: they end before the client, tokens and transport they use.
        pool.reset();
    }

    void make() {
        auto stageFake = std::make_unique<FakeStage>();
        auto micFake = std::make_unique<FakeMic>();
        auto echoFake = std::make_unique<FakeEcho>();
        auto sendFake = std::make_unique<FakeSend>();
        stage = stageFake.get();
        mic = micFake.get();
        echo = echoFake.get();
        send = sendFake.get();
        HangoutSession::Services services{
            executor,
            api,
            [this] { return signedIn; },
            [] { return std::string("me"); },
            events,
            announcer,
            [this] { return playing; },
            [this] { playing = false; },
            nullptr,
            clock,
            [this](Executor& e, RtcRoom::Callbacks c) {
                RtcRoom::Options options{roomBackend, closeWait};
                options.heardWait = heardWait;
                return std::make_unique<RtcRoom>(e, std::move(c), options);
            },
            std::move(stageFake),
            std::move(micFake),
            std::move(echoFake),
            std::move(sendFake)};
        session = std::make_unique<HangoutSession>(std::move(services));
    }

    std::string route(const std::string& method, const std::string& tail = "") const {
        return method + " /hangouts/" + kHangout + tail;
    }
    /// Runs the UI queue until the condition holds (or ten seconds pass).
    bool until(const std::function<bool()>& done) { return ui.runUntil(done); }
    bool joinAndConnect() {
        session->join(kHangout, "Book club");
        return until([&] { return session->state() == HangoutState::Connected; });
    }
    bool said(const std::string& text) const {
        for (const auto& s : announcer.spoken)
            if (s.text == text)
                return true;
        return false;
    }
    void publish(std::string_view type, const nlohmann::json& data) {
        auto reading = realtime::readEvent(type, data);
        if (reading.event)
            events.emit(*reading.event);
    }

    Service service; // outlives the workers that answer from it
    sonvela::test::UiQueue ui;
    std::unique_ptr<Executor> pool = std::make_unique<Executor>(ui.poster(), 2);
    Executor& executor = *pool;
    sonvela::test::FakeHttpTransport http;
    FixedTokens tokens;
    api::ApiClient api{executor, tokens, http,
                       api::ApiClient::Config{"http://127.0.0.1:9", "", "hangout-test"}};
    Signal<const realtime::Event&> events;
    a11y::RecordingAnnouncer announcer;
    sonvela::test::ManualClock clock;
    std::shared_ptr<rtc::LoopbackBackend> backend = std::make_shared<rtc::LoopbackBackend>();
    std::shared_ptr<rtc::LoopbackSpace> space = backend->space(kMediaUrl);
    /// What the rooms join through: the loopback backend, or a test's wrapper around it.
    std::shared_ptr<rtc::Backend> roomBackend = backend;
    /// How long a room's destruction waits for its close; 0 closes it behind, as the program does.
    std::chrono::milliseconds closeWait = std::chrono::seconds(3);
    /// How long a room gives a voice it heard of, or the member's microphone, to come through.
    std::chrono::milliseconds heardWait = std::chrono::seconds(10);
    bool signedIn = true;
    bool playing = false;
    std::string ownerId = "olive";
    FakeStage* stage = nullptr;
    FakeMic* mic = nullptr;
    FakeEcho* echo = nullptr;
    FakeSend* send = nullptr;
    std::unique_ptr<HangoutSession> session;
};

} // namespace sonvela::hangout::test
