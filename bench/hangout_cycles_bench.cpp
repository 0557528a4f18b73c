// A member who joins and leaves the same hangout again and again: a session with the program's own
// wiring (tests/hangout/media/hangout_member) on a private PulseAudio server, in a room on the local
// media server where one seeded voice talks. Each cycle joins, waits until the voice plays on the
// member's stage, leaves and waits until the member is idle. After every tenth cycle it prints the
// member's resident memory, thread count and child processes (its LiveKit host runs only while it
// is in a room): what the cycles keep shows as a rise that doesn't level off.
//
//   hangout_cycles_bench [--cycles N] [--member PATH]
//
// Not a test: run by hand. It needs node and the npm packages of deps/npm (scripts/setup), the
// LiveKit library beside the program, pulseaudio, and a network interface up besides loopback.

#include "fakeservice/fake_service.h"
#include "fakeservice/media_server.h"
#include "fakeservice/seed_loader.h"
#include "member_process.h"
#include "private_sound_server.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using namespace sonvela;
using namespace std::chrono_literals;

namespace {

constexpr const char* kRoom = "hg-book-club";

int fail(const std::string& why) {
    std::fprintf(stderr, "hangout_cycles_bench: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    int cycles = 50;
    std::string program = sonvela::test::programPath("hangout_member").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cycles"))
            cycles = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--member"))
            program = argv[i + 1];
    }
    if (const auto why = test::whyNoWebRtcHere(); !why.empty())
        return fail(why);
    if (!bench::PrivateSoundServer::installed())
        return fail("no pulseaudio (Debian's pulseaudio package)");
    test::TempDir dir;
    bench::PrivateSoundServer pulse(dir.path() / "pulse", {"member", "mouth"});
    if (!pulse.ready())
        return fail("the private sound server didn't start");

    auto seed =
        fakeservice::loadSeedFile(sonvela::test::sampleSeedFile().string(), std::chrono::system_clock::now());
    if (!seed)
        return fail(seed.error().message);
    fakeservice::MediaOptions media;
    media.enabled = true;
    media.seedSpeaker = false;
    fakeservice::FakeService service(std::move(seed).value(), {}, media);
    if (!service.start({}) || !service.mediaProblem().empty())
        return fail("no media server: " + service.mediaProblem());
    const auto mina = test::signInByName(service.ports().api, "mina");
    if (!mina)
        return fail("the seeded member didn't sign in");
    auto setup = fakeservice::resolveMediaSetup({"", {}, service.mediaKeys()});
    if (!setup)
        return fail(setup.error().message);
    auto voice =
        fakeservice::startSeedSpeaker(setup.value(), service.ports().media, kRoom, "bench_voice", "Voice");
    if (!voice)
        return fail(voice.error().message);

    test::MemberProcess::Options options;
    options.program = program;
    options.apiUrl = service.apiUrl();
    options.realtimeUrl = service.realtimeUrl();
    options.accessToken = mina->accessToken;
    options.userId = mina->userId;
    options.liveKitFolder = sonvela::test::buildPath("bin");
    options.log = dir.path() / "member.log";
    options.audio = "sdl";
    options.environment = pulse.clientEnvironment("member", "mouth.monitor");
    auto member = test::MemberProcess::start(options);
    if (!member)
        return fail("the member didn't start");

    const auto started = test::processUse(member->pid());
    std::printf("hangout joins and leaves, the program's sound on a private PulseAudio (%s)\n",
                program.c_str());
    std::printf("  before the first join: %.1f MiB resident, %zu threads\n",
                started ? started->residentMiB : 0.0, test::threadNames(member->pid()).size());
    const auto begun = std::chrono::steady_clock::now();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        member->send(std::string("join ") + kRoom + " Book club");
        // Joined, and the voice's frames on the member's stage.
        if (!member->waitState(
                [](const test::MemberState& s) { return s.state == "connected" && s.count == 2; }, 60s))
            return fail("cycle " + std::to_string(cycle) + ": the member didn't join:\n" + member->log());
        if (!test::pollUntil(
                [&] {
                    const auto lines = member->lines();
                    const auto from = lines.size();
                    if (!member->ask("voices", "voices end"))
                        return false;
                    const auto after = member->lines();
                    for (auto i = from; i < after.size(); ++i)
                        if (after[i].rfind("voice ", 0) == 0)
                            return true;
                    return false;
                },
                30s, 200ms))
            return fail("cycle " + std::to_string(cycle) + ": the voice never reached the stage");
        std::this_thread::sleep_for(1s);
        member->send("leave");
        if (!member->waitState([](const test::MemberState& s) { return s.state == "idle"; }, 30s))
            return fail("cycle " + std::to_string(cycle) + ": the member didn't leave");
        std::this_thread::sleep_for(500ms);
        if (cycle % 10 == 0 || cycle == cycles) {
            // A moment for the room left behind to close.
            std::this_thread::sleep_for(2s);
            const auto use = test::processUse(member->pid());
            // The allocator's own count, where the member can give it (an older build can't).
            double used = 0, kept = 0;
            if (const auto heap = member->ask("memory", "memory ", 2s))
                std::sscanf(heap->c_str(), "memory %lf %lf", &used, &kept);
            std::printf(
                "  after %3d cycles:       %.1f MiB resident (peak %.1f MiB), heap %.1f MiB in use and "
                "%.1f MiB free, %zu threads, %zu child processes, %.0f s in\n",
                cycle, use ? use->residentMiB : 0.0, use ? use->peakResidentMiB : 0.0, used / 1048576.0,
                kept / 1048576.0, test::threadNames(member->pid()).size(),
                test::childrenOf(member->pid()).size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
            std::fflush(stdout);
        }
    }
    member.reset();
    voice.value().stop(5s);
    return 0;
}
