// A window with a menu bar shown for the first time under a window manager that tells the sizes of
// its frames, as on a desktop (and as the end-to-end runs under Orca start one): wx holds the show
// back until the manager has answered, and GTK must not lay the window out at the 2 by 1 pixels wx
// leaves it meanwhile, where the menu bar logs a critical (which fails this test through the
// toolkit log guard). The test has a program of its own: GDK asks whether a window manager runs at
// most every 15 seconds, so the manager is started before the program's first window.

#include "kit/first_show.h"
#include "support/wx_test_app.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

bool windowManagerRuns() {
    FILE* pipe = popen("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r");
    if (!pipe)
        return false;
    char line[256] = {};
    const bool found =
        std::fgets(line, sizeof line, pipe) && std::string(line).find("window id") != std::string::npos;
    pclose(pipe);
    return found;
}

// The window manager this test started, stopped again when the test ends.
class WindowManager {
public:
    WindowManager() {
        if (windowManagerRuns())
            return;
        char program[] = "openbox";
        char* argv[] = {program, nullptr};
        // Its notes about menu files are no part of the test's output.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&m_pid, program, &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (failed != 0) {
            m_pid = 0;
            return;
        }
        for (int i = 0; i < 100 && !windowManagerRuns(); ++i)
            std::this_thread::sleep_for(100ms);
    }
    ~WindowManager() {
        if (m_pid == 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    pid_t m_pid = 0;
};

bool toolAvailable(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

TEST(FirstShow, AWindowWithAMenuBarShowsAtItsOwnSizeUnderAWindowManager) {
    if (!toolAvailable("openbox") || !toolAvailable("xprop"))
        GTEST_SKIP() << "needs openbox and xprop";
    WindowManager manager;
    if (!windowManagerRuns())
        GTEST_SKIP() << "no window manager came up";
    if (!gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
                                             gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        GTEST_SKIP() << "the window manager does not tell its frame sizes, so wx shows at once";

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Sonvela", wxDefaultPosition, wxSize(800, 600));
    auto* bar = new wxMenuBar;
    for (const char* title : {"&File", "&Edit", "&View", "&Voxlet", "&Conversation", "&Hangout", "&Help"}) {
        auto* menu = new wxMenu;
        menu->Append(wxID_ANY, "Item");
        bar->Append(menu, title);
    }
    frame->SetMenuBar(bar);
    kit::showFirstTime(frame);
    EXPECT_TRUE(sonvela::test::pumpUntil(
        [&] { return frame->IsShownOnScreen() && gtk_widget_get_mapped(frame->GetHandle()); }));
    sonvela::test::pumpPending();
    GtkAllocation allocation{};
    gtk_widget_get_allocation(frame->GetHandle(), &allocation);
    EXPECT_GT(allocation.width, 100);
    frame->Destroy();
    sonvela::test::pumpPending();
}
