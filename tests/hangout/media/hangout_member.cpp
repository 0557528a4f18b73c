// One member of a hangout as a process of its own, for the tests and the benchmark of hangout sound
// (the spatial engine and the audio devices run once per process, so two members are two
// processes). The session has the program's own wiring: the LiveKit backend of a folder, bound when
// the room layer starts, and the engine's stage, microphone, echo canceller and send mix. Its audio
// devices are the manual ones, which this program drives itself every 10 ms: a 1 kHz tone or
// silence into the microphone, and the output pulled and measured at 1 kHz.
//
//   hangout_member --api URL --realtime URL --token ACCESS --user ID --livekit DIR [--throw join|leave]
//                  [--audio manual|sdl]
//
// With "--audio sdl" the member plays and captures on real devices (a sound server's, say) instead,
// and "level" and "onset" have nothing to measure.
//
// Commands, one per line on stdin:
//   join ID TITLE        joins a hangout
//   leave | mute | unmute | quit
//   toggle               what Control Shift M does: the microphone as the member has it turns over
//   hand up|down         raises or lowers the member's hand
//   tone on|off          the tone into the microphone from the next block; answers "at NS", and
//                        "sent NS" once the first chunk of it has passed the microphone's pump
//                        on its way to the room
//   chat TEXT            sends a chat line; "sent 1" or "sent 0" follows
//   level FROM TO        "level DB BLOCKS RMS": the mean 1 kHz level of the output in that span, the
//                        blocks it covers, and the output's whole level (dB of full scale)
//   onset AFTER DB       "onset NS" of the first output block after AFTER at DB or louder, or "onset none"
//   fall AFTER HIGH LOW  "fall NS NS BLOCKS": the last output block after AFTER at HIGH dB or louder
//                        before the first at LOW dB or quieter, that one, and how many blocks apart
//                        they lie; "fall none" when there is no such pair
//   memory               "memory USED FREE": bytes the allocator has handed out, and holds free
//   voices               "device …" for the output device and "voice …" per voice on the stage (the
//                        session's diagnostics), then "voices end"
// What happens comes on stdout: "ready", "state STATE count=N people=ID,ID publishing=0|1 muted=0|1
// hands=ID,ID" (the people with a raised hand),
// "say TEXT" for every announcement, "chat NAME: TEXT" for every chat line. Times are nanoseconds of
// the steady clock (CLOCK_MONOTONIC), which every process of the machine shares. The log goes to
// stderr.

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "api/token_source.h"
#include "core/executor.h"
#include "hangout/rtc/backend.h"
#include "hangout/rtc/process.h"
#include "hangout/session/hangout_session.h"
#include "hangout/session/program_wiring.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "purlbeam/purlbeam.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "support/fixed_sign_in.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace sonvela;
using namespace std::chrono_literals;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 480; // 10 ms
constexpr double kToneHz = 1000.0;
constexpr float kToneAmplitude = 0.5f;
constexpr uint32_t kMaxChannels = 8;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The UI thread of this program: tasks posted from any thread wake the main loop through an eventfd.
class UiLoop {
public:
    UiLoop() : m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~UiLoop() { close(m_wake); }
    std::function<void(Executor::Task)> poster() {
        return [this](Executor::Task task) {
            {
                std::lock_guard lock(m_mutex);
                m_tasks.push_back(std::move(task));
            }
            const uint64_t one = 1;
            [[maybe_unused]] auto n = write(m_wake, &one, sizeof one);
        };
    }
    int fd() const { return m_wake; }
    void drain() {
        uint64_t count = 0;
        [[maybe_unused]] auto n = read(m_wake, &count, sizeof count);
        for (;;) {
            Executor::Task task;
            {
                std::lock_guard lock(m_mutex);
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

private:
    int m_wake;
    std::mutex m_mutex;
    std::deque<Executor::Task> m_tasks;
};

using sonvela::test::FixedAccess;
using sonvela::test::SignedIn;

// Speech as lines on stdout, so the test hears what the member would.
class PrintingAnnouncer final : public a11y::Announcer {
public:
    void speak(const std::string& text, int) override {
        if (!text.empty())
            m_last = text;
        say("say " + text);
    }
    void stop() override {}
    std::string backendName() override { return "stdout"; }
    std::vector<std::string> backendNames() override { return {"stdout"}; }
    bool selectBackend(const std::string&) override { return true; }
    std::string lastText() override { return m_last; }

private:
    std::string m_last;
};

// A backend whose join, or whose leave, throws: what a faulty room layer does to the program.
class ThrowingSession final : public rtc::BackendSession {
public:
    explicit ThrowingSession(std::shared_ptr<rtc::BackendSession> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<rtc::LocalParticipant> local() override { return m_inner->local(); }
    std::vector<std::shared_ptr<rtc::RemoteParticipant>> participants() override {
        return m_inner->participants();
    }
    void start() override { m_inner->start(); }
    void leave(rtc::DisconnectReason reason) override {
        m_inner->leave(reason);
        throw std::runtime_error("the test's backend throws from leave");
    }
    std::shared_ptr<rtc::TrackPublication> publish(const std::shared_ptr<rtc::Track>& track,
                                                   const rtc::TrackPublishOptions& options) override {
        return m_inner->publish(track, options);
    }
    void unpublish(const std::string& sid) override { m_inner->unpublish(sid); }

private:
    std::shared_ptr<rtc::BackendSession> m_inner;
};

class ThrowingBackend final : public rtc::Backend {
public:
    ThrowingBackend(std::shared_ptr<rtc::Backend> inner, bool onJoin)
        : m_inner(std::move(inner)), m_onJoin(onJoin) {}
    bool carriesMedia() const override { return m_inner->carriesMedia(); }
    std::string silenceReason() const override { return m_inner->silenceReason(); }
    std::shared_ptr<rtc::BackendSession> join(const std::string& url, const std::string& token,
                                              const rtc::RoomOptions& options,
                                              std::shared_ptr<rtc::EventSink> sink) override {
        if (m_onJoin)
            throw std::runtime_error("the test's backend throws from join");
        auto session = m_inner->join(url, token, options, std::move(sink));
        return session ? std::make_shared<ThrowingSession>(std::move(session)) : nullptr;
    }

private:
    std::shared_ptr<rtc::Backend> m_inner;
    bool m_onJoin;
};

// The program's microphone, with the moment the tone's first chunk goes through the pump on to
// the room said on stdout ("sent NS"): how much of a delay is the program's own before the library.
class StampingMic final : public hangout::MicPort {
public:
    explicit StampingMic(std::unique_ptr<hangout::MicPort> inner) : m_inner(std::move(inner)) {}
    std::optional<std::string> open(const std::string& device, Consumer consumer) override {
        return m_inner->open(device,
                             [this, consumer = std::move(consumer)](int16_t* samples, std::size_t frames) {
                                 if (m_armed.load()) {
                                     int peak = 0;
                                     for (std::size_t i = 0; i < frames; ++i)
                                         peak = std::max(peak, std::abs(int(samples[i])));
                                     if (peak > 8000 && m_armed.exchange(false))
                                         say("sent " + std::to_string(nowNs()));
                                 }
                                 consumer(samples, frames);
                             });
    }
    void stop() override { m_inner->stop(); }
    bool running() const override { return m_inner->running(); }
    float level() const override { return m_inner->level(); }
    std::size_t waiting() const override { return m_inner->waiting(); }
    void setPaused(bool paused) override { m_inner->setPaused(paused); }
    /// The next loud chunk is stamped.
    void arm() { m_armed.store(true); }

private:
    std::unique_ptr<hangout::MicPort> m_inner;
    std::atomic<bool> m_armed{false};
};

// The 1 kHz level of one block (the bin falls exactly on 1 kHz for 480 frames at 48 kHz), as the
// amplitude of that sine in dB of full scale.
double toneLevelDb(const float* samples, uint32_t frames, uint32_t channels) {
    const double coefficient = 2.0 * std::cos(2.0 * kPi * kToneHz / kRate);
    double s1 = 0, s2 = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        double mono = 0;
        for (uint32_t c = 0; c < channels; ++c)
            mono += samples[i * channels + c];
        mono /= channels;
        const double s0 = mono + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / frames;
    return 20.0 * std::log10(std::max(amplitude, 1e-8));
}

// The manual devices, stepped every 10 ms on the UI thread. Their owners open and close them on
// threads of their own, so each step reaches the device open at that moment, which can't close
// during it.
class Devices {
public:
    void setTone(bool on) { m_tone = on; }
    void step(int64_t at) {
        for (uint32_t i = 0; i < kBlock; ++i, ++m_phase)
            m_in[i] =
                m_tone ? kToneAmplitude * static_cast<float>(std::sin(2.0 * kPi * kToneHz * m_phase / kRate))
                       : 0.0f;
        sv_audio_manual_push_last(m_in.data(), kBlock);
        SvAudioDeviceFormat format{};
        if (!sv_audio_manual_last_format(SV_AUDIO_PLAYBACK, &format))
            return;
        const uint32_t channels = std::clamp<uint32_t>(format.channels, 1, kMaxChannels);
        // Room for any device the pull may meet, should another have opened since the look.
        m_out.resize(static_cast<std::size_t>(kBlock) * kMaxChannels);
        if (sv_audio_manual_pull_last(m_out.data(), kBlock) != SV_AUDIO_OK)
            return;
        const std::size_t samples = static_cast<std::size_t>(kBlock) * channels;
        double sum = 0;
        for (std::size_t i = 0; i < samples; ++i)
            sum += static_cast<double>(m_out[i]) * m_out[i];
        m_levels.push_back({at, toneLevelDb(m_out.data(), kBlock, channels), sum / samples});
        // Ten minutes of blocks at most.
        if (m_levels.size() > 60000)
            m_levels.pop_front();
    }
    struct Level {
        double toneDb = -160;
        int blocks = 0;
        double rmsDb = -160;
    };
    Level level(int64_t from, int64_t to) const {
        double tone = 0, power = 0;
        int count = 0;
        for (const auto& block : m_levels)
            if (block.at >= from && block.at <= to) {
                tone += std::pow(10.0, block.toneDb / 10.0);
                power += block.power;
                ++count;
            }
        if (!count)
            return {};
        return {10.0 * std::log10(std::max(tone / count, 1e-16)), count,
                10.0 * std::log10(std::max(power / count, 1e-16))};
    }
    std::optional<int64_t> onset(int64_t after, double db) const {
        for (const auto& block : m_levels)
            if (block.at > after && block.toneDb >= db)
                return block.at;
        return std::nullopt;
    }

    struct Fall {
        int64_t high = 0, low = 0;
        int blocks = 0; ///< output blocks from the one to the other: the fall in time played
    };
    std::optional<Fall> fall(int64_t after, double high, double low) const {
        std::optional<Fall> fall;
        int index = 0;
        for (const auto& block : m_levels) {
            ++index;
            if (block.at <= after)
                continue;
            if (block.toneDb <= low) {
                if (!fall)
                    return std::nullopt;
                fall->low = block.at;
                fall->blocks = index - fall->blocks;
                return fall;
            }
            if (block.toneDb >= high)
                fall = Fall{block.at, 0, index};
        }
        return std::nullopt;
    }

private:
    bool m_tone = false;
    uint64_t m_phase = 0;
    std::array<float, kBlock> m_in{};
    std::vector<float> m_out;
    struct Block {
        int64_t at;
        double toneDb;
        double power; ///< mean square of every sample
    };
    std::deque<Block> m_levels;
};

struct Options {
    std::string api, realtime, token, user, livekit, throwOn;
    std::string audio = "manual";
};

bool parse(int argc, char** argv, Options& o) {
    std::map<std::string, std::string*> names{
        {"--api", &o.api},         {"--realtime", &o.realtime}, {"--token", &o.token}, {"--user", &o.user},
        {"--livekit", &o.livekit}, {"--throw", &o.throwOn},     {"--audio", &o.audio}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const auto it = names.find(argv[i]);
        if (it == names.end())
            return false;
        *it->second = argv[i + 1];
    }
    return !o.api.empty() && !o.realtime.empty() && !o.token.empty() && !o.user.empty() &&
           !o.livekit.empty() && (o.audio == "manual" || o.audio == "sdl");
}

std::string stateLine(const hangout::HangoutSession& session) {
    std::string ids;
    std::string hands;
    for (const auto& person : session.people()) {
        ids += (ids.empty() ? "" : ",") + person.identity;
        if (person.handRaised)
            hands += (hands.empty() ? "" : ",") + person.identity;
    }
    return std::string("state ") + hangout::stateText(session.state()) +
           " count=" + std::to_string(session.people().size()) + " people=" + ids +
           " publishing=" + (session.publishing() ? "1" : "0") +
           " muted=" + (session.micMuted() ? "1" : "0") + " hands=" + hands;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: hangout_member --api URL --realtime URL --token ACCESS --user ID "
                             "--livekit DIR [--throw join|leave] [--audio manual|sdl]\n");
        return 64;
    }
    spdlog::set_default_logger(spdlog::stderr_color_mt("member"));
    spdlog::set_pattern("%H:%M:%S.%e [%l] %v");
    spdlog::set_level(spdlog::level::info);
    sv_audio_set_backend(options.audio.c_str());

    UiLoop ui;
    auto pool = std::make_unique<Executor>(ui.poster(), 3);
    http::CurlTransport transport;
    FixedAccess access(options.token);
    SignedIn signIn(options.token);
    auto api = std::make_unique<api::ApiClient>(*pool, access, transport,
                                                api::ApiClient::Config{options.api, "", "hangout-member"});
    realtime::TransportOptions plain;
    plain.allowPlainLoopback = true;
    realtime::CentrifugeClient::Seams seams;
    seams.socket = realtime::makeBeastTransport(plain);
    auto live =
        std::make_unique<realtime::RealtimeService>(*pool, signIn, options.realtime, "0", std::move(seams));
    PrintingAnnouncer announcer;

    // The program's wiring, as App::startHangout does it.
    hangout::useLiveKitBackend(options.livekit, "member");
    hangout::HangoutSession::Services services{*pool,
                                               *api,
                                               [] { return true; },
                                               [&] { return options.user; },
                                               live->events,
                                               announcer,
                                               [] { return false; },
                                               [] {},
                                               nullptr,
                                               platform::systemClock(),
                                               {},
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr};
    hangout::useEngineAudio(services, options.livekit);
    auto stamping = std::make_unique<StampingMic>(std::move(services.mic));
    StampingMic* mic = stamping.get();
    services.mic = std::move(stamping);
    if (!options.throwOn.empty()) {
        auto throwing = std::make_shared<ThrowingBackend>(rtc::defaultBackend(), options.throwOn == "join");
        services.makeRoom = [throwing](Executor& executor, hangout::RtcRoom::Callbacks callbacks) {
            return std::make_unique<hangout::RtcRoom>(executor, std::move(callbacks),
                                                      hangout::RtcRoom::Options{throwing, 3s});
        };
    }
    auto session = std::make_unique<hangout::HangoutSession>(std::move(services));
    std::string lastState;
    auto report = [&] {
        auto line = stateLine(*session);
        if (line != lastState) {
            lastState = line;
            say(line);
        }
    };
    Connection changed = session->changed.connect(report);
    Connection chat = session->chatReceived.connect(
        [](const hangout::ChatLine& line) { say("chat " + line.senderName + ": " + line.text); });

    Devices devices;
    bool running = true;
    std::string pending;
    auto command = [&](const std::string& line) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        std::string rest;
        std::getline(in >> std::ws, rest);
        if (verb == "join") {
            const auto space = rest.find(' ');
            session->join(rest.substr(0, space), space == std::string::npos ? rest : rest.substr(space + 1));
        } else if (verb == "leave") {
            session->leave();
        } else if (verb == "mute" || verb == "unmute") {
            session->setMicMuted(verb == "mute");
            say("at " + std::to_string(nowNs()));
        } else if (verb == "toggle") {
            // What Control Shift M does.
            session->setMicMuted(!session->micMuted());
            say("at " + std::to_string(nowNs()));
        } else if (verb == "hand") {
            session->setHandRaised(rest == "up");
        } else if (verb == "tone") {
            if (rest == "on")
                mic->arm();
            devices.setTone(rest == "on");
            say("at " + std::to_string(nowNs()));
        } else if (verb == "chat") {
            session->sendChat(rest, [](bool ok) { say(std::string("sent ") + (ok ? "1" : "0")); });
        } else if (verb == "level") {
            int64_t from = 0, to = 0;
            std::istringstream(rest) >> from >> to;
            const auto level = devices.level(from, to);
            say("level " + std::to_string(level.toneDb) + " " + std::to_string(level.blocks) + " " +
                std::to_string(level.rmsDb));
        } else if (verb == "onset") {
            int64_t after = 0;
            double db = 0;
            std::istringstream(rest) >> after >> db;
            const auto at = devices.onset(after, db);
            say(at ? "onset " + std::to_string(*at) : std::string("onset none"));
        } else if (verb == "fall") {
            int64_t after = 0;
            double high = 0, low = 0;
            std::istringstream(rest) >> after >> high >> low;
            const auto fell = devices.fall(after, high, low);
            say(fell ? "fall " + std::to_string(fell->high) + " " + std::to_string(fell->low) + " " +
                           std::to_string(fell->blocks)
                     : std::string("fall none"));
        } else if (verb == "voices") {
            // The session's own diagnostics of its voices, one line each, then "voices end".
            for (const auto& [key, text] : session->diagnostics())
                if (key == "output device") {
                    // With what waits on the sound server, which the diagnostics leave out.
                    PbDeviceStats device{};
                    const bool queued = pb_device_stats(&device) == PB_OK && device.queueFrames > 0;
                    say("device " + text +
                        (queued ? ", queue " + std::to_string(device.queueFrames / 48) + " ms, raised " +
                                      std::to_string(device.queueRaises) + " times"
                                : std::string()));
                } else if (key == "voices") {
                    std::istringstream lines(text);
                    for (std::string one; std::getline(lines, one);)
                        say("voice " + one);
                }
            say("voices end");
        } else if (verb == "memory") {
            // What the allocator holds: in use, and kept from the system but free.
            const auto info = mallinfo2();
            say("memory " + std::to_string(info.uordblks + info.hblkhd) + " " +
                std::to_string(info.fordblks));
        } else if (verb == "quit") {
            running = false;
        } else {
            say("unknown " + verb);
        }
    };

    say("ready");
    // Real devices run by themselves: the loop then wakes only for commands, posted tasks and ticks.
    const bool stepping = options.audio == "manual";
    auto nextBlock = std::chrono::steady_clock::now();
    auto nextTick = nextBlock + 1s;
    while (running) {
        // Rounded up, so the loop sleeps until the block is due instead of spinning its last millisecond.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>((stepping ? nextBlock : nextTick) -
                                                                       std::chrono::steady_clock::now());
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ui.fd(), POLLIN, 0}};
        poll(fds, 2, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
        if (fds[1].revents & POLLIN)
            ui.drain();
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const auto n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                running = false;
            } else {
                pending.append(buffer, static_cast<std::size_t>(n));
                for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                    const auto line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    command(line);
                }
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (stepping && now >= nextBlock) {
            devices.step(nowNs());
            nextBlock += 10ms;
            if (now - nextBlock > 200ms) // behind (a blocking close): start the grid again
                nextBlock = now + 10ms;
        }
        if (now >= nextTick) {
            session->tick();
            report();
            nextTick = now + 1s;
        }
    }

    // The exit steps of the program: the session, then the room layer.
    changed.disconnect();
    chat.disconnect();
    session.reset();
    hangout::shutdownSdk();
    rtc::setDefaultBackend(nullptr);
    live.reset();
    api->shutdown();
    pool.reset();
    ui.drain();
    say("bye");
    return 0;
}
