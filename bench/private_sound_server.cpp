/*
 * Runs a private PulseAudio daemon, records what one of its sinks plays and measures the recording
 * against a 1 kHz tone. The server object owns the child process and hands out the environment
 * through which clients reach it; a recording takes the server's address from there, so the daemon
 * has to be up first. A thread appends blocks stamped on the steady clock, and the measures walk
 * them under the same mutex, so they can be asked for while recording goes on. Their time ranges
 * are nanoseconds on that clock.
 */
#include "private_sound_server.h"

#include "tone_dips.h"

#include "hangout/private_pulse.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sonvela::bench {
namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kWindow = 240;    // 5 ms; 1 kHz falls exactly on a bin
constexpr std::size_t kGapSamples = 96; // 2 ms

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Goertzel filter for the 1 kHz bin. The result is the tone's amplitude in dB: a sine of amplitude
// 1 gives 0, one of 0.1 gives -20, and silence stops at -160 because of the 1e-8 floor. The window
// should hold whole cycles, as 240 samples do with five.
double goertzelDb(const float* x, std::size_t n) {
    const double coefficient = 2.0 * std::cos(2.0 * kPi * 1000.0 / kRate);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 20.0 * std::log10(std::max(2.0 * std::sqrt(std::max(power, 0.0)) / double(n), 1e-8));
}

} // namespace

PrivateSoundServer::PrivateSoundServer(const std::filesystem::path& folder,
                                       const std::vector<std::string>& sinks)
    : m_folder(folder) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    auto args =
        test::private_pulse::daemonArgs(folder, sinks, "file:" + (folder / "daemon.log").string(), "info");
    // As a desktop's sound server does (Debian's default.pa loads it), a device nothing uses
    // is suspended after 5 s: a paused microphone's then costs the server nothing.
    args.push_back("-L");
    args.push_back("module-suspend-on-idle");
    auto env = test::private_pulse::daemonEnvironment(folder);
    // The child gets only this list and nothing of the caller's environment, so it needs a PATH of
    // its own.
    env.insert(env.begin(), "PATH=/usr/bin:/bin");
    // These pointers lead into the strings of args and env, which must not change from here until
    // the spawn. Both lists end with a null, as the call requires.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // After a failed spawn the pid is -1, which tells the destructor that there is nothing to
    // stop.
    if (posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (m_pid <= 0)
        return;
    // Up to 200 tries 25 ms apart, about 5 s plus the probes themselves. If none is answered,
    // m_ready stays false and the process is still stopped by the destructor.
    for (int i = 0; i < 200 && !m_ready; ++i) {
        m_ready = test::private_pulse::answers(folder);
        if (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    if (m_pid <= 0)
        return;
    // Asks the daemon to end and gives it about 3 s, then kills it. Both paths reap the child with
    // waitpid, so no zombie is left.
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 150; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

bool PrivateSoundServer::installed() {
    return access("/usr/bin/pulseaudio", X_OK) == 0;
}

// Entries have the form NAME=value. The null client configuration keeps the user's own settings
// out, and the recording below finds the address by its PULSE_SERVER= prefix.
std::vector<std::string> PrivateSoundServer::clientEnvironment(const std::string& sink,
                                                               const std::string& source) const {
    const auto root = m_folder.string();
    return {"PULSE_SERVER=unix:" + root + "/native",
            "PULSE_CLIENTCONFIG=/dev/null",
            "PULSE_COOKIE=" + root + "/client-cookie",
            "PULSE_SINK=" + sink,
            "PULSE_SOURCE=" + source,
            "SDL_AUDIODRIVER=pulseaudio"};
}

// Empty when the log can't be opened.
std::string PrivateSoundServer::log() const {
    std::ifstream in(m_folder / "daemon.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SinkRecording::SinkRecording(const PrivateSoundServer& server, const std::string& sink)
    : m_source(sink + ".monitor") {
    // The prefix is 13 characters long, so what follows it is the address alone.
    for (const auto& entry : server.clientEnvironment(sink, m_source))
        if (entry.rfind("PULSE_SERVER=", 0) == 0)
            m_server = entry.substr(13);
    // Started only now, because run() reads m_server and m_source. The wait lasts up to about 2 s;
    // if the stream couldn't be opened, the recording simply stays empty.
    m_thread = NamedThread("sink-recording", [this] { run(); });
    for (int i = 0; i < 200 && !m_started.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

SinkRecording::~SinkRecording() {
    // The thread sees the flag only between reads, so the join can last as long as a read of 40 ms
    // of sound.
    m_stop.store(true);
    m_thread.join();
}

void SinkRecording::run() {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    // Fragments as long as the program's own requests at most, so the recording doesn't make the
    // sink run any faster than the program makes it.
    const uint32_t fragment = uint32_t(kRate / 25) * sizeof(float); // 40 ms
    // The fields set to -1 leave the choice to the server. The fragment is 1920 floats, or 7680
    // bytes.
    const pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), fragment};
    int error = 0;
    pa_simple* stream = pa_simple_new(m_server.c_str(), "bench", PA_STREAM_RECORD, m_source.c_str(),
                                      "monitor", &spec, nullptr, &attr, &error);
    if (!stream)
        return;
    m_started.store(true);
    std::vector<float> buffer(kRate / 25);
    while (!m_stop.load()) {
        if (pa_simple_read(stream, buffer.data(), buffer.size() * sizeof(float), &error) < 0)
            break;
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        // The stamp belongs to the block's last sample: the time now less the stream's latency,
        // converted from microseconds. With a latency of 30,000 us the block ended 30 ms ago.
        Block block{nowNs() - int64_t(latency) * 1000, buffer};
        std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(block));
    }
    pa_simple_free(stream);
}

// Hands over the samples stamped from `from` to `to`, both included, until take returns false.
// Times are counted back from a block's end, so the first of 1920 samples lies 1919 sample
// periods, about 39.98 ms, before it. The mutex is held throughout: take must not call another
// measure, and the recorder waits to append.
template <class Take> void SinkRecording::eachSample(int64_t from, int64_t to, Take take) const {
    std::lock_guard lock(m_mutex);
    for (const auto& block : m_blocks) {
        const auto n = block.samples.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int64_t at = block.endNs - int64_t(n - 1 - i) * 1000000000 / kRate;
            if (at >= from && at <= to && !take(at, block.samples[i]))
                return;
        }
    }
}

SinkRecording::Gaps SinkRecording::gaps(int64_t from, int64_t to) const {
    Gaps out;
    std::size_t run = 0;
    std::size_t looked = 0, silent = 0;
    // Runs shorter than 96 samples are dropped altogether. Silences of 50 and 480 samples give one
    // gap of 0.01 s.
    const auto endRun = [&] {
        if (run >= kGapSamples) {
            ++out.count;
            silent += run;
        }
        run = 0;
    };
    eachSample(from, to, [&](int64_t, float sample) {
        ++looked;
        if (std::fabs(sample) < 1e-5f)
            ++run;
        else
            endRun();
        return true;
    });
    // Closes a silence that lasts to the end of the range, which no louder sample has ended.
    endRun();
    out.seconds = double(silent) / kRate;
    // Tells a range without gaps from one in which nothing was recorded.
    out.covered = double(looked) / kRate;
    return out;
}

std::optional<int64_t> SinkRecording::onset(int64_t after, double db) const {
    // An onset follows at least 100 ms of quiet (20 dB down), which may have begun before `after`:
    // a tone still sounding from before isn't taken for the next one.
    // A rise through the 20 dB between quiet and `db` (a decoder starting after silence, a fade-in)
    // may take a few windows: up to 50 ms of it keeps the quiet before it.
    constexpr int kQuietWindows = 20;
    constexpr int kRiseWindows = 10;
    // Starts 300 ms early so that the required quiet can be counted before `after`; the windows
    // from there can't be the answer themselves.
    const int64_t lookBack = after - 300 * int64_t(1000000);
    std::vector<float> window;
    int64_t windowStart = 0;
    int quiet = 0;
    int rise = 0;
    std::optional<int64_t> found;
    eachSample(lookBack + 1, std::numeric_limits<int64_t>::max(), [&](int64_t at, float sample) {
        if (window.empty())
            windowStart = at;
        window.push_back(sample);
        if (window.size() < kWindow)
            return true;
        const double level = goertzelDb(window.data(), kWindow);
        window.clear();
        // The time returned is the start of the first window at full level, not of the rise that
        // led to it.
        if (level >= db && quiet >= kQuietWindows && windowStart > after) {
            found = windowStart;
            return false;
        }
        // With db at -30, a window below -50 is quiet and one at -45 is rising. Ten rising windows
        // keep the quiet count; the eleventh clears it, and so does a window at full level that
        // didn't qualify.
        if (level < db - 20) {
            ++quiet;
            rise = 0;
        } else if (level < db && ++rise <= kRiseWindows) {
            // still rising
        } else {
            quiet = 0;
            rise = 0;
        }
        return true;
    });
    return found;
}

SinkRecording::Dips SinkRecording::dips(int64_t from, int64_t to) const {
    ToneDips counter;
    std::vector<float> window;
    std::size_t looked = 0;
    std::vector<int64_t> at;
    eachSample(from, to, [&](int64_t when, float sample) {
        ++looked;
        window.push_back(sample);
        if (window.size() == kWindow) {
            // A dip is stamped with the time of its window's last sample. Samples left over at the
            // end of the range that don't fill a window are not measured.
            if (counter.feed(goertzelDb(window.data(), kWindow)))
                at.push_back(when);
            window.clear();
        }
        return true;
    });
    // The level reads -160 until the counter has found a steady one.
    return {counter.count(), counter.deepest(), counter.steady() ? counter.level() : -160.0,
            double(looked) / kRate, std::move(at)};
}

double SinkRecording::toneDb(int64_t from, int64_t to) const {
    std::vector<float> window;
    double power = 0;
    int windows = 0;
    eachSample(from, to, [&](int64_t, float sample) {
        window.push_back(sample);
        if (window.size() == kWindow) {
            // Averages power rather than decibels: one window at 0 dB and one silent window give
            // about -3 dB, not -80. Without a full window the result is -160.
            power += std::pow(10.0, goertzelDb(window.data(), kWindow) / 10.0);
            ++windows;
            window.clear();
        }
        return true;
    });
    return windows ? 10.0 * std::log10(std::max(power / windows, 1e-16)) : -160.0;
}

SinkRecording::Pitch SinkRecording::pitch(int64_t from, int64_t to) const {
    // 5 ms holds five whole cycles of 1 kHz: a tone exactly on pitch has one phase in every window,
    // and one off by d Hz turns 2 pi d 5 ms further each window.
    const double step = 2.0 * kPi * 1000.0 / kRate;
    double re = 0, im = 0, energy = 0;
    std::size_t filled = 0, samples = 0;
    int64_t first = 0, last = 0;
    std::optional<double> previous;
    double turned = 0;
    std::size_t pairs = 0;
    eachSample(from, to, [&](int64_t at, float sample) {
        if (!samples++)
            first = at;
        last = at;
        // Correlates the window with a 1 kHz cosine and sine. The index can restart at each window
        // because a window holds whole cycles, so the reference carries on in phase.
        re += sample * std::cos(step * double(filled));
        im -= sample * std::sin(step * double(filled));
        energy += double(sample) * sample;
        if (++filled < kWindow)
            return true;
        // Windows where the tone is not most of the sound (a dip, another voice) say nothing.
        const double toneEnergy = 2.0 * (re * re + im * im) / double(kWindow);
        // For a pure tone toneEnergy equals energy, so the window passes when the tone makes up
        // more than half of it.
        const bool clean = energy > 0 && toneEnergy > 0.5 * energy;
        const double phase = std::atan2(im, re);
        if (clean && previous) {
            double d = phase - *previous;
            // Brings the turn into half a circle either way. Over 5 ms that can tell offsets up to
            // 100 Hz; a larger one would wrap round.
            while (d > kPi)
                d -= 2 * kPi;
            while (d < -kPi)
                d += 2 * kPi;
            turned += d;
            ++pairs;
        }
        // A window that didn't pass breaks the chain, so no turn is measured across it.
        previous = clean ? std::optional<double>(phase) : std::nullopt;
        re = im = energy = 0;
        filled = 0;
        return true;
    });
    Pitch out;
    out.seconds = double(last - first) / 1e9;
    // Divides the mean turn by the angle 1 kHz itself covers in a window. A tone at 1001 Hz turns
    // 0.0314 rad a window out of 31.4, which is 1000 ppm.
    if (pairs)
        out.inSamplesPpm = turned / double(pairs) / (2 * kPi * 1000.0 * double(kWindow) / kRate) * 1e6;
    // Compares the sample intervals received with the time between the first and last stamps:
    // 48,048 intervals in one second is 1000 ppm fast.
    if (out.seconds > 0 && samples > 1)
        out.sinkClockPpm = (double(samples - 1) / (out.seconds * kRate) - 1.0) * 1e6;
    return out;
}

} // namespace sonvela::bench
