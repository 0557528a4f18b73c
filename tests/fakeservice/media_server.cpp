/*
 * Checks that the Node tools for a local media server are in place, then runs them as child
 * processes. A setup passes through resolveMediaSetup, which fills blank paths and refuses an
 * incomplete one; startMediaServer and startSeedSpeaker use the setup as given, without repeating
 * those checks. Both build their command through nodeScript. The server's port is learned by
 * polling a file in a temporary folder, and that port then goes into the room URL handed to a
 * speaker.
 */
#include "fakeservice/media_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace sonvela::fakeservice {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecretVariable = "SONVELA_MEDIA_API_SECRET";
constexpr const char* kNpmVariable = "SONVELA_NPM_DIR";

// Wraps a failure found here as a "media" error with code 0; an error from starting a child is
// passed on unchanged instead.
Error unavailable(std::string why) {
    return Error{0, "media", std::move(why), {}};
}

// The secret reaches the children through their environment, which only this user can read,
// never through a command line, which every local user can.
ChildSpec nodeScript(const MediaSetup& setup, const std::string& script, std::vector<std::string> args) {
    ChildSpec spec;
    spec.program = setup.node;
    // Node takes its first argument as the script to run, so the path must come before the
    // script's own options.
    spec.args.push_back((fs::path(setup.paths.scriptDir) / script).string());
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    std::string secret = kSecretVariable;
    secret.append("=").append(setup.keys.apiSecret);
    std::string npm = kNpmVariable;
    npm.append("=").append(setup.paths.npmDir);
    spec.env.push_back(std::move(secret));
    spec.env.push_back(std::move(npm));
    return spec;
}

// A private folder for the server's port file, gone with this object.
class PrivateFolder {
public:
    // mkdtemp replaces the XXXXXX in the buffer with a unique suffix and creates the folder for
    // this user alone. If it fails, the path stays empty, so callers must check path() before use.
    PrivateFolder() {
        std::error_code ec;
        auto base = fs::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        std::string pattern = (base / "sonvela-media-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // needs it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Returns 0 for "no port yet": a missing file, text that is not a number, or a value outside 1 to
// 65535. For example, 70000 gives 0.
int readPort(const fs::path& file) {
    std::ifstream in(file);
    long port = 0;
    if (!(in >> port) || port <= 0 || port > 65535)
        return 0;
    return static_cast<int>(port);
}

} // namespace

// Values the caller set win over the defaults. The blanks are filled first, so the checks below
// run on the paths that will be used, and the first check that fails decides the message. Keys
// have no default and must come from the caller.
Result<MediaSetup> resolveMediaSetup(MediaSetup setup) {
    const auto source = sourceMediaPaths();
    if (setup.paths.scriptDir.empty())
        setup.paths.scriptDir = source.scriptDir;
    if (setup.paths.npmDir.empty())
        setup.paths.npmDir = source.npmDir;
    if (setup.node.empty())
        setup.node = findOnPath("node");
    if (setup.node.empty())
        return unavailable("node was not found on the PATH");
    if (access(setup.node.c_str(), X_OK) != 0)
        return unavailable("node was not found at " + setup.node);
    // With an error code passed in, a path that cannot be examined counts as missing instead of
    // throwing.
    std::error_code ec;
    for (const char* script : {"server.mjs", "seed_speaker.mjs"})
        if (!fs::is_regular_file(fs::path(setup.paths.scriptDir) / script, ec))
            return unavailable("the media server's " + std::string(script) + " is not in " +
                               setup.paths.scriptDir);
    if (!fs::is_directory(fs::path(setup.paths.npmDir) / "node_modules" / "@livekit" / "rtc-node", ec) ||
        !fs::is_directory(fs::path(setup.paths.npmDir) / "node_modules" / "werift", ec))
        return unavailable("the npm packages are not installed in " + setup.paths.npmDir +
                           " (run scripts/setup)");
    if (setup.keys.apiKey.empty() || setup.keys.apiSecret.empty())
        return unavailable("the media server needs an API key and secret");
    return setup;
}

// Returns only once the port is known, the child has ended or the wait has run out, so a
// successful result holds a port that can be connected to. A wait of zero or less skips the
// polling and gives the timeout error.
Result<RunningMediaServer> startMediaServer(const MediaSetup& setup, const std::string& webhookUrl,
                                            std::chrono::milliseconds wait,
                                            const std::string& holdOutFirstTrackOf,
                                            const std::string& deafenFirstJoinOf) {
    // Lives until this function returns, on every path. The port file is needed only during
    // startup, so it goes away with the folder.
    PrivateFolder folder;
    if (folder.path().empty())
        return unavailable("no private folder for the media server's port file");
    const auto portFile = folder.path() / "port";
    // Port 0 asks the system for a free port, which lets several servers run side by side; the
    // number chosen comes back through the port file.
    std::vector<std::string> args{"--api-key", setup.keys.apiKey, "--port",
                                  "0",         "--port-file",     portFile.string()};
    if (!webhookUrl.empty())
        args.insert(args.end(), {"--webhook", webhookUrl});
    if (!holdOutFirstTrackOf.empty())
        args.insert(args.end(), {"--hold-out-first-track", holdOutFirstTrackOf});
    if (!deafenFirstJoinOf.empty())
        args.insert(args.end(), {"--deafen-first-join", deafenFirstJoinOf});
    auto child = ChildProcess::start(nodeScript(setup, "server.mjs", std::move(args)));
    if (!child)
        return child.error();
    RunningMediaServer server{std::move(child).value(), 0};
    // The server writes the file whole (through a rename) once it listens.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        // The port is tried before the process state, so a port already written is taken without
        // asking whether the child still runs.
        if (const int port = readPort(portFile); port > 0) {
            server.port = port;
            return server;
        }
        // Stops early when the child has died, rather than using up the whole wait.
        if (!server.process.running())
            return unavailable("the media server ended as it started (its lines above say why)");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return unavailable("the media server did not listen within " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s");
}

// Does not wait for the speaker to join; success means only that the process was started. The port
// should be the one startMediaServer returned. An empty text leaves the option out altogether.
Result<ChildProcess> startSeedSpeaker(const MediaSetup& setup, int port, const std::string& room,
                                      const std::string& identity, const std::string& name,
                                      const std::string& text) {
    std::vector<std::string> args{"--url",      mediaRoomUrl(port, room),
                                  "--room",     room,
                                  "--api-key",  setup.keys.apiKey,
                                  "--identity", identity,
                                  "--name",     name};
    if (!text.empty()) {
        args.push_back("--text");
        args.push_back(text);
    }
    return ChildProcess::start(nodeScript(setup, "seed_speaker.mjs", args));
}

// Keeps letters, digits and - _ . ~ and turns each other byte into % and two hex digits. The room
// "a/b" becomes "a%2Fb", since / is 0x2F, and so stays one path segment.
std::string encodePathSegment(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    // Bytes above 127 must be read as unsigned: a negative char would make c >> 4 index before the
    // start of kHex.
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

std::string mediaRoomUrl(int port, const std::string& room) {
    return "ws://127.0.0.1:" + std::to_string(port) + "/rooms/" + encodePathSegment(room);
}

} // namespace sonvela::fakeservice
