// Hangout sound on the local media server, the program set beside the official SDK in the same
// room, both playing on a private PulseAudio server (null sinks on the machine's clock: the path of
// a member's desktop). A listening member (a session with the program's own wiring,
// tests/hangout/media/hangout_member, on real devices of that server) and an SDK member
// (bench/sdk_listener.mjs --play, which reads every voice's frames as they come and plays each
// voice on a sink of its own through a pacat holding 40 ms, as a desktop member would) listen for
// the same span to eight remote voices (seed_speaker.mjs participants) and to a second member's
// steady 1 kHz tone; each one's share of a core (a member's with its LiveKit host, the process its
// library runs in; the SDK member's with its pacats) is read from /proc, thread by thread, and so
// is the sound server's, split between the two: each sink's own thread (its mixing) to the member
// on it, the main loop between them in proportion. What each sink played is recorded from its
// monitor and searched for silent gaps and for dips of the tone (short drops of its level however
// deep), and the SDK's frames are too, before any device.
// Then, from the second member joined afresh, the tone comes and goes, and the time from its onset
// at its microphone to its onset in each sink, and in the SDK's frames, is each one's mouth-to-ear
// delay (all stamp with the machine's one steady clock), and the official SDK's own speaker
// (bench/sdk_speaker.mjs) then plays the same tone to the same two. The two sinks side by side close
// the report. Last, the second member comes back on the sound server, on the stage, while one
// seeded voice talks, the listeners gone (so the sound server plays its stream alone): its cost
// with the microphone open and muted. Aims: the program at most 0.9 of the SDK member's cost, no
// silent gap at light load, and below 5 % of a core muted.
//
//   hangout_media_bench [--seconds N] [--tones N] [--load N] [--member PATH] [--stage-only 1]
//
// --load N keeps N busy threads running from the eight voices' span to the end of the tones (a
// loaded machine); --member runs another build of hangout_member (an older one, to compare);
// --stage-only 1 measures only the member on the stage, open and muted.
// Not a test: run by hand. It needs node and the npm packages of deps/npm (scripts/setup), the
// LiveKit library beside the program, pulseaudio, and a network interface up besides loopback.

#include "fakeservice/fake_service.h"
#include "fakeservice/media_server.h"
#include "fakeservice/seed_loader.h"
#include "member_process.h"
#include "private_sound_server.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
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

struct Launch {
    std::string program;
    std::string audio = "manual";
    std::vector<std::string> environment;
};

std::unique_ptr<test::MemberProcess> member(const fakeservice::FakeService& service,
                                            const test::SignedInMember& who, const Launch& launch,
                                            const std::filesystem::path& log) {
    test::MemberProcess::Options options;
    options.program = launch.program;
    options.apiUrl = service.apiUrl();
    options.realtimeUrl = service.realtimeUrl();
    options.accessToken = who.accessToken;
    options.userId = who.userId;
    options.liveKitFolder = sonvela::test::buildPath("bin");
    options.log = log;
    options.audio = launch.audio;
    options.environment = launch.environment;
    return test::MemberProcess::start(options);
}

struct ThreadCpu {
    long tid = 0;
    std::string name;
    double seconds = 0;
    /// How often it went to sleep of its own accord (its voluntary context switches: about one a
    /// wake-up). On a virtual machine a wake-up can cost more than the work it wakes for, and the
    /// count doesn't depend on what else the machine runs.
    double wakes = 0;
};

// CPU seconds and wake-ups of each of the process's threads.
std::vector<ThreadCpu> threadsOf(pid_t pid) {
    std::vector<ThreadCpu> out;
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
        if (values.size() <= 12)
            continue;
        ThreadCpu thread{std::atol(task.path().filename().c_str()), text.substr(open + 1, close - open - 1),
                         (std::stod(values[11]) + std::stod(values[12])) /
                             static_cast<double>(sysconf(_SC_CLK_TCK))};
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                thread.wakes = std::stod(line.substr(24));
        out.push_back(std::move(thread));
    }
    return out;
}

// Wake-ups of all the process's threads.
double wakesOf(pid_t pid) {
    double out = 0;
    for (const auto& thread : threadsOf(pid))
        out += thread.wakes;
    return out;
}

double sum(const std::map<std::string, double>& counts) {
    double total = 0;
    for (const auto& [name, count] : counts)
        total += count;
    return total;
}

// A process's share of one core over a span, its memory at the end, and its threads.
struct Use {
    double coreShare = 0;
    double residentMiB = 0;
    double peakResidentMiB = 0;
    std::vector<std::pair<double, std::string>> threads; ///< share of a core, name; largest first
    std::map<std::string, double> wakes;                 ///< wake-ups a second, by thread name
};

// A process and its children: a member's LiveKit library runs in a child of its own while it is in
// a room (the LiveKit host), whose threads are listed as "host/NAME"; any other child's (the SDK
// member's pacat streams) as "CHILD/NAME", added up over children of one name.
struct Family {
    std::vector<pid_t> pids;
    std::vector<std::string> names;
    std::vector<std::optional<test::ProcessUse>> uses;
    std::map<std::string, double> threads;
    std::map<std::string, double> wakes;
};

Family familyOf(pid_t pid, const Family* known = nullptr) {
    Family family;
    if (known) {
        family.pids = known->pids;
        family.names = known->names;
    } else {
        family.pids.push_back(pid);
        family.names.emplace_back();
        for (const auto& [child, name] : test::childrenOf(pid)) {
            family.pids.push_back(child);
            family.names.push_back(name.find("livekit") != std::string::npos ? "host" : name);
        }
    }
    for (std::size_t i = 0; i < family.pids.size(); ++i) {
        family.uses.push_back(test::processUse(family.pids[i]));
        for (const auto& thread : threadsOf(family.pids[i])) {
            const auto name = (i == 0 ? "" : family.names[i] + "/") + thread.name;
            family.threads[name] += thread.seconds;
            family.wakes[name] += thread.wakes;
        }
    }
    return family;
}

// The share of a core of the threads whose names begin with `prefix`.
double shareOf(const Use& use, const std::string& prefix) {
    double out = 0;
    for (const auto& [share, name] : use.threads)
        if (name.rfind(prefix, 0) == 0)
            out += share;
    return out;
}

// Every process, with its children, measured over the same `seconds`.
std::vector<Use> measure(const std::vector<pid_t>& pids, int seconds) {
    std::vector<Family> before;
    for (const pid_t pid : pids)
        before.push_back(familyOf(pid));
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    std::vector<Use> uses;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const auto after = familyOf(pids[i], &before[i]);
        if (!before[i].uses.front() || !after.uses.front()) {
            uses.emplace_back();
            continue;
        }
        Use use;
        for (std::size_t p = 0; p < after.pids.size(); ++p) {
            if (!before[i].uses[p] || !after.uses[p])
                continue;
            use.coreShare += (after.uses[p]->cpuSeconds - before[i].uses[p]->cpuSeconds) / wall;
            use.residentMiB += after.uses[p]->residentMiB;
            use.peakResidentMiB += after.uses[p]->peakResidentMiB;
        }
        for (const auto& [name, cpu] : after.threads) {
            const auto it = before[i].threads.find(name);
            use.threads.emplace_back((cpu - (it == before[i].threads.end() ? 0.0 : it->second)) / wall, name);
        }
        for (const auto& [name, wakes] : after.wakes) {
            const auto it = before[i].wakes.find(name);
            use.wakes[name] = (wakes - (it == before[i].wakes.end() ? 0.0 : it->second)) / wall;
        }
        std::sort(use.threads.rbegin(), use.threads.rend());
        uses.push_back(std::move(use));
    }
    return uses;
}

// Threads the program names itself (their names as /proc shows them, cut to 15 characters); every
// other thread of a member is the LiveKit library's, its runtime's or the audio library's.
bool programThread(const std::string& name) {
    static const char* const kOwn[] = {
        "hangout_member", "hangout-room", "livekit-events", "mic-pump", "app-capture",
        "sounds",         "realtime",     "realtime-socke", "pb-",      "backend-load",
        "livekit-link",   "audio-",       "instance",       "keyring",  "recorder",
        "upload"};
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

// The program's own threads and the rest, each listed with its share, and the own threads' sum.
struct Split {
    double own = 0;
    std::string ownThreads, otherThreads;
};
Split split(const Use& use) {
    Split out;
    for (const auto& [share, name] : use.threads) {
        if (share < 0.0005)
            continue;
        char part[128];
        const auto wakes = use.wakes.find(name);
        if (wakes != use.wakes.end())
            std::snprintf(part, sizeof part, "%s %.1f %% (%.0f/s)", name.c_str(), share * 100, wakes->second);
        else
            std::snprintf(part, sizeof part, "%s %.1f %%", name.c_str(), share * 100);
        std::string& list = programThread(name) ? out.ownThreads : out.otherThreads;
        list += (list.empty() ? "" : ", ") + std::string(part);
        if (programThread(name))
            out.own += share;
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

// The SDK listener's "dip NS DB" lines between `from` and `to`: how many, and the deepest.
std::pair<int, double> sdkDips(const std::filesystem::path& log, int64_t from, int64_t to) {
    std::ifstream in(log);
    int count = 0;
    double deepest = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("dip ", 0) == 0) {
            int64_t at = 0;
            double db = 0;
            std::istringstream(line.substr(4)) >> at >> db;
            if (at >= from && at <= to) {
                ++count;
                deepest = std::min(deepest, db);
            }
        }
    return {count, deepest};
}

// How fast the library handed each stream's frames to the SDK listener between `from` and `to`, off
// the nominal rate, in ppm: its playout clock against the steady one. From its "frames" lines.
std::vector<std::pair<double, std::string>> sdkFrameClocks(const std::filesystem::path& log, int64_t from,
                                                           int64_t to) {
    struct Span {
        int64_t firstNs = 0, lastNs = 0;
        long long firstFrames = 0, lastFrames = 0;
    };
    std::map<std::string, Span> spans;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("frames ", 0) == 0) {
            std::string who;
            int64_t at = 0;
            long long frames = 0;
            std::istringstream(line.substr(7)) >> who >> at >> frames;
            if (at < from || at > to)
                continue;
            auto [it, fresh] = spans.try_emplace(who, Span{at, at, frames, frames});
            if (!fresh) {
                it->second.lastNs = at;
                it->second.lastFrames = frames;
            }
        }
    std::vector<std::pair<double, std::string>> ppm;
    for (const auto& [who, span] : spans)
        if (span.lastNs - span.firstNs > 10 * int64_t(1000000000))
            ppm.emplace_back((double(span.lastFrames - span.firstFrames) /
                                  (double(span.lastNs - span.firstNs) / 1e9 * 48000.0) -
                              1.0) *
                                 1e6,
                             who.substr(0, 12));
    std::sort(ppm.begin(), ppm.end());
    return ppm;
}

// Frames the SDK listener's streams handed over between `from` and `to` that found their playback
// stream too full to take them, over all streams: from the last field of its "frames" lines.
int sdkUnplayed(const std::filesystem::path& log, int64_t from, int64_t to) {
    std::map<std::string, std::pair<long long, long long>> spans; // first, last
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("frames ", 0) == 0) {
            std::string who;
            int64_t at = 0;
            long long frames = 0, unplayed = 0;
            std::istringstream(line.substr(7)) >> who >> at >> frames >> unplayed;
            if (at < from || at > to)
                continue;
            auto [it, fresh] = spans.try_emplace(who, unplayed, unplayed);
            it->second.second = unplayed;
        }
    long long out = 0;
    for (const auto& [who, span] : spans)
        out += span.second - span.first;
    return int(out);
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

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// The sound server's CPU seconds by thread: each null sink's own thread (the sinks' threads start
// in the order the sinks were loaded, so by thread id) and the rest, its main loop serving every client.
struct ServerThreads {
    std::vector<double> sinks;
    double rest = 0;
};

ServerThreads serverThreads(pid_t pid) {
    std::vector<std::pair<long, double>> sinks;
    ServerThreads out;
    for (const auto& thread : threadsOf(pid))
        if (thread.name == "null-sink")
            sinks.emplace_back(thread.tid, thread.seconds);
        else
            out.rest += thread.seconds;
    std::sort(sinks.begin(), sinks.end());
    for (const auto& [tid, seconds] : sinks)
        out.sinks.push_back(seconds);
    return out;
}

// The sound server's share of a core over a span, less what it spends anyway (its idle sinks and
// the benchmark's own recordings), measured before any member plays; in all and thread by thread.
// Its wake-ups a second over the last span, less those of the baseline's, are kept too.
struct ServerMeter {
    pid_t pid = -1;
    double baseline = 0;
    ServerThreads baselineThreads;
    double baselineWakes = 0;
    mutable double wakes = 0;
    std::optional<test::ProcessUse> from;
    ServerThreads fromThreads;
    double fromWakes = 0;
    std::chrono::steady_clock::time_point at;
    void start() {
        from = test::processUse(pid);
        fromThreads = serverThreads(pid);
        fromWakes = wakesOf(pid);
        at = std::chrono::steady_clock::now();
    }
    double stop() const {
        const auto to = test::processUse(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
        if (!from || !to || wall <= 0)
            return 0;
        wakes = std::max(0.0, (wakesOf(pid) - fromWakes) / wall - baselineWakes);
        return std::max(0.0, (to->cpuSeconds - from->cpuSeconds) / wall - baseline);
    }
    /// Shares of a core since `start`, by thread.
    ServerThreads stopThreads() const {
        const auto to = serverThreads(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
        ServerThreads out;
        out.rest = wall > 0 ? (to.rest - fromThreads.rest) / wall : 0;
        for (std::size_t i = 0; i < to.sinks.size() && i < fromThreads.sinks.size(); ++i)
            out.sinks.push_back(wall > 0 ? (to.sinks[i] - fromThreads.sinks[i]) / wall : 0);
        return out;
    }
    /// The span's shares by thread over those of the baseline.
    ServerThreads stopThreadsOverBaseline() const {
        auto out = stopThreads();
        out.rest = std::max(0.0, out.rest - baselineThreads.rest);
        for (std::size_t i = 0; i < out.sinks.size(); ++i)
            out.sinks[i] = std::max(
                0.0, out.sinks[i] - (i < baselineThreads.sinks.size() ? baselineThreads.sinks[i] : 0.0));
        return out;
    }
};

// What the sound server spends for the members playing on `sinks`, each one's part: its sink's own
// thread (the mixing of its streams) and of the main loop a part in proportion to that.
std::vector<double> serverSharesOf(const ServerThreads& threads, const std::vector<std::size_t>& sinks) {
    double mixing = 0;
    for (const auto sink : sinks)
        mixing += sink < threads.sinks.size() ? threads.sinks[sink] : 0.0;
    std::vector<double> out;
    for (const auto sink : sinks) {
        const double own = sink < threads.sinks.size() ? threads.sinks[sink] : 0.0;
        out.push_back(own + (mixing > 0 ? threads.rest * own / mixing : threads.rest / double(sinks.size())));
    }
    return out;
}

// Busy threads standing for the rest of a loaded machine.
class Load {
public:
    explicit Load(int threads) {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~Load() {
        m_stop.store(true);
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// "device …" and "voice …" lines of a member's diagnostics.
std::vector<std::string> stageLines(test::MemberProcess& who) {
    std::vector<std::string> out;
    const auto before = who.lines().size();
    if (who.ask("voices", "voices end")) {
        const auto lines = who.lines();
        for (auto i = before; i < lines.size(); ++i)
            if (lines[i].rfind("voice ", 0) == 0 || lines[i].rfind("device ", 0) == 0)
                out.push_back(lines[i]);
    }
    return out;
}

// The seated member's cost, with its microphone open and muted, and the sound server's share.
struct StageCost {
    Use open, muted;
    double openServer = 0, mutedServer = 0;
    double openServerWakes = 0, mutedServerWakes = 0; ///< a second
};

void printStage(const StageCost& stage, const std::optional<StageCost>& sdk) {
    for (const auto& [what, use, shareInServer, serverWakes, sdkUse, sdkServer] :
         {std::tuple{"microphone open", stage.open, stage.openServer, stage.openServerWakes,
                     sdk ? sdk->open : Use{}, sdk ? sdk->openServer : 0.0},
          std::tuple{"microphone muted", stage.muted, stage.mutedServer, stage.mutedServerWakes,
                     sdk ? sdk->muted : Use{}, sdk ? sdk->mutedServer : 0.0}}) {
        const auto parts = split(use);
        std::printf("  %s, one voice talking: %.1f %% of a core (+%.1f %% in the sound server); the "
                    "program's own threads %.1f %%%s\n",
                    what, use.coreShare * 100, shareInServer * 100, parts.own * 100,
                    std::string(what) == "microphone muted" ? "  [aim: below 5 % in all]" : "");
        std::printf("                       wake-ups a second: %.0f in the member and its host, %.0f "
                    "more in the sound server\n",
                    sum(use.wakes), serverWakes);
        std::printf("                       program's threads: %s\n", parts.ownThreads.c_str());
        std::printf("                       other threads: %s\n", parts.otherThreads.c_str());
        if (!sdk)
            continue;
        const double sdkCost = sdkUse.coreShare + sdkServer;
        std::printf(
            "                       the SDK member so: %.1f %% of a core (+%.1f %% in the sound server), "
            "its pacats %.1f %% of it; ratio of costs, the server's shares in, %.2f  [aim: at most 0.9]\n",
            sdkUse.coreShare * 100, sdkServer * 100, shareOf(sdkUse, "pacat/") * 100,
            sdkCost > 0 ? (use.coreShare + shareInServer) / sdkCost : 0.0);
        std::printf("                       its busiest threads: %s\n", busiest(sdkUse).c_str());
    }
}

bool hasLine(const std::filesystem::path& log, const std::string& wanted) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line == wanted)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 30;
    int tones = 10;
    int load = 0;
    bool stageOnly = false;
    std::string program = sonvela::test::programPath("hangout_member").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--tones"))
            tones = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--load"))
            load = std::max(0, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--member"))
            program = argv[i + 1];
        else if (!std::strcmp(argv[i], "--stage-only"))
            stageOnly = std::atoi(argv[i + 1]) != 0;
    }
    if (const auto why = test::whyNoWebRtcHere(); !why.empty())
        return fail(why);
    if (!bench::PrivateSoundServer::installed())
        return fail("no pulseaudio (Debian's pulseaudio package)");
    test::TempDir dir;

    // The sound server: the listener's sink, the second member's, a silent one whose monitor is
    // the second member's microphone, and the SDK member's.
    enum Sink : std::size_t { kListenerSink, kMemberSink, kMouthSink, kSdkSink };
    bench::PrivateSoundServer pulse(dir.path() / "pulse", {"listener", "member", "mouth", "sdk_out"});
    if (!pulse.ready())
        return fail("the private sound server didn't start");
    bench::SinkRecording heard(pulse, "listener");
    bench::SinkRecording sdkHeard(pulse, "sdk_out");
    if (!heard.recording() || !sdkHeard.recording())
        return fail("the listeners' sinks can't be recorded");
    ServerMeter server;
    server.pid = pulse.pid();
    server.start();
    std::this_thread::sleep_for(3s);
    server.baseline = server.stop();
    server.baselineThreads = server.stopThreads();
    server.baselineWakes = server.wakes;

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

    // The SDK member: its sink, and the silent source for its microphone, as the second member's.
    auto sdkEnvironment = pulse.clientEnvironment("sdk_out", "mouth.monitor");
    sdkEnvironment.push_back("SONVELA_MEDIA_API_SECRET=" + setup.value().keys.apiSecret);
    sdkEnvironment.push_back("SONVELA_NPM_DIR=" + setup.value().paths.npmDir);
    const auto sdkCommand = [&](const std::vector<std::string>& more) {
        std::vector<std::string> command{setup.value().node,
                                         sonvela::test::sourcePath("bench/sdk_listener.mjs").string(),
                                         "--url",
                                         fakeservice::mediaRoomUrl(service.ports().media, kRoom),
                                         "--room",
                                         kRoom,
                                         "--api-key",
                                         setup.value().keys.apiKey,
                                         "--play",
                                         "sdk_out"};
        command.insert(command.end(), more.begin(), more.end());
        return command;
    };
    // A member on the stage, open then muted by `mute`, and the sound server's share (only its
    // streams play there then).
    const auto stageCost = [&](pid_t pid, const std::function<void()>& mute) {
        StageCost cost;
        std::this_thread::sleep_for(3s);
        server.start();
        cost.open = measure({pid}, std::min(seconds, 10)).front();
        cost.openServer = server.stop();
        cost.openServerWakes = server.wakes;
        mute();
        // A paused microphone's device is left idle, which the sound server suspends after 5 s.
        std::this_thread::sleep_for(6s);
        server.start();
        cost.muted = measure({pid}, std::min(seconds, 10)).front();
        cost.mutedServer = server.stop();
        cost.mutedServerWakes = server.wakes;
        return cost;
    };

    // The second member on the sound server, on the stage while one seeded voice talks; `present`
    // counts everyone then in the room, the member and the voice included.
    const auto seatedCost = [&](int present) -> std::optional<StageCost> {
        auto seated = member(service, *river,
                             Launch{program, "sdl", pulse.clientEnvironment("member", "mouth.monitor")},
                             dir.path() / "seated.log");
        if (!seated) {
            fail("the second member didn't start again");
            return std::nullopt;
        }
        seated->send(std::string("join ") + kRoom + " Book club");
        if (!seated->waitState([](const test::MemberState& s) { return s.publishing; })) {
            fail("the second member didn't publish on the sound server:\n" + seated->log());
            return std::nullopt;
        }
        if (seated->state().muted)
            seated->send("unmute");
        auto talker = fakeservice::startSeedSpeaker(setup.value(), service.ports().media, kRoom,
                                                    "bench_talker", "Talker");
        if (!talker) {
            fail(talker.error().message);
            return std::nullopt;
        }
        seated->waitState([&](const test::MemberState& s) { return s.count == present; }, 30s);
        const auto cost = stageCost(seated->pid(), [&] {
            seated->send("mute");
            seated->waitState([](const test::MemberState& s) { return s.muted; }, 10s);
        });
        talker.value().stop(5s);
        return cost;
    };
    // The SDK member on the stage in the same way, its microphone on the same silent source; run
    // after the second member has gone.
    const auto sdkSeatedCost = [&]() -> std::optional<StageCost> {
        const auto log = dir.path() / "sdk_seated.log";
        test::QuietChild seated(sdkCommand({"--publish", "mouth.monitor"}), sdkEnvironment, log);
        if (!seated.started() || !test::pollUntil([&] { return hasLine(log, "published"); }, 30s)) {
            fail("the SDK member didn't publish:\n" + slurp(log));
            return std::nullopt;
        }
        auto talker = fakeservice::startSeedSpeaker(setup.value(), service.ports().media, kRoom,
                                                    "bench_talker", "Talker");
        if (!talker) {
            fail(talker.error().message);
            return std::nullopt;
        }
        if (!test::pollUntil([&] { return sdkTracks(log) == 1; }, 30s)) {
            fail("the SDK member didn't hear the voice:\n" + slurp(log));
            return std::nullopt;
        }
        const auto cost = stageCost(seated.pid(), [&] {
            kill(seated.pid(), SIGUSR1);
            test::pollUntil([&] { return hasLine(log, "muted"); }, 10s);
        });
        talker.value().stop(5s);
        return cost;
    };
    if (stageOnly) {
        const auto stage = seatedCost(2);
        if (!stage)
            return 1;
        const auto sdkStage = sdkSeatedCost();
        std::printf("a member on the stage, its sound on a private PulseAudio (%s)\n", program.c_str());
        printStage(*stage, sdkStage);
        return 0;
    }

    const Launch onServer{program, "sdl", pulse.clientEnvironment("listener", "mouth.monitor")};
    auto listener = member(service, *mina, onServer, dir.path() / "listener.log");
    if (!listener)
        return fail("the listening member didn't start");
    listener->send(std::string("join ") + kRoom + " Book club");
    if (!listener->waitState([](const test::MemberState& s) { return s.state == "connected"; }))
        return fail("the listener didn't join:\n" + listener->log());
    std::this_thread::sleep_for(3s);
    server.start();
    const auto alone = measure({listener->pid()}, std::min(seconds, 10)).front();
    const double aloneServer = server.stop();

    // The SDK's listener, in the same room, playing what it hears on a sink of its own.
    const auto sdkLog = dir.path() / "sdk_listener.log";
    std::optional<test::QuietChild> sdk;
    sdk.emplace(sdkCommand({}), sdkEnvironment, sdkLog);
    if (!sdk->started() || !test::pollUntil([&] { return sdkTracks(sdkLog) >= 0; }, 30s))
        return fail("the SDK listener didn't join");

    // The second member, on the stage with a steady tone, on manual devices that stamp its onsets.
    auto speaker = member(service, *river, Launch{program, "manual", {}}, dir.path() / "speaker.log");
    if (!speaker)
        return fail("the speaking member didn't start");
    speaker->send(std::string("join ") + kRoom + " Book club");
    if (!speaker->waitState([](const test::MemberState& s) { return s.publishing; }))
        return fail("the speaker didn't publish:\n" + speaker->log());
    if (speaker->state().muted)
        speaker->send("unmute");
    speaker->at("tone on");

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
    // The listener, the SDK listener, the speaker and the eight.
    if (!listener->waitState([](const test::MemberState& s) { return s.count == kVoices + 3; }, 90s) ||
        !test::pollUntil([&] { return sdkTracks(sdkLog) == kVoices + 1; }, 30s))
        return fail("the eight voices didn't all arrive (the listener counts " +
                    std::to_string(listener->state().count) + " in the room, the SDK listener hears " +
                    std::to_string(sdkTracks(sdkLog)) + " streams):\n" + slurp(sdkLog));
    std::optional<Load> busy;
    if (load > 0)
        busy.emplace(load);
    std::this_thread::sleep_for(5s);
    const double loadAtStart = loadAverage();
    const int64_t heardFrom = nowNs();
    server.start();
    const auto both = measure({listener->pid(), sdk->pid()}, seconds);
    const auto eightServers = serverSharesOf(server.stopThreadsOverBaseline(), {kListenerSink, kSdkSink});
    const double eightServer = eightServers[0], sdkEightServer = eightServers[1];
    const int64_t heardTo = nowNs();
    const double loadAtEnd = loadAverage();
    const auto& eight = both[0];
    const auto& sdkEight = both[1];
    const auto gaps = heard.gaps(heardFrom, heardTo);
    const auto sdkGaps = sdkHeard.gaps(heardFrom, heardTo);
    const int sdkUnplayedEight = sdkUnplayed(sdkLog, heardFrom, heardTo);
    const auto dips = heard.dips(heardFrom, heardTo);
    const auto pitch = heard.pitch(heardFrom, heardTo);
    const auto sdkClocks = sdkFrameClocks(sdkLog, heardFrom, heardTo);
    const auto [sdkDipCount, sdkDeepest] = sdkDips(sdkLog, heardFrom, heardTo);
    const auto eightStage = stageLines(*listener);

    // The voices go; the tone comes and goes.
    std::vector<fakeservice::ChildProcess*> all;
    for (auto& voice : voices)
        all.push_back(&voice);
    fakeservice::stopAll(all, 5s);
    voices.clear();
    // The tone alone for a while, the load still on: the SDK reads each stream apart, the program's
    // sink holds the mix, so only here do the two count dips of the same sound.
    std::this_thread::sleep_for(2s);
    const int64_t aloneFrom = nowNs();
    const auto aloneWall = std::chrono::system_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(std::min(seconds, 30)));
    const int64_t aloneTo = nowNs();
    const auto aloneDips = heard.dips(aloneFrom, aloneTo);
    const auto sdkSinkAloneDips = sdkHeard.dips(aloneFrom, aloneTo);
    const int sdkUnplayedAlone = sdkUnplayed(sdkLog, aloneFrom, aloneTo);
    const auto aloneStage = stageLines(*listener);
    const auto [sdkAloneDips, sdkAloneDeepest] = sdkDips(sdkLog, aloneFrom, aloneTo);
    // A speaker of its own for the delays: what the receivers' jitter buffers learnt of the loaded
    // span above belongs to the stream that carried it.
    speaker.reset();
    listener->waitState([](const test::MemberState& s) { return s.count == 2; }, 30s);
    speaker = member(service, *river, Launch{program, "manual", {}}, dir.path() / "speaker2.log");
    if (!speaker)
        return fail("the speaking member didn't start again");
    speaker->send(std::string("join ") + kRoom + " Book club");
    if (!speaker->waitState([](const test::MemberState& s) { return s.publishing; }))
        return fail("the speaker didn't publish again:\n" + speaker->log());
    if (speaker->state().muted)
        speaker->send("unmute");
    if (!listener->waitState([](const test::MemberState& s) { return s.count == 3; }) ||
        !test::pollUntil([&] { return sdkTracks(sdkLog) == 1; }, 30s))
        return fail("the listeners didn't hear the speaker again");
    // The official SDK's own speaker in the room as well: its bursts and the program's take turns, a
    // second apart, so both cross the media server and reach the two listeners in the same state.
    const auto sdkSpeakerLog = dir.path() / "sdk_speaker.log";
    test::QuietChild sdkSpeaker({setup.value().node,
                                 sonvela::test::sourcePath("bench/sdk_speaker.mjs").string(), "--url",
                                 fakeservice::mediaRoomUrl(service.ports().media, kRoom), "--room", kRoom,
                                 "--api-key", setup.value().keys.apiKey, "--tones", std::to_string(tones)},
                                {"SONVELA_MEDIA_API_SECRET=" + setup.value().keys.apiSecret,
                                 "SONVELA_NPM_DIR=" + setup.value().paths.npmDir},
                                sdkSpeakerLog);
    const auto sdkToneAt = [&](std::size_t index) -> std::optional<int64_t> {
        std::ifstream in(sdkSpeakerLog);
        std::size_t seen = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("tone ", 0) == 0 && seen++ == index)
                return std::stoll(line.substr(5));
        return std::nullopt;
    };
    std::vector<double> latencies, sdkLatencies, sdkSinkLatencies, pumped, sdkSpeakerToSdk, sdkSpeakerToSink,
        sdkSpeakerToSdkSink;
    std::string inOrder;
    for (int i = 0; i < tones; ++i) {
        std::optional<int64_t> sdkBurst;
        if (!test::pollUntil([&] { return (sdkBurst = sdkToneAt(std::size_t(i))).has_value(); }, 30s, 20ms))
            return fail("the SDK's speaker didn't play (its log: " + sdkSpeakerLog.string() + ")");
        std::this_thread::sleep_for(std::chrono::nanoseconds(*sdkBurst + 1000 * kMs - nowNs()));
        const auto linesBefore = speaker->lines().size();
        const auto at = speaker->at("tone on");
        std::this_thread::sleep_for(500ms);
        speaker->at("tone off");
        std::optional<int64_t> onset, sdkAt, sent;
        for (auto k = linesBefore; k < speaker->lines().size() && !sent; ++k)
            if (speaker->lines()[k].rfind("sent ", 0) == 0)
                sent = std::stoll(speaker->lines()[k].substr(5));
        if (sent)
            pumped.push_back(static_cast<double>(*sent - at) / kMs);
        test::pollUntil([&] { return (onset = heard.onset(at, -40.0)).has_value(); }, 2s, 20ms);
        test::pollUntil([&] { return (sdkAt = sdkOnset(sdkLog, at)).has_value(); }, 2s, 20ms);
        if (onset)
            latencies.push_back(static_cast<double>(*onset - at) / kMs);
        if (sdkAt)
            sdkLatencies.push_back(static_cast<double>(*sdkAt - at) / kMs);
        std::optional<int64_t> sdkSinkAt;
        test::pollUntil([&] { return (sdkSinkAt = sdkHeard.onset(at, -40.0)).has_value(); }, 2s, 20ms);
        if (sdkSinkAt)
            sdkSinkLatencies.push_back(static_cast<double>(*sdkSinkAt - at) / kMs);
        const auto sdkOwn = sdkOnset(sdkLog, *sdkBurst);
        const auto sinkOwn = heard.onset(*sdkBurst, -40.0);
        if (sdkOwn)
            sdkSpeakerToSdk.push_back(static_cast<double>(*sdkOwn - *sdkBurst) / kMs);
        if (sinkOwn)
            sdkSpeakerToSink.push_back(static_cast<double>(*sinkOwn - *sdkBurst) / kMs);
        if (const auto sdkSinkOwn = sdkHeard.onset(*sdkBurst, -40.0))
            sdkSpeakerToSdkSink.push_back(static_cast<double>(*sdkSinkOwn - *sdkBurst) / kMs);
        const auto ms = [](const std::optional<int64_t>& to, int64_t from) {
            return to ? std::to_string((*to - from) / kMs) : std::string("-");
        };
        inOrder += (inOrder.empty() ? "" : ", ") + ms(onset, at) + "/" + ms(sdkAt, at) + "/" + ms(sent, at) +
                   " (" + ms(sinkOwn, *sdkBurst) + "/" + ms(sdkOwn, *sdkBurst) + ", " +
                   std::to_string(int(heard.toneDb(*sdkBurst - 300 * kMs, *sdkBurst))) + "/" +
                   std::to_string(int(heard.toneDb(*sdkBurst + 200 * kMs, *sdkBurst + 500 * kMs))) + " dB)";
    }
    const auto toneStage = stageLines(*listener);
    busy.reset();

    speaker.reset();
    listener->waitState([](const test::MemberState& s) { return s.count == 2; }, 30s);
    // Only the seated member's stream plays on the sound server now, so its share there is its own.
    listener.reset();
    sdk.reset();
    const auto stage = seatedCost(2);
    if (!stage)
        return 1;
    const auto sdkStage = sdkSeatedCost();

    std::printf("hangout sound on the local media server, in one room, the program's sound on a private "
                "PulseAudio (%s)\n",
                program.c_str());
    std::printf(
        "  joined alone:        %5.1f %% of a core (+%.1f %% in the sound server), %.0f MiB resident\n",
        alone.coreShare * 100, aloneServer * 100, alone.residentMiB);
    std::printf("                       busiest threads: %s\n", busiest(alone).c_str());
    std::printf("  eight remote voices and a steady tone, over the same %d s (load %.1f to %.1f%s):\n",
                seconds, loadAtStart, loadAtEnd,
                load > 0 ? (", " + std::to_string(load) + " busy threads").c_str() : "");
    std::printf("    program:           %5.1f %% of a core, %.0f MiB resident (peak %.0f MiB)\n",
                eight.coreShare * 100, eight.residentMiB, eight.peakResidentMiB);
    std::printf("                       and %.1f %% of a core in the sound server for its stream\n",
                eightServer * 100);
    std::printf("                       busiest threads: %s\n", busiest(eight).c_str());
    std::printf("    official SDK:      %5.1f %% of a core, %.0f MiB resident (a Node listener, each voice "
                "played by a pacat of its own, %.1f %% of it)\n",
                sdkEight.coreShare * 100, sdkEight.residentMiB, shareOf(sdkEight, "pacat/") * 100);
    std::printf("                       busiest threads: %s\n", busiest(sdkEight).c_str());
    std::printf("    program's output:  %d silent gaps of 2 ms or more in %.1f s, %.2f a second, %.3f s of "
                "silence  [aim: 0 at light load]\n",
                gaps.count, gaps.covered, gaps.covered > 0 ? gaps.count / gaps.covered : 0.0, gaps.seconds);
    const double minutes = dips.covered / 60.0;
    std::printf(
        "    dips of the tone:  program's output (the mix, voices and all) %d (%.1f a minute, deepest %.1f "
        "dB under a %.1f dB tone), "
        "the SDK's frames %d (%.1f a minute, deepest %.1f dB)  [aim: the program at most the SDK's]\n",
        dips.count, minutes > 0 ? dips.count / minutes : 0.0, dips.deepest, dips.toneDb, sdkDipCount,
        minutes > 0 ? sdkDipCount / minutes : 0.0, sdkDeepest);
    const double aloneMinutes = aloneDips.covered / 60.0;
    std::printf(
        "    the tone alone:    program's output %d dips (%.1f a minute, deepest %.1f dB), the SDK's "
        "frames %d (%.1f a minute, deepest %.1f dB), over %.0f s  [aim: the program at most the SDK's]\n",
        aloneDips.count, aloneMinutes > 0 ? aloneDips.count / aloneMinutes : 0.0, aloneDips.deepest,
        sdkAloneDips, aloneMinutes > 0 ? sdkAloneDips / aloneMinutes : 0.0, sdkAloneDeepest,
        aloneDips.covered);
    if (!aloneDips.at.empty()) {
        // On the wall clock too, to be found in the member's log.
        std::string when;
        for (const int64_t at : aloneDips.at) {
            const auto wall = aloneWall + std::chrono::nanoseconds(at - aloneFrom);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
            const std::time_t t = std::time_t(ms / 1000);
            std::tm tm{};
            gmtime_r(&t, &tm);
            char text[48];
            std::snprintf(text, sizeof text, "%.3f s (%02d:%02d:%02d.%03d)", double(at - aloneFrom) / 1e9,
                          tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
            when += (when.empty() ? "" : ", ") + std::string(text);
        }
        std::printf("                       its dips began at %s\n", when.c_str());
    }
    for (const auto& line : aloneStage)
        std::printf("                       %s\n", line.c_str());
    std::printf(
        "    pitch of the tone: %+.0f ppm in real time, over %.0f s (%+.0f ppm in the sink's samples, "
        "whose clock ran %+.0f ppm against the steady one)\n",
        pitch.realPpm(), pitch.seconds, pitch.inSamplesPpm, pitch.sinkClockPpm);
    if (!sdkClocks.empty()) {
        std::string each;
        for (const auto& [ppm, who] : sdkClocks) {
            char text[64];
            std::snprintf(text, sizeof text, "%s %+.0f", who.c_str(), ppm);
            each += (each.empty() ? "" : ", ") + std::string(text);
        }
        std::printf(
            "                       each stream's frames to the SDK listener against the steady clock, "
            "in ppm: %s\n",
            each.c_str());
    }
    for (const auto& line : eightStage)
        std::printf("                       %s\n", line.c_str());
    if (latencies.empty() || sdkLatencies.empty()) {
        std::printf("  mouth to ear:        the tone never arrived (%zu at the program, %zu at the SDK)\n",
                    latencies.size(), sdkLatencies.size());
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("  mouth to ear:        into the listener's sink median %.0f ms (%.0f to %.0f), into the "
                "SDK's frames median %.0f ms, over %zu tones\n",
                median(latencies), latencies.front(), latencies.back(), median(sdkLatencies),
                latencies.size());
    std::printf("                       the program's receive side, its device included, adds %.0f ms\n",
                median(latencies) - median(sdkLatencies));
    std::printf("                       of it the speaker's own way to the library (its microphone's pump): "
                "median %.0f ms\n",
                median(pumped));
    std::printf("                       each in order, sink/SDK/pumped (the SDK speaker's sink/SDK, and the "
                "sink's 1 kHz level before/in its burst) in ms: "
                "%s\n",
                inOrder.c_str());
    for (const auto& line : toneStage)
        std::printf("                       %s\n", line.c_str());
    std::printf(
        "  the official SDK's speaker, in turns with it: into the SDK's frames median %.0f ms, into the "
        "listener's sink median %.0f ms, over %zu tones\n",
        median(sdkSpeakerToSdk), median(sdkSpeakerToSink), sdkSpeakerToSdk.size());
    std::printf("                       the program's send side adds %.0f ms, its receive side %.0f ms\n",
                median(sdkLatencies) - median(sdkSpeakerToSdk),
                median(sdkSpeakerToSink) - median(sdkSpeakerToSdk));

    // Like for like: each member's sink, each member's cost with its part of the sound server.
    const auto row = [](const char* what, const std::string& program, const std::string& sdk,
                        const std::string& note = "") {
        std::printf("    %-32s %-32s %-32s %s\n", what, program.c_str(), sdk.c_str(), note.c_str());
    };
    const auto text = [](const char* format, auto... values) {
        char out[128];
        std::snprintf(out, sizeof out, format, values...);
        return std::string(out);
    };
    const auto gapText = [&](const bench::SinkRecording::Gaps& g) {
        return text("%d (%.3f s of silence)", g.count, g.seconds);
    };
    const auto dipText = [&](const bench::SinkRecording::Dips& d) {
        return text("%d (%.1f a minute, deepest %.0f dB)", d.count,
                    d.covered > 0 ? d.count * 60.0 / d.covered : 0.0, d.deepest);
    };
    const auto delayText = [&](std::vector<double> ms) {
        if (ms.empty())
            return std::string("never arrived");
        std::sort(ms.begin(), ms.end());
        return text("%.0f ms (%.0f to %.0f, %zu)", median(ms), ms.front(), ms.back(), ms.size());
    };
    const double sdkCost = sdkEight.coreShare + sdkEightServer;
    std::printf("  side by side, both playing on the sound server: the program's sink, the SDK member's sink "
                "(a pacat of 40 ms per voice)\n");
    row("silent gaps, eight voices:", gapText(gaps), gapText(sdkGaps),
        text("over %.0f s  [aim: 0 at light load]", gaps.covered));
    row("dips of the tone alone:", dipText(aloneDips), dipText(sdkSinkAloneDips),
        text("over %.0f s; the SDK's frames %d  [aim: the program at most the SDK's]", aloneDips.covered,
             sdkAloneDips));
    row("mouth to ear, median (range, n):", delayText(latencies), delayText(sdkSinkLatencies),
        text("the SDK's frames %.0f ms", median(sdkLatencies)));
    row("the SDK's speaker to ear:", delayText(sdkSpeakerToSink), delayText(sdkSpeakerToSdkSink),
        text("the SDK's frames %.0f ms", median(sdkSpeakerToSdk)));
    row("share of a core, eight voices:",
        text("%.1f %% (%.1f %% + %.1f %% server)", (eight.coreShare + eightServer) * 100,
             eight.coreShare * 100, eightServer * 100),
        text("%.1f %% (%.1f %% + %.1f %% server)", sdkCost * 100, sdkEight.coreShare * 100,
             sdkEightServer * 100),
        text("the SDK's pacats %.1f %%", shareOf(sdkEight, "pacat/") * 100));
    std::printf(
        "    ratio of costs, program / SDK member: %.2f  [aim: at most 0.9]; without the sound server "
        "%.2f\n",
        sdkCost > 0 ? (eight.coreShare + eightServer) / sdkCost : 0.0,
        sdkEight.coreShare > 0 ? eight.coreShare / sdkEight.coreShare : 0.0);
    std::printf("                       the sound server's share split: each sink's own thread to the member "
                "on it, the main loop between them in proportion\n");
    std::printf("                       frames the SDK member found its playback too full to take: %d with "
                "eight voices, %d of the tone alone\n",
                sdkUnplayedEight, sdkUnplayedAlone);
    printStage(*stage, sdkStage);
    return 0;
}
