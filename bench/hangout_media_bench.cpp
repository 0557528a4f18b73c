// Hangout sound on the local media server, the program set beside the official SDK in the same
// room: a member (a session with the program's own wiring, tests/hangout/media/hangout_member, on
// the manual devices that it steps every 10 ms) and an SDK listener (bench/sdk_listener.mjs, which
// reads every voice's frames as they come) listen to eight remote voices (eight seed_speaker.mjs
// participants) at once, and each one's share of a core is read from /proc, thread by thread.
// Then, with the voices gone, a second member plays a 1 kHz tone into its microphone, and the time
// from its onset at that microphone to its onset at the member's output, and in the SDK's frames,
// is each one's mouth-to-ear delay (all stamp with the machine's one steady clock). Last, that
// second member sits with its microphone open while one seeded voice talks, and its threads are
// listed. Aims: the program at most the SDK's cost, its delay within 30 ms of the SDK's, and below
// 3 % of a core idle outside the library's own threads.
//
//   hangout_media_bench [--seconds N] [--tones N]
//
// Not a test: run by hand. It needs node and the npm packages of deps/npm (scripts/setup), the
// LiveKit library beside the program, and a network interface up besides loopback.

#include "fakeservice/fake_service.h"
#include "fakeservice/media_server.h"
#include "fakeservice/seed_loader.h"
#include "member_process.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sonvela;
using namespace std::chrono_literals;

namespace {

constexpr const char* kRoom = "hg-book-club";
constexpr int kVoices = 8;
constexpr int64_t kMs = 1000000;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int fail(const std::string& why) {
    std::fprintf(stderr, "hangout_media_bench: %s\n", why.c_str());
    return 1;
}

std::unique_ptr<test::MemberProcess> member(const fakeservice::FakeService& service,
                                            const test::SignedInMember& who,
                                            const std::filesystem::path& log) {
    test::MemberProcess::Options options;
    options.program = sonvela::test::programPath("hangout_member").string();
    options.apiUrl = service.apiUrl();
    options.realtimeUrl = service.realtimeUrl();
    options.accessToken = who.accessToken;
    options.userId = who.userId;
    options.liveKitFolder = sonvela::test::buildPath("bin");
    options.log = log;
    return test::MemberProcess::start(options);
}

// CPU seconds of each of the process's threads, added up by thread name.
std::map<std::string, double> threadSeconds(pid_t pid) {
    std::map<std::string, double> out;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> values;
        for (std::string value; fields >> value;)
            values.push_back(value);
        if (values.size() > 12)
            out[text.substr(open + 1, close - open - 1)] +=
                (std::stod(values[11]) + std::stod(values[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return out;
}

// A process's share of one core over a span, its memory at the end, and its threads.
struct Use {
    double coreShare = 0;
    double residentMiB = 0;
    double peakResidentMiB = 0;
    std::vector<std::pair<double, std::string>> threads; ///< share of a core, name; largest first
};

// Every process measured over the same `seconds`.
std::vector<Use> measure(const std::vector<pid_t>& pids, int seconds) {
    std::vector<std::optional<test::ProcessUse>> before;
    std::vector<std::map<std::string, double>> threadsBefore;
    for (const pid_t pid : pids) {
        before.push_back(test::processUse(pid));
        threadsBefore.push_back(threadSeconds(pid));
    }
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    std::vector<Use> uses;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const auto after = test::processUse(pids[i]);
        const auto threadsAfter = threadSeconds(pids[i]);
        if (!before[i] || !after) {
            uses.emplace_back();
            continue;
        }
        Use use{(after->cpuSeconds - before[i]->cpuSeconds) / wall,
                after->residentMiB,
                after->peakResidentMiB,
                {}};
        for (const auto& [name, cpu] : threadsAfter) {
            const auto it = threadsBefore[i].find(name);
            use.threads.emplace_back((cpu - (it == threadsBefore[i].end() ? 0.0 : it->second)) / wall, name);
        }
        std::sort(use.threads.rbegin(), use.threads.rend());
        uses.push_back(std::move(use));
    }
    return uses;
}

Use measure(pid_t pid, int seconds) {
    return measure(std::vector<pid_t>{pid}, seconds).front();
}

// Threads the program names itself (their names as /proc shows them, cut to 15 characters); every
// other thread of a member is the LiveKit library's or its runtime's.
bool programThread(const std::string& name) {
    static const char* const kOwn[] = {
        "hangout_member", "hangout-room", "livekit-events", "mic-pump", "app-capture",
        "sounds",         "realtime",     "realtime-socke", "pb-",      "backend-load",
        "audio-",         "instance",     "keyring",        "recorder", "upload"};
    for (const char* own : kOwn)
        if (name.rfind(own, 0) == 0)
            return true;
    return false;
}

std::string busiest(const Use& use, std::size_t most = 6) {
    std::string out;
    for (std::size_t i = 0; i < use.threads.size() && i < most; ++i) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f %%", out.empty() ? "" : ", ",
                      use.threads[i].second.c_str(), use.threads[i].first * 100);
        out += part;
    }
    return out;
}

// The SDK listener's "onset NS" lines after `after`, in its log.
std::optional<int64_t> sdkOnset(const std::filesystem::path& log, int64_t after) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("onset ", 0) == 0)
            if (const int64_t at = std::stoll(line.substr(6)); at > after)
                return at;
    return std::nullopt;
}

// The number in the SDK listener's last "tracks N" line, or -1 before it joined.
int sdkTracks(const std::filesystem::path& log) {
    std::ifstream in(log);
    int tracks = -1;
    for (std::string line; std::getline(in, line);) {
        if (line == "joined" && tracks < 0)
            tracks = 0;
        else if (line.rfind("tracks ", 0) == 0)
            tracks = std::atoi(line.c_str() + 7);
    }
    return tracks;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    int tones = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--tones"))
            tones = std::max(1, std::atoi(argv[i + 1]));
    }
    if (const auto why = test::whyNoWebRtcHere(); !why.empty())
        return fail(why);
    test::TempDir dir;

    auto seed =
        fakeservice::loadSeedFile(sonvela::test::sampleSeedFile().string(), std::chrono::system_clock::now());
    if (!seed)
        return fail(seed.error().message);
    const auto account = seed.value().account;
    fakeservice::MediaOptions media;
    media.enabled = true;
    media.seedSpeaker = false;
    fakeservice::FakeService service(std::move(seed).value(), {}, media);
    if (!service.start({}) || !service.mediaProblem().empty())
        return fail("no media server: " + service.mediaProblem());
    const auto mina = test::signInByName(service.ports().api, "mina");
    const auto river = test::signInRiver(service.ports().auth, account.email, account.code, account.userId);
    if (!mina || !river)
        return fail("the seeded members didn't sign in");
    auto setup = fakeservice::resolveMediaSetup({"", {}, service.mediaKeys()});
    if (!setup)
        return fail(setup.error().message);

    auto listener = member(service, *mina, dir.path() / "listener.log");
    if (!listener)
        return fail("the listening member didn't start");
    listener->send(std::string("join ") + kRoom + " Book club");
    if (!listener->waitState([](const test::MemberState& s) { return s.state == "connected"; }))
        return fail("the listener didn't join:\n" + listener->log());
    std::this_thread::sleep_for(3s);
    const auto alone = measure(listener->pid(), std::min(seconds, 10));

    // The SDK's listener, in the same room.
    const auto sdkLog = dir.path() / "sdk_listener.log";
    test::QuietChild sdk({setup.value().node, sonvela::test::sourcePath("bench/sdk_listener.mjs").string(),
                          "--url", fakeservice::mediaRoomUrl(service.ports().media, kRoom), "--room", kRoom,
                          "--api-key", setup.value().keys.apiKey},
                         {"SONVELA_MEDIA_API_SECRET=" + setup.value().keys.apiSecret,
                          "SONVELA_NPM_DIR=" + setup.value().paths.npmDir},
                         sdkLog);
    if (!sdk.started() || !test::pollUntil([&] { return sdkTracks(sdkLog) >= 0; }, 30s))
        return fail("the SDK listener didn't join");

    // Eight voices, each a participant of its own.
    std::vector<fakeservice::ChildProcess> voices;
    for (int i = 1; i <= kVoices; ++i) {
        auto voice =
            fakeservice::startSeedSpeaker(setup.value(), service.ports().media, kRoom,
                                          "bench_voice_" + std::to_string(i), "Voice " + std::to_string(i));
        if (!voice)
            return fail(voice.error().message);
        voices.push_back(std::move(voice).value());
    }
    // The member, the SDK listener and the eight.
    if (!listener->waitState([](const test::MemberState& s) { return s.count == kVoices + 2; }, 90s) ||
        !test::pollUntil([&] { return sdkTracks(sdkLog) == kVoices; }, 30s))
        return fail("the eight voices didn't all arrive");
    std::this_thread::sleep_for(5s);
    const int64_t heardFrom = nowNs();
    const auto both = measure({listener->pid(), sdk.pid()}, seconds);
    const auto& eight = both[0];
    const auto& sdkEight = both[1];
    const auto heard = listener->level(heardFrom, nowNs());

    // The voices go; a second member speaks a tone.
    std::vector<fakeservice::ChildProcess*> all;
    for (auto& voice : voices)
        all.push_back(&voice);
    fakeservice::stopAll(all, 5s);
    voices.clear();
    listener->waitState([](const test::MemberState& s) { return s.count == 2; }, 30s);
    auto speaker = member(service, *river, dir.path() / "speaker.log");
    if (!speaker)
        return fail("the speaking member didn't start");
    speaker->send(std::string("join ") + kRoom + " Book club");
    if (!speaker->waitState([](const test::MemberState& s) { return s.publishing; }))
        return fail("the speaker didn't publish:\n" + speaker->log());
    if (speaker->state().muted)
        speaker->send("unmute");
    if (!listener->waitState([](const test::MemberState& s) { return s.count == 3; }) ||
        !test::pollUntil([&] { return sdkTracks(sdkLog) == 1; }, 30s))
        return fail("the listeners didn't hear the speaker");
    std::this_thread::sleep_for(3s);
    std::vector<double> latencies, sdkLatencies;
    std::string inOrder;
    for (int i = 0; i < tones; ++i) {
        const auto at = speaker->at("tone on");
        std::optional<int64_t> onset, sdkAt;
        test::pollUntil([&] { return (onset = listener->onset(at, -40.0)).has_value(); }, 5s, 20ms);
        test::pollUntil([&] { return (sdkAt = sdkOnset(sdkLog, at)).has_value(); }, 5s, 20ms);
        if (onset)
            latencies.push_back(static_cast<double>(*onset - at) / kMs);
        if (sdkAt)
            sdkLatencies.push_back(static_cast<double>(*sdkAt - at) / kMs);
        inOrder += (inOrder.empty() ? "" : ", ") + (onset ? std::to_string((*onset - at) / kMs) : "-") + "/" +
                   (sdkAt ? std::to_string((*sdkAt - at) / kMs) : "-");
        std::this_thread::sleep_for(500ms);
        speaker->at("tone off");
        // Quiet again before the next tone.
        test::pollUntil([&] { return listener->level(nowNs() - 200 * kMs, nowNs()).db < -70.0; }, 5s, 50ms);
        std::this_thread::sleep_for(300ms);
    }
    // The stage's own account of the speaker's voice: its buffer's lead.
    std::vector<std::string> stage;
    const auto before = listener->lines().size();
    if (listener->ask("voices", "voices end")) {
        const auto lines = listener->lines();
        for (auto i = before; i < lines.size(); ++i)
            if (lines[i].rfind("voice ", 0) == 0)
                stage.push_back(lines[i].substr(6));
    }

    // The speaker sits with its microphone open (silent) while one seeded voice talks.
    speaker->at("tone off");
    auto talker =
        fakeservice::startSeedSpeaker(setup.value(), service.ports().media, kRoom, "bench_talker", "Talker");
    if (!talker)
        return fail(talker.error().message);
    speaker->waitState([](const test::MemberState& s) { return s.count == 4; }, 30s);
    std::this_thread::sleep_for(3s);
    const auto idle = measure(speaker->pid(), std::min(seconds, 10));
    talker.value().stop(5s);
    double idleOwn = 0;
    std::string idleOwnThreads, idleLibraryThreads;
    for (const auto& [share, name] : idle.threads) {
        char part[96];
        std::snprintf(part, sizeof part, "%s %.1f %%", name.c_str(), share * 100);
        std::string& list = programThread(name) ? idleOwnThreads : idleLibraryThreads;
        list += (list.empty() ? "" : ", ") + std::string(part);
        if (programThread(name))
            idleOwn += share;
    }

    std::printf("hangout sound on the local media server, in one room (%s)\n",
                sonvela::test::programPath("hangout_member").c_str());
    std::printf("  joined alone:        %5.1f %% of a core, %.0f MiB resident\n", alone.coreShare * 100,
                alone.residentMiB);
    std::printf("                       busiest threads: %s\n", busiest(alone).c_str());
    std::printf("  eight remote voices, over the same %d s:\n", seconds);
    std::printf(
        "    program:           %5.1f %% of a core, %.0f MiB resident (peak %.0f MiB), output at %.1f "
        "dBFS\n",
        eight.coreShare * 100, eight.residentMiB, eight.peakResidentMiB, heard.rmsDb);
    std::printf("                       busiest threads: %s\n", busiest(eight).c_str());
    std::printf("    official SDK:      %5.1f %% of a core, %.0f MiB resident (a Node listener reading every "
                "frame)\n",
                sdkEight.coreShare * 100, sdkEight.residentMiB);
    std::printf("                       busiest threads: %s\n", busiest(sdkEight).c_str());
    std::printf("    ratio:             %.2f  [aim: at most 1.0]\n",
                sdkEight.coreShare > 0 ? eight.coreShare / sdkEight.coreShare : 0.0);
    if (latencies.empty() || sdkLatencies.empty()) {
        std::printf("  mouth to ear:        the tone never arrived (%zu at the program, %zu at the SDK)\n",
                    latencies.size(), sdkLatencies.size());
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("  mouth to ear:        program median %.0f ms (%.0f to %.0f), official SDK median %.0f ms "
                "over %zu tones\n",
                median(latencies), latencies.front(), latencies.back(), median(sdkLatencies),
                latencies.size());
    std::printf("                       the program's receive side adds %.0f ms  [aim: at most 30 ms]\n",
                median(latencies) - median(sdkLatencies));
    std::printf("                       each, program/SDK (ms): %s\n", inOrder.c_str());
    for (const auto& line : stage)
        std::printf("                       stage: %s\n", line.c_str());
    std::printf("  microphone open, one voice talking: %.1f %% of a core; the program's own threads %.1f %%  "
                "[aim: below 3 %%]\n",
                idle.coreShare * 100, idleOwn * 100);
    std::printf("                       program's threads: %s\n", idleOwnThreads.c_str());
    std::printf("                       library's threads: %s\n", idleLibraryThreads.c_str());
    return 0;
}
