/*
 * Runs the built service program from outside and judges it by its exit code, its log, its ports
 * file and its open ports. Tests that talk to the program wait for the ports file first and then
 * end it by a signal or let it end by itself. The media tests also find the program's child
 * processes through /proc and check that they end with it; they are skipped where a media server
 * can't be set up.
 */
#include "fakeservice/media_server.h"
#include "fakeservice/program_runner.h"
#include "fakeservice/service_fixture.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; the sleep process below is started with it.
extern char** environ;

namespace sonvela::fakeservice {
namespace {

using fixture::eventually;
using fixture::kTheo;
using fixture::Program;
using fixture::readAll;
using fixture::waitForPortsFile;

TEST(Program, WritesItsPortsWhenReadyAndStopsCleanlyOnTerm) {
    test::TempDir dir;
    const auto portsFile = dir.path() / "ports.json";
    Program program({"--seed", fixture::sampleSeedPath(), "--ports-file", portsFile.string(), "--no-media"});
    ASSERT_TRUE(program.started());
    // No port was asked for on the command line, so this file is how the test learns which ones
    // were taken.
    const auto ports = waitForPortsFile(portsFile);
    ASSERT_TRUE(ports) << "no ports file";
    for (const char* name : {"api", "auth", "realtime"})
        EXPECT_GT((*ports)[name].get<int>(), 0) << name;
    EXPECT_EQ((*ports)["media"], 0) << "no media server with --no-media";
    httplib::Client api("127.0.0.1", (*ports)["api"].get<int>());
    auto summary = api.Get("/summary");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->status, 200);

    // A second copy on the same port says so and ends instead of half-running.
    const auto log = dir.path() / "second.log";
    // The first program still runs and holds this port, so the second one can't have it.
    Program second({"--seed", fixture::sampleSeedPath(), "--api-port",
                    std::to_string((*ports)["api"].get<int>()), "--no-media"},
                   log.string());
    EXPECT_EQ(second.waitForExit(), 3);
    EXPECT_NE(readAll(log).find("can't listen on port"), std::string::npos) << readAll(log);

    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0);
}

// The library keeps an idle keep-alive connection for five seconds, and a stop used to wait for each.
TEST(Program, StopsAtOnceOnTermWhileClientsHoldConnectionsOpen) {
    test::TempDir dir;
    const auto portsFile = dir.path() / "ports.json";
    Program program({"--seed", fixture::sampleSeedPath(), "--ports-file", portsFile.string()});
    ASSERT_TRUE(program.started());
    const auto ports = waitForPortsFile(portsFile);
    ASSERT_TRUE(ports);
    // A connection that was used and is kept alive, and on every port one that never sent a request.
    httplib::Client kept("127.0.0.1", (*ports)["api"].get<int>());
    kept.set_keep_alive(true);
    ASSERT_TRUE(kept.Get("/summary"));
    std::vector<int> idle;
    for (const char* name : {"api", "auth", "realtime"}) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>((*ports)[name].get<int>()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << name;
        idle.push_back(fd);
    }

    const auto asked = std::chrono::steady_clock::now();
    program.terminate();
    // Four seconds is less than the five an idle connection is kept, so a stop that waited for
    // even one of them would give -1 here.
    EXPECT_EQ(program.waitForExit(std::chrono::seconds(4)), 0)
        << "still running: the open connections held the stop up";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4));
    // Closed only after the program has ended; closing them earlier would take away what the stop
    // has to cope with.
    for (const int fd : idle)
        close(fd);
}

// scripts/run names itself (and a test its own process) with --exit-with, so the service never outlives
// them, even when they are killed outright.
TEST(Program, EndsWhenTheProcessItBelongsToHasEnded) {
    test::TempDir dir;
    pid_t owner = 0;
    // posix_spawn takes its arguments as pointers to writable characters, so they are arrays and
    // not string literals.
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "60";
    char* sleepArgs[] = {sleepPath, seconds, nullptr};
    // The owner is a child of the test and no parent of the service, which has to go by the pid it
    // is given.
    ASSERT_EQ(posix_spawn(&owner, sleepPath, nullptr, nullptr, sleepArgs, environ), 0);
    const auto portsFile = dir.path() / "ports.json";
    const auto log = dir.path() / "service.log";
    Program program({"--seed", fixture::sampleSeedPath(), "--ports-file", portsFile.string(), "--exit-with",
                     std::to_string(owner)},
                    log.string());
    // The owner must still be alive while the service starts: a pid that isn't running is refused
    // with exit code 3.
    ASSERT_TRUE(waitForPortsFile(portsFile));
    EXPECT_EQ(program.waitForExit(std::chrono::seconds(0)), -1) << "it runs while its owner does";
    // The test has not reaped the owner yet, so it stays a zombie and its pid still exists. The
    // service must take that state for ended too, since the waitpid comes last.
    kill(owner, SIGKILL);
    EXPECT_EQ(program.waitForExit(), 0) << readAll(log);
    EXPECT_NE(readAll(log).find("process " + std::to_string(owner) + " ended"), std::string::npos)
        << readAll(log);
    waitpid(owner, nullptr, 0);
}

TEST(Program, RefusesBadCommandLinesAndSeeds) {
    test::TempDir dir;
    const auto broken = dir.path() / "broken.json";
    // Valid JSON that is refused for its content: the account names "x", and the member list is
    // empty. The temporary stream closes at the end of the statement, so the file is complete
    // before a program reads it.
    std::ofstream(broken) << R"({"account": {"email": "a@b", "code": "1", "username": "x"}, "members": []})";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    // Code 64 goes with options that are missing, unknown or unusable, 2 with a seed that can't be
    // read or used, and 3 with an owner that isn't running. The text is searched for anywhere in
    // the output.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: sonvela-fakeservice"},
        {{"--help"}, 0, "--no-media runs without the media server"},
        {{"--seed", fixture::sampleSeedPath(), "--media-secret-file", (dir.path() / "none").string()},
         64,
         "can't read the media secret"},
        {{}, 64, "--seed is required"},
        {{"--seed"}, 64, "--seed needs a value"},
        {{"--seed", fixture::sampleSeedPath(), "--api-port", "70000"}, 64, "wants a port from 0 to 65535"},
        {{"--seed", fixture::sampleSeedPath(), "--auth-port", "12ab"}, 64, "wants a port"},
        {{"--seed", fixture::sampleSeedPath(), "--listen", "0.0.0.0"}, 64, "unknown option --listen"},
        {{"--seed", (dir.path() / "missing.json").string()}, 2, "Can't read the seed file"},
        {{"--seed", fixture::sampleSeedPath(), "--exit-with", "me"}, 64, "--exit-with wants a process id"},
        {{"--seed", fixture::sampleSeedPath(), "--exit-with", "2147483000"}, 3, "is not running"},
        {{"--seed", broken.string()}, 2, "no member named \"x\""},
    };
    for (const auto& c : cases) {
        const auto log = dir.path() / "out.log";
        Program program(c.args, log.string());
        EXPECT_EQ(program.waitForExit(), c.exitCode) << c.says;
        EXPECT_NE(readAll(log).find(c.says), std::string::npos) << c.says << ": " << readAll(log);
    }
}

// ---- with the media server (suites named Media*: ctest -L media) ----

/// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        // Processes are the entries named by digits alone; others, such as "self" or "meminfo",
        // are passed over.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto stat = readAll(entry.path() / "stat");
        // The command name stands in parentheses and may itself hold spaces or a ")", so the
        // fields are counted from the last one. "42 (a) b) S 7" gives state S and parent 7.
        const auto close = stat.rfind(')');
        // A process that ended after the directory was listed reads as empty and is left out.
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

/// Gone, or a zombie waiting for a parent that no longer reaps (a container's first process).
bool ended(pid_t pid) {
    // An empty read means the entry in /proc is gone. Otherwise the state letter stands two places
    // after the last ")": in "42 (sleep) Z 1" that is Z.
    const auto stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// The program is started with this pair and inRoom makes its admin token from it, so the two must
// stay the same.
const MediaKeys kKeys{"local-media-key", "local-media-secret-for-tests"};

class MediaProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests themselves need no
        // check for a media server.
        if (auto setup = resolveMediaSetup({{}, {}, kKeys}); !setup)
            GTEST_SKIP() << "no media server here: " << setup.error().message;
    }

    // The program as scripts/run starts it, the secret in its environment.
    std::unique_ptr<Program> start() {
        auto program = std::make_unique<Program>(
            std::vector<std::string>{"--seed", fixture::sampleSeedPath(), "--ports-file", portsFile.string(),
                                     "--api-key", "local-api-key", "--anon-key", "local-anon-key",
                                     "--media-key", kKeys.apiKey},
            log.string(), std::vector<std::string>{"SONVELA_MEDIA_API_SECRET=" + kKeys.apiSecret});
        EXPECT_TRUE(program->started());
        // Without a ports file mediaPort stays 0, which the tests check before they use it,
        // printing the log if it is so.
        if (const auto ports = waitForPortsFile(portsFile))
            mediaPort = (*ports)["media"].get<int>();
        return program;
    }

    // Asks the media server itself who is in the room, with a new admin token for that room on
    // each call. A failed request, another status or an unreadable body gives an empty list, so
    // callers can poll while the room is still filling.
    std::vector<std::string> inRoom(const std::string& room = "hg-book-club") {
        httplib::Client media("127.0.0.1", mediaPort);
        const auto admin = mediaAdminToken(kKeys, room, std::chrono::system_clock::now());
        auto res =
            media.Get("/control/rooms/" + room + "/participants", {{"Authorization", "Bearer " + admin}});
        std::vector<std::string> out;
        const auto answer =
            res && res->status == 200 ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
        if (answer.contains("participants"))
            for (const auto& p : answer["participants"])
                out.push_back(p["identity"]);
        return out;
    }

    // Declared before the two paths, whose initial values are built from it.
    test::TempDir dir;
    std::filesystem::path portsFile = dir.path() / "ports.json";
    std::filesystem::path log = dir.path() / "service.log";
    int mediaPort = 0;
};

TEST_F(MediaProgram, WritesTheMediaPortAndEndsItsChildrenOnTerm) {
    auto program = start();
    ASSERT_GT(mediaPort, 0) << readAll(log);
    // The seeded speaker joins hg-book-club as Theo.
    ASSERT_TRUE(
        eventually([&] { return inRoom() == std::vector<std::string>{kTheo}; }, std::chrono::seconds(60)))
        << nlohmann::json(inRoom()).dump() << "\n"
        << readAll(log);
    // And Jonas hosts the weather desk on its stage.
    constexpr const char* kJonas = "7d1f2c4e-0005-4a8e-9b1a-5c6d7e8f9005";
    EXPECT_TRUE(eventually([&] { return inRoom("hg-weather-desk") == std::vector<std::string>{kJonas}; },
                           std::chrono::seconds(60)))
        << nlohmann::json(inRoom("hg-weather-desk")).dump();
    // Taken before the stop: once the program has ended, its children get another parent and can't
    // be found by its pid.
    const auto children = childrenOf(program->pid());
    EXPECT_EQ(children.size(), 3u) << "the media server and the two seeded speakers";

    const auto asked = std::chrono::steady_clock::now();
    program->terminate();
    EXPECT_EQ(program->waitForExit(), 0) << readAll(log);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    // The time is recorded but not judged; the limit is the ten seconds waitForExit allows.
    RecordProperty("stop_ms", static_cast<int>(took.count()));
    std::printf("the program ended %lld ms after SIGTERM\n", static_cast<long long>(took.count()));
    // Checked at once, without polling: on SIGTERM the program must end its children before it
    // exits itself.
    for (const pid_t child : children)
        EXPECT_TRUE(ended(child)) << "child " << child << " outlived the service";
    httplib::Client media("127.0.0.1", mediaPort);
    // Any answer, even an error status, would count as true here; false means that no response
    // came at all.
    EXPECT_FALSE(media.Get("/rooms/hg-book-club/rtc/v1/validate")) << "the media server still answers";
}

TEST_F(MediaProgram, ItsChildrenEndWhenItIsKilled) {
    auto program = start();
    ASSERT_GT(mediaPort, 0) << readAll(log);
    const auto children = childrenOf(program->pid());
    // The test stops here on a wrong count, because the loop below would prove nothing about a
    // child that was never listed.
    ASSERT_EQ(children.size(), 3u) << "the media server and the two seeded speakers";
    // SIGKILL can't be caught, so none of the program's own shutdown runs and its children have to
    // end without it.
    program->killHard();
    // Reaps the program, so the destructor has nothing left to signal. The children are then
    // polled, as their end may come a little later.
    program->waitForExit();
    for (const pid_t child : children)
        EXPECT_TRUE(eventually([&] { return ended(child); }, std::chrono::seconds(10)))
            << "child " << child << " outlived the killed service";
}

} // namespace
} // namespace sonvela::fakeservice
