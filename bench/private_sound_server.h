#pragma once
// A PulseAudio server of the benchmark's own, on null sinks that run on the machine's clock (the
// path of a member's desktop), and a recording of what a sink played, stamped with the steady clock
// that every process of the machine shares. Everything the daemon keeps lives in a temporary
// folder; it never meets a user's daemon.

#include "core/named_thread.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sonvela::bench {

class PrivateSoundServer {
public:
    /// Whether Debian's pulseaudio is here to start.
    static bool installed();
    /// Starts the daemon in `folder` (made if missing) with these null sinks (48 kHz, stereo); check `ready`.
    PrivateSoundServer(const std::filesystem::path& folder, const std::vector<std::string>& sinks);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool ready() const { return m_ready; }
    pid_t pid() const { return m_pid; }
    /// What a client needs to play on `sink` and capture from `source` of this server.
    std::vector<std::string> clientEnvironment(const std::string& sink, const std::string& source) const;
    /// The daemon's own log ("Final latency …" lines and the like).
    std::string log() const;

private:
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    bool m_ready = false;
};

/// What a sink played, read from its monitor as 48 kHz mono float, each sample stamped.
class SinkRecording {
public:
    SinkRecording(const PrivateSoundServer& server, const std::string& sink);
    ~SinkRecording();
    SinkRecording(const SinkRecording&) = delete;
    SinkRecording& operator=(const SinkRecording&) = delete;

    bool recording() const { return m_started.load(); }

    struct Gaps {
        int count = 0;      ///< runs of silence of 2 ms or more
        double seconds = 0; ///< in those runs
        double covered = 0; ///< seconds of recording looked at
    };
    /// Silence that the server put in place of sound: runs of exact silence (below 1e-5) of at least
    /// 2 ms between `from` and `to` (steady clock, ns), while something plays throughout.
    Gaps gaps(int64_t from, int64_t to) const;
    /// The first 5 ms block after `after` whose 1 kHz level reaches `db` (dB of full scale) after
    /// at least 100 ms below `db` - 20, with at most 50 ms of rise between the two.
    std::optional<int64_t> onset(int64_t after, double db) const;
    struct Dips {
        int count = 0;           ///< runs of 5 ms windows 6 dB or more under the steady tone
        double deepest = 0;      ///< the lowest window of them, dB of full scale
        double toneDb = -160;    ///< the tone's level they fell from
        double covered = 0;      ///< seconds of recording looked at
        std::vector<int64_t> at; ///< where each began (steady clock, ns)
    };
    /// Short drops of the steady 1 kHz tone between `from` and `to` (steady clock, ns), by ToneDips.
    Dips dips(int64_t from, int64_t to) const;
    /// The mean 1 kHz level over a span, in dB of full scale.
    double toneDb(int64_t from, int64_t to) const;
    struct Pitch {
        double inSamplesPpm = 0; ///< the 1 kHz tone's frequency in the sink's own samples, off 1 kHz
        double sinkClockPpm = 0; ///< samples the sink played per steady second, off the nominal rate
        double seconds = 0;      ///< steady seconds looked at
        /// The tone's frequency in real time, off 1 kHz: what a listener hears.
        double realPpm() const { return (1 + inSamplesPpm * 1e-6) * (1 + sinkClockPpm * 1e-6) * 1e6 - 1e6; }
    };
    /// The steady 1 kHz tone's pitch between `from` and `to`, from its phase window to window.
    Pitch pitch(int64_t from, int64_t to) const;

private:
    void run();
    /// Calls `take(at, sample)` for each sample played from `from` to `to` (steady clock, ns), in
    /// order, until it returns false; holds the lock throughout.
    template <class Take> void eachSample(int64_t from, int64_t to, Take take) const;
    struct Block {
        int64_t endNs = 0; ///< when its last sample played
        std::vector<float> samples;
    };

    std::string m_server;
    std::string m_source;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_started{false};
    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks;
    NamedThread m_thread;
};

} // namespace sonvela::bench
