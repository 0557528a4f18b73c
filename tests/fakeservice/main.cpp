// sonvela-fakeservice: the local service for development and GUI tests. Listens on 127.0.0.1
// only, and runs the media server and a seeded speaker as its children; see --help.

#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace sonvela::fakeservice;

constexpr const char* kUsage =
    "Usage: sonvela-fakeservice --seed FILE [--api-port N] [--auth-port N] [--realtime-port N]\n"
    "                           [--ports-file FILE] [--api-key KEY] [--anon-key KEY] [--exit-with PID]...\n"
    "                           [--no-media] [--media-key KEY] [--media-secret-file FILE]\n"
    "Runs the local service on 127.0.0.1: the sign-in endpoints, the REST API and the realtime\n"
    "server, seeded from FILE, and the media server that carries the hangouts' sound (Node and\n"
    "the npm packages of deps/npm), with a seeded speaker in hg-book-club. Port 0 (the default)\n"
    "takes a free port (the media server always takes one); the ports taken are written to the\n"
    "ports file as {\"api\", \"auth\", \"realtime\", \"media\"} once every server listens (media 0\n"
    "when it runs without one).\n"
    "With --api-key and --anon-key, API requests must carry that X-API-Key and sign-in requests\n"
    "that apikey header. Control endpoints on the API port (no key needed): POST\n"
    "/dev/realtime/publish, /dev/notifications, /dev/messages, /dev/sign-in-link, /dev/voxlets,\n"
    "/dev/late-answers ({\"seconds\": n, \"path\": p}: the answers to changes, to p only when given,\n"
    "come n seconds after the change),\n"
    "/dev/lost-answers ({\"fault\": \"504\" or \"reset\", \"count\": n, \"path\": p}: the next n changes\n"
    "are made, then answered as a gateway's 504 or their connection reset with no answer).\n"
    "--no-media runs without the media server: the token route then hands out tokens for the\n"
    "in-process loopback room of the tests.\n"
    "The media server's tokens are signed with the key of --media-key and the secret in the first\n"
    "line of --media-secret-file or in SONVELA_MEDIA_API_SECRET; without either, a random secret\n"
    "for this run.\n"
    "With --exit-with, the service stops as soon as any of those processes has ended, so it never\n"
    "outlives the script or test that started it. SIGINT and SIGTERM stop it at once.\n";

// What the command line asks for. parse() fills in all but the media secret, which
// readMediaSecret() adds afterwards.
struct Options {
    std::string seed;
    std::string portsFile;
    std::string mediaSecretFile;
    Ports ports;
    ClientKeys keys;
    MediaOptions media;
    std::vector<pid_t> owners;
};

bool readPort(const char* text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text has to be a number, so "80a" is refused. A value too large for a long is
    // clamped by strtol and then fails the upper bound; `port` is left as it was on failure.
    if (!end || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// 0 when parsed, else the exit code.
int parse(int argc, char** argv, Options& options) {
    // --help returns -1, which main() turns into exit code 0, so that it ends the run without
    // counting as an error.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        // Options without a value must be handled above the check below, or --no-media would be
        // refused as the last argument.
        if (arg == "--no-media") {
            options.media.enabled = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "sonvela-fakeservice: %s needs a value\n%s", arg.c_str(), kUsage);
            return 64;
        }
        // Takes the next argument whatever it looks like, even one with leading dashes, and moves
        // past it. A repeated option replaces its earlier value, except --exit-with, which adds
        // one more process.
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--seed") {
            options.seed = value;
        } else if (arg == "--ports-file") {
            options.portsFile = value;
        } else if (arg == "--api-key") {
            options.keys.api = value;
        } else if (arg == "--anon-key") {
            options.keys.anon = value;
        } else if (arg == "--media-key") {
            options.media.keys.apiKey = value;
            // An empty key is refused here and reported below together with the bad ports.
            ok = !options.media.keys.apiKey.empty();
        } else if (arg == "--media-secret-file") {
            options.mediaSecretFile = value;
        } else if (arg == "--api-port") {
            ok = readPort(value, options.ports.api);
        } else if (arg == "--auth-port") {
            ok = readPort(value, options.ports.auth);
        } else if (arg == "--realtime-port") {
            ok = readPort(value, options.ports.realtime);
        } else if (arg == "--exit-with") {
            char* end = nullptr;
            const long pid = std::strtol(value, &end, 10);
            // Zero and negative numbers are turned down because they name no single process.
            if (!end || *end != '\0' || pid <= 0) {
                std::fprintf(stderr, "sonvela-fakeservice: --exit-with wants a process id\n");
                return 64;
            }
            options.owners.push_back(static_cast<pid_t>(pid));
        } else {
            std::fprintf(stderr, "sonvela-fakeservice: unknown option %s\n%s", arg.c_str(), kUsage);
            return 64;
        }
        // Just --media-key and the three port options can clear `ok`, which is why two wordings
        // are enough.
        if (!ok) {
            std::fprintf(stderr, "sonvela-fakeservice: %s wants %s\n", arg.c_str(),
                         arg == "--media-key" ? "a key" : "a port from 0 to 65535");
            return 64;
        }
    }
    // Checked after the loop, so the options may come in any order.
    if (options.seed.empty()) {
        std::fprintf(stderr, "sonvela-fakeservice: --seed is required\n%s", kUsage);
        return 64;
    }
    return 0;
}

// The secret from its file's first line, else from the environment; empty for a random one.
bool readMediaSecret(Options& options) {
    // The file wins over the environment: the variable is read just when no file was named. With
    // neither, the secret stays as it was.
    if (options.mediaSecretFile.empty()) {
        if (const char* secret = std::getenv("SONVELA_MEDIA_API_SECRET"))
            options.media.keys.apiSecret = secret;
        return true;
    }
    std::ifstream in(options.mediaSecretFile);
    std::string line;
    // A file without a single character fails in getline() and is reported as unreadable; one
    // whose first line is blank gets the "is empty" message further down.
    if (!in || !std::getline(in, line)) {
        std::fprintf(stderr, "sonvela-fakeservice: can't read the media secret from %s\n",
                     options.mediaSecretFile.c_str());
        return false;
    }
    // Strips the carriage return of a CRLF file and trailing blanks, which would otherwise become
    // part of the signing secret. Leading blanks are kept.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    if (line.empty()) {
        std::fprintf(stderr, "sonvela-fakeservice: the media secret file %s is empty\n",
                     options.mediaSecretFile.c_str());
        return false;
    }
    options.media.keys.apiSecret = line;
    return true;
}

// The owner processes as process descriptors, opened before the servers start, so a process id
// cannot be taken over by another process meanwhile; a descriptor reports its process's end even
// while the process waits to be reaped. Empty with an error when an owner is not running.
struct Owners {
    // The two lists run in parallel: fds[i] watches pids[i].
    std::vector<pid_t> pids;
    std::vector<int> fds;
};

std::optional<Owners> watchOwners(const std::vector<pid_t>& pids) {
    Owners owners;
    for (const pid_t pid : pids) {
        // Fails when no process has this id any more, so an owner that ended before the service
        // came up stops the start instead of being waited for in vain.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) {
            std::fprintf(stderr, "sonvela-fakeservice: process %d is not running\n", static_cast<int>(pid));
            return std::nullopt;
        }
        owners.pids.push_back(pid);
        owners.fds.push_back(fd);
    }
    return owners;
}

// Waits for a stop signal or the end of an owner, and says which it was.
std::string waitForTheEnd(const sigset_t& stopSignals, const Owners& owners) {
    // The caller must have blocked these signals already. Unblocked, SIGINT or SIGTERM would end
    // the process by its default action before it could be read from the descriptor.
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) {
        int signal = 0;
        // Without the descriptor just the signals are waited for; the end of an owner goes
        // unnoticed on this path.
        sigwait(&stopSignals, &signal);
        return strsignal(signal);
    }
    // The signal descriptor has index 0 and the owners follow from 1, hence pids[i - 1] when one
    // of them ends.
    std::vector<pollfd> watched{{signals, POLLIN, 0}};
    for (const int fd : owners.fds)
        watched.push_back({fd, POLLIN, 0});
    for (;;) {
        // The wait has no time limit. An interrupted poll() returns -1 and leaves nothing to read
        // in `revents`, so it is simply started again.
        if (poll(watched.data(), watched.size(), -1) < 0)
            continue;
        // Looked at before the owners, so when a signal and an owner's end arrive together the
        // signal is the reason given.
        if (watched[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                return strsignal(static_cast<int>(info.ssi_signo));
        }
        // A process descriptor becomes readable when its process ends, so any event on it counts
        // as the end.
        for (std::size_t i = 1; i < watched.size(); ++i)
            if (watched[i].revents != 0)
                return "process " + std::to_string(owners.pids[i - 1]) + " ended";
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    options.media.enabled = true;
    // Exit codes: 64 for a wrong command line or media secret, 2 for a seed that can't be loaded,
    // 3 for an owner that can't be watched, servers that don't start or a ports file that can't be
    // written.
    if (const int code = parse(argc, argv, options); code != 0)
        return code < 0 ? 0 : code;
    if (!readMediaSecret(options))
        return 64;

    auto seed = loadSeedFile(options.seed, std::chrono::system_clock::now());
    if (!seed) {
        std::fprintf(stderr, "sonvela-fakeservice: %s\n", seed.error().message.c_str());
        return 2;
    }
    // Copied now because the seed is moved into the service below, while the address is still
    // needed for the last start-up message.
    const std::string email = seed.value().account.email;
    const auto owners = watchOwners(options.owners);
    if (!owners)
        return 3;

    // SIGINT and SIGTERM end the run: they are blocked here and waited for below, so no handler
    // runs on a server thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before the service is made and started: a new thread inherits the mask of the
    // thread that creates it. A server thread begun earlier would leave the signals unblocked and
    // could receive them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    FakeService service(std::move(seed).value(), options.keys, options.media);
    auto ports = service.start(options.ports);
    if (!ports) {
        std::fprintf(stderr, "sonvela-fakeservice: %s\n", ports.error().message.c_str());
        return 3;
    }
    // Written after start() has succeeded, since free ports are not known before that. A script
    // that waits for the file can connect as soon as it appears.
    if (!options.portsFile.empty()) {
        if (auto written = writeFileAtomically(options.portsFile, service.portsJson()); !written) {
            std::fprintf(stderr, "sonvela-fakeservice: %s\n", written.error().message.c_str());
            return 3;
        }
    }
    std::fprintf(stderr, "fakeservice: API %s, sign-in %s, realtime %s; sign in as %s with the seeded code\n",
                 service.apiUrl().c_str(), service.authUrl().c_str(), service.realtimeUrl().c_str(),
                 email.c_str());

    // main() blocks inside this call for the whole run: the message is printed once
    // waitForTheEnd() has returned its reason.
    std::fprintf(stderr, "fakeservice: stopping (%s)\n", waitForTheEnd(stopSignals, *owners).c_str());
    // The servers and the media server's children end here, within a second.
    service.stop();
    // A stop by signal or by an owner's end is the normal way out, so both give 0.
    return 0;
}
