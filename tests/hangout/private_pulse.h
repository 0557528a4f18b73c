#pragma once
// How a PulseAudio daemon of a test's or a benchmark's own starts: everything it keeps lives in its
// folder, clients reach it on FOLDER/native, and it never meets a user's daemon (no session bus, no
// configuration or state of the user's).

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sonvela::test::private_pulse {

inline std::string socketPath(const std::filesystem::path& folder) {
    return (folder / "native").string();
}

/// The daemon's command line: these null sinks at 48 kHz, stereo, and its log to `logTarget` (as
/// --log-target takes it) from `logLevel` up.
inline std::vector<std::string> daemonArgs(const std::filesystem::path& folder,
                                           const std::vector<std::string>& sinks,
                                           const std::string& logTarget, const std::string& logLevel) {
    std::vector<std::string> args{
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        // No asking the system for a realtime thread or a higher
        // priority: on a busy machine that wait held the start for
        // tens of seconds.
        "--realtime=no", "--high-priority=no", "--log-target=" + logTarget, "--log-level=" + logLevel, "-L",
        "module-native-protocol-unix socket=" + socketPath(folder) + " auth-anonymous=1"};
    for (const auto& sink : sinks) {
        args.push_back("-L");
        args.push_back("module-null-sink sink_name=" + sink + " rate=48000 channels=2");
    }
    return args;
}

/// What the daemon's environment must hold to keep to its folder.
inline std::vector<std::string> daemonEnvironment(const std::filesystem::path& folder) {
    const auto root = folder.string();
    return {"XDG_RUNTIME_DIR=" + root,
            "HOME=" + root,
            "PULSE_RUNTIME_PATH=" + root + "/run",
            "PULSE_STATE_PATH=" + root + "/state",
            "XDG_CONFIG_HOME=" + root + "/config",
            "DBUS_SESSION_BUS_ADDRESS=disabled:"};
}

/// Whether the daemon takes connections on its socket.
inline bool answers(const std::filesystem::path& folder) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath(folder).copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace sonvela::test::private_pulse
