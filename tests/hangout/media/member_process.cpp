/*
 * Runs test members as child processes and talks to them in lines of text: commands go down the
 * child's stdin, and one reader thread gathers its stdout into a list that the waiting calls
 * search under a shared lock. Nothing trims that list, so most waits also count lines that came
 * before the call, while ask looks only past those present when it sends. The end of the child's
 * output wakes every waiter, so a dead child doesn't cost the full limit. The remaining functions
 * sign members in over HTTP and read /proc and the network interfaces.
 */
#include "member_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sonvela::test {
namespace {

using nlohmann::json;

// The result points into the strings' own buffers, so the vector passed in must stay alive and
// unchanged until the spawn has returned.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    // The spawn call finds the end of argv and envp by this null pointer.
    out.push_back(nullptr);
    return out;
}

// Entries of `extra` take the place of inherited ones with the same name, so the child doesn't get
// both.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so an inherited "A=2" is looked for as "A=" and isn't taken for
        // an extra "AB=1".
        const auto name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra)
            replaced = replaced || x.rfind(name, 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Ends a child: SIGTERM to its group, SIGKILL after the grace, then reaped.
void endChild(pid_t pid, std::chrono::milliseconds grace) {
    // A pid of 0 or -1 must not get as far as the kill below: negated, 0 would signal the test's
    // own process group and -1 would name process 1.
    if (pid <= 0)
        return;
    // A negative pid addresses the whole process group. Both spawns here make the child the leader
    // of a new group, so the group's number is the child's pid and its own helpers get the signal
    // too.
    kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call gives 0 while the child still runs, and its pid once it has ended
        // and been reaped.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    // SIGKILL can't be caught or ignored, so this wait may block without a limit of its own.
    waitpid(pid, nullptr, 0);
}

} // namespace

// Reads one "state" line; any other line gives nothing. "state connected count=2 people=a,b hands=
// publishing=1 muted=0" becomes state "connected", count 2, people {a, b}, no hands, publishing
// true and muted false. Unknown keys are passed over, and absent ones keep the defaults of
// MemberState.
std::optional<MemberState> parseMemberState(const std::string& line) {
    if (line.rfind("state ", 0) != 0)
        return std::nullopt;
    std::istringstream in(line.substr(6));
    MemberState state;
    in >> state.state;
    std::string field;
    while (in >> field) {
        const auto eq = field.find('=');
        if (eq == std::string::npos)
            continue;
        const auto key = field.substr(0, eq);
        const auto value = field.substr(eq + 1);
        if (key == "count") {
            // atoi gives 0 for text that is no number, where stoi would throw out of a waiting
            // predicate.
            state.count = std::atoi(value.c_str());
        } else if (key == "people" || key == "hands") {
            auto& into = key == "people" ? state.people : state.hands;
            // Empty pieces are dropped, so "people=" gives an empty set rather than a set holding
            // one empty id.
            std::istringstream ids(value);
            for (std::string id; std::getline(ids, id, ',');)
                if (!id.empty())
                    into.insert(id);
        } else if (key == "publishing") {
            state.publishing = value == "1";
        } else if (key == "muted") {
            state.muted = value == "1";
        }
    }
    return state;
}

// Null when a pipe or the spawn fails, or when the child doesn't print "ready" in 20 seconds. In
// that last case the member already owns the child, and its destructor ends it.
std::unique_ptr<MemberProcess> MemberProcess::start(const Options& options) {
    std::vector<std::string> args{options.program,
                                  "--api",
                                  options.apiUrl,
                                  "--realtime",
                                  options.realtimeUrl,
                                  "--token",
                                  options.accessToken,
                                  "--user",
                                  options.userId,
                                  "--livekit",
                                  options.liveKitFolder.string(),
                                  "--audio",
                                  options.audio};
    if (!options.throwOn.empty()) {
        args.push_back("--throw");
        args.push_back(options.throwOn);
    }
    // The child reads in[0] and writes out[1]; the test keeps in[1] and out[0].
    int in[2], out[2];
    // Close-on-exec keeps these ends out of every child started later. A stray copy of a write end
    // in another member would hold the pipe open, and its reader would never see the end. The
    // copies made on 0 and 1 below lose the flag and stay open in the child.
    if (pipe2(in, O_CLOEXEC) != 0)
        return nullptr;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The log is emptied at each start, so two members given the same path would overwrite each
    // other's.
    posix_spawn_file_actions_addopen(&actions, 2, options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered as the child itself, which endChild relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    // `args` must not grow or change from here on, since argv points into it; the same holds for
    // `env` and envp.
    auto argv = pointers(args);
    auto extra = options.environment;
    extra.push_back("SONVELA_AUDIO_BACKEND=" + options.audio);
    auto env = environmentWith(extra);
    auto envp = pointers(env);
    std::unique_ptr<MemberProcess> member(new MemberProcess());
    member->m_log = options.log;
    // posix_spawn returns the error number itself, 0 for success, and takes argv[0] as a path
    // without searching PATH.
    const int spawned = posix_spawn(&member->m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The test's copies of the child's ends have to go: with out[1] still open here, the read in
    // readLoop would never report the end of output after the child died.
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return nullptr;
    }
    member->m_stdin = in[1];
    // The thread takes over out[0] and closes it at the end of readLoop. Its raw pointer stays
    // good because the destructor joins the thread before the members go.
    member->m_reader = NamedThread("member-out", [raw = member.get(), fd = out[0]] { raw->readLoop(fd); });
    if (!member->waitLine([](const std::string& line) { return line == "ready"; }, std::chrono::seconds(20)))
        return nullptr;
    return member;
}

// Asks the child to quit and closes its stdin, waits up to 15 seconds for it to end by itself,
// then leaves it to endChild with 2 seconds of grace. The reader is joined last, since it stops
// only when the child's output has ended.
MemberProcess::~MemberProcess() {
    if (m_stdin >= 0) {
        send("quit");
        close(m_stdin);
    }
    // After exited() has reaped the child the pid is -1, and there is nothing left to wait for.
    if (m_pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended)
            endChild(m_pid, std::chrono::seconds(2));
    }
    m_reader.join();
}

// Runs on the reader thread. A read may cut a line anywhere, so the unfinished part waits in
// `pending`: "rea" and then "dy\nsta" store "ready" and keep "sta". A last piece without a newline
// is not stored.
void MemberProcess::readLoop(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const auto n = read(fd, buffer, sizeof buffer);
        // Zero is the end of output and a negative count an error; both end the loop.
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            {
                // The lock covers only the append, so a woken waiter doesn't run straight into a
                // lock still held here.
                std::lock_guard lock(m_mutex);
                m_lines.push_back(pending.substr(0, end));
            }
            pending.erase(0, end + 1);
            m_cv.notify_all();
        }
    }
    close(fd);
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so that a waiter that has just checked its condition can't fall
        // asleep after the notice and miss it.
        m_closed = true;
    }
    m_cv.notify_all();
}

void MemberProcess::send(const std::string& command) {
    const std::string line = command + "\n";
    // A failed write isn't reported; the caller notices by the answer that doesn't come.
    [[maybe_unused]] auto n = write(m_stdin, line.data(), line.size());
}

std::optional<std::string> MemberProcess::ask(const std::string& command, const std::string& prefix,
                                              std::chrono::milliseconds limit) {
    std::size_t from;
    {
        std::lock_guard lock(m_mutex);
        // The mark is taken before sending: taken after, it could already lie past a quick answer.
        // It also keeps an older answer with the same prefix from being returned.
        from = m_lines.size();
    }
    send(command);
    std::unique_lock lock(m_mutex);
    std::optional<std::string> answer;
    // The predicate stores the answer as it finds it, so the result of the wait isn't needed:
    // after a timeout or a closed output `answer` is still empty.
    m_cv.wait_for(lock, limit, [&] {
        for (auto i = from; i < m_lines.size(); ++i)
            if (m_lines[i].rfind(prefix, 0) == 0) {
                answer = m_lines[i];
                return true;
            }
        return m_closed;
    });
    return answer;
}

bool MemberProcess::waitLine(const std::function<bool(const std::string&)>& pass,
                             std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] {
        for (const auto& line : m_lines)
            if (pass(line))
                return true;
        // A closed output ends the wait as well, hence the second search after it, made with the
        // lock still held.
        return m_closed;
    }) && std::any_of(m_lines.begin(), m_lines.end(), pass);
}

// Waits for at least `times` equal lines: three satisfy a wait for two. A test that wants an exact
// number has to count for itself, as the join test does.
bool MemberProcess::waitLineTimes(const std::string& line, int times, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    const auto enough = [&] { return std::count(m_lines.begin(), m_lines.end(), line) >= times; };
    return m_cv.wait_for(lock, limit, [&] { return enough() || m_closed; }) && enough();
}

// Judges only the newest state line. A state that came and was replaced before this thread woke is
// not seen.
bool MemberProcess::waitState(const std::function<bool(const MemberState&)>& pass,
                              std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    auto latest = [&] {
        for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
            if (auto state = parseMemberState(*it))
                return pass(*state);
        return false;
    };
    return m_cv.wait_for(lock, limit, [&] { return latest() || m_closed; }) && latest();
}

// Before the first state line this is a default MemberState, which the caller can't tell from a
// reported one with the same values.
MemberState MemberProcess::state() const {
    std::lock_guard lock(m_mutex);
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
        if (auto state = parseMemberState(*it))
            return *state;
    return {};
}

std::vector<std::string> MemberProcess::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::string MemberProcess::log() const {
    std::ifstream in(m_log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reaps the child when it has ended and forgets its pid, so that the destructor doesn't wait for
// or signal a number the system may have given to another process.
bool MemberProcess::exited() {
    if (m_pid <= 0)
        return true;
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;
    }
    return false;
}

// Counts whole lines equal to "say " and the text; a longer line that merely contains the text
// doesn't count.
int MemberProcess::said(const std::string& text) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), "say " + text));
}

// 0 stands for no answer in time. The 3 skips "at ".
int64_t MemberProcess::at(const std::string& command) {
    const auto answer = ask(command, "at ");
    return answer ? std::stoll(answer->substr(3)) : 0;
}

// Without an answer the Level keeps its defaults.
MemberProcess::Level MemberProcess::level(int64_t from, int64_t to) {
    const auto answer = ask("level " + std::to_string(from) + " " + std::to_string(to), "level ");
    Level level;
    if (answer)
        std::istringstream(answer->substr(6)) >> level.db >> level.blocks >> level.rmsDb;
    return level;
}

// Empty both when the member answers "onset none" and when it doesn't answer in time.
std::optional<int64_t> MemberProcess::onset(int64_t after, double db) {
    const auto answer = ask("onset " + std::to_string(after) + " " + std::to_string(db), "onset ");
    if (!answer || *answer == "onset none")
        return std::nullopt;
    return std::stoll(answer->substr(6));
}

std::optional<MemberProcess::Fall> MemberProcess::fall(int64_t after, double high, double low) {
    // std::to_string writes a double with six decimals, so -40 goes out as "-40.000000" and finer
    // differences are lost.
    const auto answer = ask(
        "fall " + std::to_string(after) + " " + std::to_string(high) + " " + std::to_string(low), "fall ");
    if (!answer || *answer == "fall none")
        return std::nullopt;
    Fall fall;
    std::istringstream(answer->substr(5)) >> fall.high >> fall.low >> fall.blocks;
    return fall;
}

QuietChild::QuietChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                       const std::filesystem::path& log) {
    auto args = argv;
    auto env = environmentWith(extraEnv);
    auto argp = pointers(args);
    auto envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added, so stderr is copied from 1 only after 1 has become the
    // log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&m_pid, argp[0], &actions, &attributes, argp.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

QuietChild::~QuietChild() {
    endChild(m_pid, std::chrono::seconds(5));
}

// Checks before it looks at the clock, so `done` runs at least once even with a limit of zero. The
// call can overrun the limit by about one pause and the time `done` itself takes.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds every) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

std::optional<SignedInMember> signInRiver(int authPort, const std::string& email, const std::string& code,
                                          const std::string& userId) {
    httplib::Client auth("127.0.0.1", authPort);
    auto reply =
        auth.Post("/auth/v1/verify", json{{"email", email}, {"token", code}, {"type", "email"}}.dump(),
                  "application/json");
    if (!reply || reply->status != 200)
        return std::nullopt;
    // With exceptions off, a malformed body parses to a discarded value, which is not an object
    // and so fails the next check.
    const auto body = json::parse(reply->body, nullptr, false);
    if (!body.is_object() || !body.contains("access_token"))
        return std::nullopt;
    return SignedInMember{body["access_token"].get<std::string>(), userId};
}

std::optional<SignedInMember> signInByName(int apiPort, const std::string& username) {
    httplib::Client dev("127.0.0.1", apiPort);
    auto reply = dev.Post("/dev/games/sign-in", json{{"username", username}}.dump(), "application/json");
    if (!reply || reply->status != 200)
        return std::nullopt;
    const auto body = json::parse(reply->body, nullptr, false);
    if (!body.is_object() || !body.contains("data"))
        return std::nullopt;
    const auto& data = body["data"];
    // A missing token or id becomes an empty string here, not an empty optional.
    return SignedInMember{data.value("access_token", ""), data.value("user_id", "")};
}

// An empty text means WebRTC can run; otherwise it is the reason a test gives for skipping.
std::string whyNoWebRtcHere() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return "the network interfaces can't be listed";
    bool found = false;
    // An interface may have no address at all, so the pointer is tested before its family is read.
    // One interface that is up, not loopback and has an IPv4 or IPv6 address is enough.
    for (auto* entry = list; entry && !found; entry = entry->ifa_next)
        found = entry->ifa_addr && (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK) &&
                (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
    freeifaddrs(list);
    if (found)
        return {};
    return "no network interface but loopback is up, and the LiveKit library's WebRTC ignores loopback "
           "when it gathers candidates (media stays on 127.0.0.1 all the same; bring any other interface up)";
}

// Empty when the process is gone or its line can't be read.
std::optional<ProcessUse> processUse(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return std::nullopt;
    // The fields after the command name, which is in parentheses and may hold blanks.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // The 2 skips the parenthesis and the blank, so the first value is the state, field 3 of the
    // line. Field n therefore lands at index n - 3: utime, field 14, at 11 and stime, field 15, at
    // 12, which is why 13 values are needed.
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;)
        values.push_back(value);
    if (values.size() < 13)
        return std::nullopt;
    // The kernel counts CPU time in clock ticks; with 100 a second, 250 ticks are 2.5 seconds.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    ProcessUse use;
    use.cpuSeconds = (std::stod(values[11]) + std::stod(values[12])) / ticks; // utime, stime
    // The sizes in this file are in kB, so 2048 becomes 2 MiB.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            use.residentMiB = std::stod(line.substr(6)) / 1024.0;
        else if (line.rfind("VmHWM:", 0) == 0)
            use.peakResidentMiB = std::stod(line.substr(6)) / 1024.0;
    return use;
}

// Finds direct children only, by reading the parent's id of every process. With the error code, a
// /proc that can't be opened gives an empty list instead of an exception.
std::vector<std::pair<pid_t, std::string>> childrenOf(pid_t pid) {
    std::vector<std::pair<pid_t, std::string>> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        // A process may end between the listing and this read; it is left out.
        if (!std::getline(stat, text))
            continue;
        // After the name in parentheses: the state, then the parent's id.
        const auto open = text.find('(');
        // The search for the closing parenthesis runs from the end because the name may hold
        // parentheses: "7 (a) b) S 1" has the name "a) b".
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == pid)
            children.emplace_back(std::stoi(name), text.substr(open + 1, close - open - 1));
    }
    return children;
}

// Gives, by thread id, the thread's name and its context switches so far, voluntary and forced
// added together. The counts are running totals, so activity over a period is the difference of
// two calls.
std::map<pid_t, std::pair<std::string, std::uint64_t>> threadSwitches(pid_t pid) {
    std::map<pid_t, std::pair<std::string, std::uint64_t>> threads;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name, line;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::uint64_t switches = 0;
        std::ifstream status(task.path() / "status");
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches += std::stoull(line.substr(line.find(':') + 1));
        threads[pid_t(std::stoi(task.path().filename().string()))] = {name, switches};
    }
    return threads;
}

// A multiset, so threads that share a name are each counted. Linux keeps only 15 characters of a
// thread's name, so longer names appear cut.
std::multiset<std::string> threadNames(pid_t pid) {
    std::multiset<std::string> names;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.insert(name);
    }
    return names;
}

} // namespace sonvela::test
