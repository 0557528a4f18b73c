/*
 * Reads the tool's command line and hands the work to one of three runs: the normal apply or
 * repair, the elevated apply, or the waiter that accompanies an elevated apply. The arguments are
 * parsed in full before a mode is acted on, so the order of the options doesn't matter. The normal
 * run takes its workspace and id from the arguments, while the other two take theirs from a
 * request file. Each run gets the same file system wrapper and host, writes to a log of its own,
 * and ends as an Outcome that is turned into the process exit code.
 */
#include "apply/apply_tool.h"

#include "apply/apply_host.h"
#include "apply/elevated_copy.h"
#include "apply/elevated_run.h"
#include "apply/file_log.h"
#include "apply/normal_run.h"
#include "apply/outcome.h"
#include "apply/stop_hook.h"
#include "apply/waiter.h"
#include "swapkeeper/elevation.h"
#include "swapkeeper/file.h"
#include "swapkeeper/install_description.h"
#include "swapkeeper/process.h"
#include "swapkeeper/text.h"
#include "swapkeeper/version.h"
#include "swapkeeper/workspace.h"

#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace swapkeeper {
namespace {

constexpr const char* kToolVersion = "0.1.0";
// The tool's file name in an install, which every package brings along.
constexpr const char* kToolName = "swapkeeper-apply";
constexpr std::uint64_t kRequestLimit = 1048576;

// Normal unless an option says otherwise; when both --elevated and --wait-elevated are given, the
// later one wins.
enum class Mode { normal, elevated, waiter };

// Returns the exit code so that a caller can report and leave in one statement. A null message
// prints the usage text alone.
int usageError(const char* message) {
    if (message != nullptr)
        std::fprintf(stderr, "swapkeeper-apply: %s\n\n", message);
    std::fputs(usageText(), stderr);
    return kUsageExitCode;
}

int usageError(const std::string& message) {
    return usageError(message.c_str());
}

// An administrator run reads the request from the user's side: only a regular file is opened, so
// a link can't make it read another file and a FIFO can't hold it up.
Result<ElevationRequest> readRequestFile(FileSystem& fs, const std::string& path, bool elevated) {
    // Declared outside the try so that the handler covers the conversion only; errors of the read
    // come back as a Result instead.
    std::filesystem::path file;
    try {
        file = fromUtf8(path);
    } catch (const std::system_error&) {
        return fail(ErrorKind::invalidArgument, "the request path is not valid UTF-8");
    }
    // The elevated read bypasses `fs` and so the stop hook around it; both ways get the same size
    // limit.
    auto text = elevated ? readUserFile(file, kRequestLimit) : fs.read(file, kRequestLimit);
    if (!text)
        return std::move(text).error();
    return readRequest(*text);
}

// A start time without a pid gives nothing, and a pid without a start time gets 0 as its start
// time.
std::optional<ProcessRef> toRef(const std::optional<std::uint64_t>& pid,
                                const std::optional<std::uint64_t>& started) {
    if (!pid)
        return std::nullopt;
    return ProcessRef{static_cast<std::uint32_t>(*pid & 0xFFFFFFFFu), started.value_or(0)};
}

// The pid keeps two runs apart that share a stamp and a tag: tag "repair", pid 4242 and ending
// "-apply.log" give "<stamp>-repair-4242-apply.log".
std::filesystem::path logPath(const std::filesystem::path& logs, const std::string& tag, const char* ending) {
    return logs / fromUtf8(utcStamp() + "-" + tag + "-" + std::to_string(currentProcess().pid) + ending);
}

// The administrator run over this system: the install is the folder the tool lies in, and the
// folder checks read the real owners and permissions.
int runElevatedMode(const ElevationRequest& request, const std::optional<ProcessRef>& app, FileSystem& fs,
                    ApplyHost& host) {
    ElevatedSettings settings;
    settings.installFolder = installFolderOf(modulePath());
    settings.checkFolder = [](const std::filesystem::path& folder) { return checkAdminOnlyFolder(folder); };
    settings.restrictFolder = restrictToAdministrators;
    settings.helper = kToolName;
    // Speaks to stderr only, because the log lies inside the install folder and isn't opened until
    // that folder has passed its checks.
    const auto refuse = [](const std::string& message) {
        std::fprintf(stderr, "swapkeeper-apply: refusing to run elevated: %s\n", message.c_str());
        return exitCodeOf(Outcome::refused);
    };
    if (settings.installFolder.empty())
        return refuse("the tool can't tell which folder it was started from");
    // Has to come before the log below: otherwise this run would write with administrator rights
    // into a folder not yet known to be administrator-only.
    if (auto checked = settings.checkFolder(settings.installFolder); !checked)
        return refuse(checked.error().message);
    // The administrator here is root: a run without its rights could not change the folder it
    // just found to be administrator-only.
    if (::geteuid() != 0)
        return refuse("this run doesn't have administrator rights");
    const auto layout = workspaceFolder(settings.installFolder, Layout::folder);
    FileLog log(logPath(logsFolder(layout), request.id, "-elevated.log"));
    const auto outcome = runElevated(request, app, fs, host, log.fn(), settings);
    log.write(std::string("finished: ") + outcomeName(outcome));
    return exitCodeOf(outcome);
}

} // namespace

// Walks up from the executable to the nearest .swapkeeper folder, in any ASCII letter case, and
// returns that folder's parent: /opt/App/.swapkeeper/x/swapkeeper-apply gives /opt/App. With no
// such folder above it, the executable's own folder is the install. An empty path gives an empty
// result, which the elevated run refuses.
std::filesystem::path installFolderOf(const std::filesystem::path& executable) {
    const auto own = executable.parent_path();
    for (auto folder = own; folder.has_relative_path(); folder = folder.parent_path()) {
        if (asciiLower(folder.filename().string()) == ".swapkeeper")
            return folder.parent_path();
        // A second stop beside the loop condition: a folder that is its own parent would keep the
        // walk going forever.
        if (folder.parent_path() == folder)
            break;
    }
    return own;
}

const char* usageText() {
    return "swapkeeper-apply: installs a staged swapkeeper update.\n"
           "\n"
           "  swapkeeper-apply --work <workspace> --id <attempt> [--pid <pid> --pid-started <time>]\n"
           "  swapkeeper-apply --work <workspace> --repair [--pid <pid> --pid-started <time>]\n"
           "\n"
           "The app starts this; run --repair by hand only if the app can't start after an interrupted "
           "update.\n"
           "<workspace> is the .swapkeeper folder inside the app's folder (or .<App>.app.swapkeeper beside a "
           "macOS "
           "app).\n"
           "\n"
           "For installs only an administrator can change, the app also uses (never by hand):\n"
           "  swapkeeper-apply --elevated --request <file> [--pid ...]       elevated, from the install "
           "folder\n"
           "  swapkeeper-apply --wait-elevated --request <file> [--pid ...]  unelevated: relaunches the app "
           "afterwards\n";
}

// Accepts decimal digits only, so a sign, a space or a "0x" prefix gives nothing, as does a value
// beyond 64 bits.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits; leading zeros count towards
    // the length too.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap unnoticed. With value
        // 1844674407370955161, a next digit of 5 passes and gives exactly UINT64_MAX, while 6
        // lowers the bound to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

int runApplyTool(const std::vector<std::string>& arguments, const ApplyTestHooks& hooks) {
    Mode mode = Mode::normal;
    bool repair = false;
    std::string work, id, request;
    std::optional<std::uint64_t> pid, pidStarted, elevatedPid, elevatedStarted;

    // Index 0 is already an option, so the caller leaves out the program name. A repeated option
    // overwrites its earlier value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // Answers at once, so arguments after it are not checked; a bad one before it has already
        // ended the run.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usageText(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("swapkeeper-apply %s\n", kToolVersion);
            return 0;
        }
        if (arg == "--repair") {
            repair = true;
        } else if (arg == "--elevated") {
            mode = Mode::elevated;
        } else if (arg == "--wait-elevated") {
            mode = Mode::waiter;
        } else if (arg == "--request" || arg == "--work" || arg == "--id") {
            // The next argument is taken as the value whatever it looks like, even when it starts
            // with dashes.
            if (!hasValue)
                return usageError(arg == "--request" ? "--request needs a file"
                                  : arg == "--work"  ? "--work needs a folder"
                                                     : "--id needs a value");
            (arg == "--request" ? request : arg == "--work" ? work : id) = arguments[++i];
        } else if (arg == "--pid" || arg == "--pid-started" || arg == "--elevated-pid" ||
                   arg == "--elevated-started") {
            // A missing value and a malformed one both end up empty here and share one message.
            auto number = hasValue ? parseNumber(arguments[i + 1]) : std::nullopt;
            if (!number)
                return usageError(arg + " needs a number");
            ++i;
            (arg == "--pid"            ? pid
             : arg == "--pid-started"  ? pidStarted
             : arg == "--elevated-pid" ? elevatedPid
                                       : elevatedStarted) = number;
        } else {
            return usageError("unknown argument " + arg);
        }
    }

    LocalFileSystem localFs;
    SystemHost host;
    StopHookFileSystem fs(localFs, hooks.stopAt);

    if (mode != Mode::normal) {
        if (request.empty())
            return usageError("--request is required with --elevated and --wait-elevated");
        auto parsed = readRequestFile(fs, request, mode == Mode::elevated);
        if (!parsed) {
            std::fprintf(stderr, "swapkeeper-apply: %s\n", parsed.error().message.c_str());
            // A request that can't be read or parsed counts as a refusal, not as a usage error, so
            // the usage text isn't printed.
            return exitCodeOf(Outcome::refused);
        }
        if (mode == Mode::waiter) {
            const auto& req = parsed.value();
            // The waiter logs in the user workspace named by the request, whereas the elevated run
            // logs under the install folder it worked out itself.
            FileLog log(logPath(req.userWorkspace / "logs", req.id, "-waiter.log"));
            const auto outcome = runWaiter(req, toRef(pid, pidStarted), toRef(elevatedPid, elevatedStarted),
                                           fs, host, log.fn(), std::chrono::milliseconds(100));
            log.write(std::string("finished: ") + outcomeName(outcome));
            return exitCodeOf(outcome);
        }
        return runElevatedMode(parsed.value(), toRef(pid, pidStarted), fs, host);
    }

    if (work.empty())
        return usageError("--work is required");
    // A repair needs no id; its log is tagged "repair" even when one is given.
    if (!repair && id.empty())
        return usageError("--id is required unless repairing");
    std::filesystem::path workspace;
    try {
        workspace = fromUtf8(work);
    } catch (const std::system_error&) {
        return usageError("--work must be a .swapkeeper workspace folder");
    }
    // Also tells where the logs folder lies, so it must succeed before the log can be opened.
    const auto layout = parseWorkspace(workspace);
    if (!layout)
        return usageError("--work must be a .swapkeeper workspace folder");

    RunOptions options;
    options.workspace = workspace;
    options.id = id;
    options.repair = repair;
    // Without the hook, the default of RunOptions stays in force.
    if (hooks.lockWaitMs)
        options.lockTimeoutMs = *hooks.lockWaitMs;
    if (pid)
        options.app = ProcessRef{static_cast<std::uint32_t>(*pid & 0xFFFFFFFFu), pidStarted.value_or(0)};

    // Opened after the last argument check, so a usage error leaves no log behind.
    FileLog log(logPath(logsFolder(*layout), repair ? "repair" : id, "-apply.log"));
    const auto outcome = runNormal(options, fs, host, log.fn());
    log.write(std::string("finished: ") + outcomeName(outcome));
    return exitCodeOf(outcome);
}

} // namespace swapkeeper
