#pragma once
// The user guide: "help.html" beside the program, opened in the desktop's web browser. Every outcome
// the member must hear is spoken; nothing is shown in a dialog.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class wxKeyEvent;

namespace sonvela::a11y {
class Announcer;
}

namespace sonvela::app {

inline constexpr const char* kHelpFile = "help.html";
inline constexpr const char* kHelpMissing = "The help is missing. Reinstalling Sonvela puts it back.";
inline constexpr const char* kHelpFailed = "Couldn't open the help";

/// What F1 says when no browser opens the help: where the file is, so it can be opened by hand.
std::string helpFailedText(const std::filesystem::path& helpFile);

/// The program with its arguments that opens the address in the desktop's browser ("xdg-open"), or
/// empty when the desktop has no such opener on PATH.
std::vector<std::string> browserCommand(const std::string& url);
/// Starts the program (found on PATH, no shell) and lets it run, with none of this program's files or
/// sockets beyond stdin, stdout and stderr; false when it could not start.
bool startProcess(const std::vector<std::string>& argv);
/// The file address of a path, as the toolkit writes it ("file:///opt/x%20y/help.html").
std::string fileUrl(const std::filesystem::path& path);

/// Where the help opener looks and how it starts the browser; empty members take the real ones.
struct HelpSeams {
    std::filesystem::path folder; ///< the program's folder
    std::function<std::vector<std::string>(const std::string& url)> command;
    std::function<bool(const std::vector<std::string>& argv)> start;
    std::function<bool(const std::string& url)> fallback; ///< the toolkit's default-browser call
};

/// Opens the help in the browser, or speaks why it cannot. UI thread.
void openHelp(a11y::Announcer& announcer);
void openHelp(a11y::Announcer& announcer, const HelpSeams& seams);

/// F1 without Alt, Ctrl, Shift or Meta: the key that opens the help in windows with their own keys.
bool isHelpKey(const wxKeyEvent& event);

} // namespace sonvela::app
