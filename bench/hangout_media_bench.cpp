// Hangout sound on the local media server, measured on one client: a member (a session with the
// program's own wiring, tests/hangout/media/hangout_member, on the manual devices that it steps every
// 10 ms) listens to eight remote voices (eight seed_speaker.mjs participants with their own
// identities), and its share of one core and its memory are read from /proc. Then, with the voices
// gone, a second member plays a 1 kHz tone into its microphone, and the time from the tone's onset
// at that microphone to its onset at the listener's output is the mouth-to-ear latency (both members
// stamp with the machine's one steady clock). Aims: at most 15 % of a core for eight voices, at most
// 150 ms.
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

// The member's share of one core over `seconds`, its memory at the end, and the threads that took
// the most.
struct Use {
    double coreShare = 0;
    double residentMiB = 0;
    double peakResidentMiB = 0;
    std::vector<std::pair<double, std::string>> threads; ///< share of a core, name; largest first
};

Use measure(pid_t pid, int seconds) {
    const auto before = test::processUse(pid);
    const auto threadsBefore = threadSeconds(pid);
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = test::processUse(pid);
    const auto threadsAfter = threadSeconds(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    if (!before || !after)
        return {};
    Use use{(after->cpuSeconds - before->cpuSeconds) / wall, after->residentMiB, after->peakResidentMiB, {}};
    for (const auto& [name, cpu] : threadsAfter) {
        const auto it = threadsBefore.find(name);
        use.threads.emplace_back((cpu - (it == threadsBefore.end() ? 0.0 : it->second)) / wall, name);
    }
    std::sort(use.threads.rbegin(), use.threads.rend());
    return use;
}

std::string busiest(const Use& use) {
    std::string out;
    for (std::size_t i = 0; i < use.threads.size() && i < 6; ++i) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f %%", out.empty() ? "" : ", ",
                      use.threads[i].second.c_str(), use.threads[i].first * 100);
        out += part;
    }
    return out;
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

    auto seed = fakeservice::loadSeedFile(sonvela::test::sampleSeedFile().string(),
                                          std::chrono::system_clock::now());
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

    auto listener = member(service, *mina, dir.path() / "listener.log");
    if (!listener)
        return fail("the listening member didn't start");
    listener->send(std::string("join ") + kRoom + " Book club");
    if (!listener->waitState([](const test::MemberState& s) { return s.state == "connected"; }))
        return fail("the listener didn't join:\n" + listener->log());
    std::this_thread::sleep_for(3s);
    const auto alone = measure(listener->pid(), std::min(seconds, 10));

    // Eight voices, each a participant of its own.
    auto setup = fakeservice::resolveMediaSetup({"", {}, service.mediaKeys()});
    if (!setup)
        return fail(setup.error().message);
    std::vector<fakeservice::ChildProcess> voices;
    for (int i = 1; i <= kVoices; ++i) {
        auto voice =
            fakeservice::startSeedSpeaker(setup.value(), service.ports().media, kRoom,
                                          "bench_voice_" + std::to_string(i), "Voice " + std::to_string(i));
        if (!voice)
            return fail(voice.error().message);
        voices.push_back(std::move(voice).value());
    }
    if (!listener->waitState([](const test::MemberState& s) { return s.count == kVoices + 1; }, 90s))
        return fail("the eight voices didn't all arrive");
    std::this_thread::sleep_for(5s);
    const int64_t heardFrom = nowNs();
    const auto eight = measure(listener->pid(), seconds);
    const auto heard = listener->level(heardFrom, nowNs());

    // The voices go; a second member speaks a tone.
    std::vector<fakeservice::ChildProcess*> all;
    for (auto& voice : voices)
        all.push_back(&voice);
    fakeservice::stopAll(all, 5s);
    voices.clear();
    listener->waitState([](const test::MemberState& s) { return s.count == 1; }, 30s);
    auto speaker = member(service, *river, dir.path() / "speaker.log");
    if (!speaker)
        return fail("the speaking member didn't start");
    speaker->send(std::string("join ") + kRoom + " Book club");
    if (!speaker->waitState([](const test::MemberState& s) { return s.publishing; }))
        return fail("the speaker didn't publish:\n" + speaker->log());
    if (speaker->state().muted)
        speaker->send("unmute");
    if (!listener->waitState([](const test::MemberState& s) { return s.count == 2; }))
        return fail("the listener didn't see the speaker");
    std::this_thread::sleep_for(3s);
    std::vector<double> latencies;
    for (int i = 0; i < tones; ++i) {
        const auto at = speaker->at("tone on");
        std::optional<int64_t> onset;
        test::pollUntil([&] { return (onset = listener->onset(at, -40.0)).has_value(); }, 5s, 20ms);
        if (onset)
            latencies.push_back(static_cast<double>(*onset - at) / kMs);
        std::this_thread::sleep_for(500ms);
        const auto off = speaker->at("tone off");
        // Quiet again before the next tone.
        test::pollUntil([&] { return listener->level(nowNs() - 200 * kMs, nowNs()).db < -70.0; }, 5s, 50ms);
        (void)off;
        std::this_thread::sleep_for(300ms);
    }
    std::string inOrder;
    for (const double ms : latencies)
        inOrder += (inOrder.empty() ? "" : " ") + std::to_string(static_cast<int>(ms));
    std::sort(latencies.begin(), latencies.end());

    std::printf("hangout sound on the local media server, one listening client (%s)\n",
                sonvela::test::programPath("hangout_member").c_str());
    std::printf("  joined alone:        %5.1f %% of a core, %.0f MiB resident\n", alone.coreShare * 100,
                alone.residentMiB);
    std::printf("                       busiest threads: %s\n", busiest(alone).c_str());
    std::printf("  eight remote voices: %5.1f %% of a core over %d s, %.0f MiB resident (peak %.0f MiB), "
                "output at %.1f dBFS  [aim: at most 15 %%]\n",
                eight.coreShare * 100, seconds, eight.residentMiB, eight.peakResidentMiB, heard.rmsDb);
    std::printf("                       busiest threads: %s\n", busiest(eight).c_str());
    if (latencies.empty()) {
        std::printf("  mouth to ear:        the tone never arrived\n");
        return 1;
    }
    std::printf("  mouth to ear:        median %.0f ms, fastest %.0f ms, slowest %.0f ms over %zu tones  "
                "[aim: at most 150 ms]\n",
                latencies[latencies.size() / 2], latencies.front(), latencies.back(), latencies.size());
    std::printf("                       each, in order (ms): %s\n", inOrder.c_str());
    // The stage's own account of the speaker's voice: its buffer's lead.
    const auto before = listener->lines().size();
    if (listener->ask("voices", "voices end")) {
        const auto lines = listener->lines();
        for (auto i = before; i < lines.size(); ++i)
            if (lines[i].rfind("voice ", 0) == 0)
                std::printf("                       stage: %s\n", lines[i].c_str() + 6);
    }
    return 0;
}
