#include "app/help.h"

#include "a11y/announcer.h"
#include "context/prefs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

extern char** environ;

namespace sonvela::app {

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        if (!dir.empty()) {
            const auto candidate = std::filesystem::path(std::string(dir)) / program;
            if (::access(candidate.c_str(), X_OK) == 0)
                return true;
        }
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

// Started programs are not waited for; the ones that have ended are collected at the next start so
// they do not linger as zombies.
std::mutex g_childrenLock;
std::vector<pid_t> g_children;

void reapEnded() {
    std::erase_if(g_children, [](pid_t pid) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        return done == pid || done < 0;
    });
}

bool launchDefaultBrowser(const std::string& url) {
    wxLogNull quiet; // the toolkit would show its own message box otherwise
    return wxLaunchDefaultBrowser(wxString::FromUTF8(url), 0);
}

} // namespace

std::vector<std::string> browserCommand(const std::string& url) {
    if (!onPath("xdg-open"))
        return {};
    return {"xdg-open", url};
}

bool startProcess(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty())
        return false;
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The browser may outlive the program: it must not hold on to the program's files and sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, args.front(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    std::lock_guard guard(g_childrenLock);
    reapEnded();
    if (failed != 0)
        return false;
    // posix_spawnp reports a program it could not run as a child that exits with 127 at once.
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    g_children.push_back(pid);
    return true;
}

std::string fileUrl(const std::filesystem::path& path) {
    return wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(path.string()))).utf8_string();
}

void openHelp(a11y::Announcer& announcer) {
    openHelp(announcer, HelpSeams{});
}

std::string helpFailedText(const std::filesystem::path& helpFile) {
    // Appended in steps: GCC 12 warns falsely of the chained temporaries in some batches.
    std::string text = kHelpFailed;
    text += " in a web browser. The help file is ";
    text += helpFile.string();
    text += ".";
    return text;
}

void openHelp(a11y::Announcer& announcer, const HelpSeams& seams) {
    const auto folder = seams.folder.empty() ? exeDir() : seams.folder;
    const auto path = folder / kHelpFile;
    std::error_code ec;
    // Anything under the name counts as present, a folder too.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)) || ec) {
        announcer.speak(kHelpMissing, a11y::kInterrupt);
        return;
    }
    const std::string url = fileUrl(path);
    const auto command = seams.command ? seams.command(url) : browserCommand(url);
    const bool started = !command.empty() && (seams.start ? seams.start(command) : startProcess(command));
    if (started)
        return;
    const bool opened = seams.fallback ? seams.fallback(url) : launchDefaultBrowser(url);
    if (!opened)
        announcer.speak(helpFailedText(path), a11y::kInterrupt);
}

bool isHelpKey(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_F1 && !event.AltDown() && !event.ControlDown() && !event.ShiftDown() &&
           !event.MetaDown();
}

} // namespace sonvela::app
