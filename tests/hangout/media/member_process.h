#pragma once
// The test's side of hangout_member: starts one member as a child process, sends it commands and
// waits for what it says, never with a fixed sleep. Also the small helpers the media tests and the
// benchmark share: signing the seeded members in, and whether this machine can carry WebRTC.

#include "core/named_thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace sonvela::test {

/// One "state …" line of a member.
struct MemberState {
    std::string state; ///< "idle", "joining", "connected", "reconnecting"
    int count = 0;
    std::set<std::string> people;
    bool publishing = false;
    bool muted = true;
    std::set<std::string> hands; ///< who has a raised hand
};

std::optional<MemberState> parseMemberState(const std::string& line);

class MemberProcess {
public:
    struct Options {
        std::string program;
        std::string apiUrl;
        std::string realtimeUrl;
        std::string accessToken;
        std::string userId;
        std::filesystem::path liveKitFolder;
        std::string throwOn;       ///< "join" or "leave": the member's backend throws there
        std::filesystem::path log; ///< its stderr
        /// "manual" (devices the member steps itself) or "sdl" (real devices, a sound server's say).
        std::string audio = "manual";
        std::vector<std::string> environment; ///< NAME=VALUE entries added to its environment
    };

    /// Starts it and waits for "ready"; null when it did not start.
    static std::unique_ptr<MemberProcess> start(const Options& options);
    /// Sends "quit" and waits for the end; kills it after 15 s.
    ~MemberProcess();
    MemberProcess(const MemberProcess&) = delete;
    MemberProcess& operator=(const MemberProcess&) = delete;

    void send(const std::string& command);
    /// Sends a command and returns its answer: the first line after it that starts with `prefix`.
    std::optional<std::string> ask(const std::string& command, const std::string& prefix,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10));
    /// Waits for a line (any, from the start) that passes; true when one came.
    bool waitLine(const std::function<bool(const std::string&)>& pass,
                  std::chrono::milliseconds limit = std::chrono::seconds(30));
    /// Waits until exactly this line has come `times` times or more.
    bool waitLineTimes(const std::string& line, int times,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));
    /// Waits until the member's latest state passes.
    bool waitState(const std::function<bool(const MemberState&)>& pass,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
    MemberState state() const;
    std::vector<std::string> lines() const;
    /// Its log so far.
    std::string log() const;
    pid_t pid() const { return m_pid; }
    bool exited();
    /// A "say …" line with exactly this text came, this many times.
    int said(const std::string& text) const;

    // The audio questions, each answered by the member.
    /// Sends "tone on|off", "mute" or "unmute" and returns when it took effect (steady clock, ns).
    int64_t at(const std::string& command);
    struct Level {
        double db = -160; ///< at 1 kHz
        int blocks = 0;
        double rmsDb = -160; ///< the whole output
    };
    Level level(int64_t from, int64_t to);
    std::optional<int64_t> onset(int64_t after, double db);
    /// The sound's fall after `after`: the last output block at `high` dB or louder before the first
    /// at `low` dB or quieter, that one (steady clock, ns), and the 10 ms blocks between them (the
    /// fall in time played, whatever the stepping's own jitter).
    struct Fall {
        int64_t high = 0, low = 0;
        int blocks = 0;
    };
    std::optional<Fall> fall(int64_t after, double high, double low);

private:
    MemberProcess() = default;
    void readLoop(int fd);

    pid_t m_pid = -1;
    int m_stdin = -1;
    std::filesystem::path m_log;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
    bool m_closed = false;
    NamedThread m_reader;
};

/// A child process that is not spoken to (a seeded speaker, say): stdin from /dev/null, output to
/// `log`, its own process group, ended with SIGTERM and reaped when this goes.
class QuietChild {
public:
    QuietChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               const std::filesystem::path& log);
    ~QuietChild();
    QuietChild(const QuietChild&) = delete;
    QuietChild& operator=(const QuietChild&) = delete;
    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

/// Asks `done` every `every` until it holds or `limit` passes; true when it holds. For questions
/// that cost a round trip to a member, so not asked in a tight loop.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(50));

/// Access token and user id of a seeded member: "river" through the sign-in code, others through
/// the local service's development sign-in.
struct SignedInMember {
    std::string accessToken;
    std::string userId;
};
std::optional<SignedInMember> signInRiver(int authPort, const std::string& email, const std::string& code,
                                          const std::string& userId);
std::optional<SignedInMember> signInByName(int apiPort, const std::string& username);

/// Why this machine can't carry the LiveKit library's WebRTC, or empty when it can: the library
/// ignores loopback interfaces when it gathers candidates, so one other interface must be up.
std::string whyNoWebRtcHere();

/// CPU time (user and system) a process has used, and its resident memory, from /proc.
struct ProcessUse {
    double cpuSeconds = 0;
    double residentMiB = 0;
    double peakResidentMiB = 0;
};
std::optional<ProcessUse> processUse(pid_t pid);

/// The names of a process's threads (as /proc shows them, cut to 15 characters), sorted.
std::multiset<std::string> threadNames(pid_t pid);
/// Each thread of a process by its id: its name and how often it has been switched in so far.
std::map<pid_t, std::pair<std::string, std::uint64_t>> threadSwitches(pid_t pid);
/// The processes whose parent is this one, with their names.
std::vector<std::pair<pid_t, std::string>> childrenOf(pid_t pid);

} // namespace sonvela::test
