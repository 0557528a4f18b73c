/*
 * Finds the web addresses in a text, offers them as menu items and, once the member agrees, starts
 * the desktop's opener as a separate process. A chosen item runs openExternalLink, which asks
 * through linkQuestion and then launches through browserLauncher. Both are replaceable function
 * objects held for the life of the program, and g_started keeps the process ids that still have to
 * be collected.
 */
#include "ui/link_items.h"

#include "a11y/announcer.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "text/link_text.h"
#include "ui/voxlets/voxlet_actions.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/menu.h>

#include <fcntl.h>

extern char** environ;

namespace sonvela::ui {

namespace {

// The browser runs on by itself; ones that have ended are collected at the next start.
std::vector<pid_t> g_started;

bool startBrowser(const std::string& url) {
    // With WNOHANG, waitpid returns 0 while the child still runs, so that id stays. An ended child
    // or an error gives another value and drops the id; without this, ended openers would remain
    // as zombies.
    std::erase_if(g_started, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    // The address is one argument of the opener; no shell ever sees it.
    std::string program = "xdg-open";
    // posix_spawnp wants a null-terminated array of char pointers but does not write through them,
    // which is why the const_cast is acceptable.
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener gets an empty standard input and loses descriptors from 3 upwards, so it cannot
    // hold this program's files or sockets open. Standard output and error stay shared.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number, not -1. Success means the process started; its later
    // exit status is not reported.
    if (failed != 0)
        return false;
    g_started.push_back(pid);
    return true;
}

bool askToOpen(wxWindow* parent, const std::string& url) {
    return kit::askYesNo(parent,
                         {.title = "External link warning",
                          .message = kit::fromUtf8("You are about to open an external link:\n\n" + url),
                          .okLabel = "Open link",
                          .cancelLabel = "Cancel",
                          .warning = true});
}

} // namespace

BrowserLauncher& browserLauncher() {
    static BrowserLauncher launcher = startBrowser;
    return launcher;
}

LinkQuestion& linkQuestion() {
    static LinkQuestion question = askToOpen;
    return question;
}

void openExternalLink(wxWindow* parent, a11y::Announcer& announcer, const std::string& url) {
    if (!linkQuestion()(parent, url))
        return;
    // The question names the address as found in the text, while the launcher receives the escaped
    // form.
    if (!browserLauncher()(format::escapeLink(url)))
        announcer.speak("Couldn't open the link", a11y::kInterrupt);
}

void appendLinkItems(wxMenu& menu, wxWindow* parent, a11y::Announcer& announcer, const std::string& text) {
    const auto links = format::extractLinks(text);
    if (links.empty())
        return;
    // The handlers run after this function has returned, so they hold pointers to the parent and
    // announcer, which must still exist then, and their own copy of the address.
    auto* speaker = &announcer;
    if (links.size() == 1) {
        kit::appendMenuItem(menu, kit::fromUtf8("Open lin&k…"), [parent, speaker, link = links.front()] {
            openExternalLink(parent, *speaker, link);
        });
        return;
    }
    auto* submenu = new wxMenu;
    for (const auto& link : links) {
        auto* item = submenu->Append(wxID_ANY, voxletActions::menuLabel(link));
        // Bound on the outer menu, where the toolkit sends a submenu's commands too.
        menu.Bind(
            wxEVT_MENU,
            [parent, speaker, link](wxCommandEvent&) { openExternalLink(parent, *speaker, link); },
            item->GetId());
    }
    // The outer menu takes ownership of the submenu here.
    menu.AppendSubMenu(submenu, "Open lin&k");
}

} // namespace sonvela::ui
