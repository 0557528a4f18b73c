/*
 * Grabs key combinations on the root window through a private X connection and reports presses
 * from a reader thread. Callers of grab and release share that connection with the reader, so
 * m_lock covers their Xlib calls, and a pipe wakes the reader from poll. X refuses a grab
 * asynchronously, so success is judged by syncing and comparing an error counter that a
 * process-wide handler raises. Callbacks run after the lock is dropped.
 */
#include "platform/key_grabber.h"

#include "core/named_thread.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace sonvela::platform {

namespace {

// Only these bits of an event's state are compared. Ctrl with Num Lock on arrives as ControlMask |
// Mod2Mask and is cut to ControlMask, which equals the stored combination.
constexpr unsigned kMatchedMods = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
// Caps Lock and Num Lock must not stop a combination, so each grab covers their four states.
constexpr std::array<unsigned, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Translates each bit on its own: kGrabAlt | kGrabCtrl, or 3, becomes Mod1Mask | ControlMask.
// Other bits are ignored.
unsigned xModifiers(int modifiers) {
    unsigned mods = 0;
    if (modifiers & kGrabAlt)
        mods |= Mod1Mask;
    if (modifiers & kGrabCtrl)
        mods |= ControlMask;
    if (modifiers & kGrabShift)
        mods |= ShiftMask;
    if (modifiers & kGrabSuper)
        mods |= Mod4Mask;
    return mods;
}

// Xlib reports a refused grab through the process-wide error handler. Ours notes errors on the
// grabbers' own connections and hands every other error (the toolkit's) to the handler before it.
std::atomic<int> g_grabErrors{0};
std::mutex g_displaysLock;
std::vector<Display*> g_ownDisplays;
XErrorHandler g_previousHandler = nullptr;

// The list lock is released before the previous handler is called, so outside code never runs
// under it.
int onXError(Display* display, XErrorEvent* error) {
    bool own = false;
    {
        std::lock_guard guard(g_displaysLock);
        for (auto* d : g_ownDisplays)
            own = own || d == display;
    }
    if (own) {
        g_grabErrors.fetch_add(1);
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

// Installed once for the process. A second XSetErrorHandler would return onXError itself as the
// previous handler, and a foreign error would then recurse without end.
void watchErrorsOf(Display* display) {
    static std::once_flag installed;
    std::call_once(installed, [] { g_previousHandler = XSetErrorHandler(onXError); });
    std::lock_guard guard(g_displaysLock);
    g_ownDisplays.push_back(display);
}

void unwatchErrorsOf(Display* display) {
    std::lock_guard guard(g_displaysLock);
    std::erase(g_ownDisplays, display);
}

class X11KeyGrabber final : public KeyGrabber {
public:
    // Takes over the display and both pipe ends, which the destructor closes. Errors are watched
    // before the reader starts, so no grab can be refused unnoticed.
    X11KeyGrabber(Display* display, Pressed pressed, std::array<int, 2> wake)
        : m_display(display), m_root(DefaultRootWindow(display)), m_pressed(std::move(pressed)),
          m_wake(wake) {
        watchErrorsOf(m_display);
        m_reader = sonvela::NamedThread("hotkeys", [this] { readLoop(); });
    }

    ~X11KeyGrabber() override {
        // Set before the wake byte, so the reader finds it when poll returns. The join then leaves
        // this thread alone with the connection.
        m_stop.store(true);
        wakeReader();
        m_reader.join();
        {
            std::lock_guard guard(m_lock);
            for (const auto& [id, combo] : m_grabs)
                ungrabLocked(combo);
            XSync(m_display, False);
        }
        // Comes after the last sync, so late errors still count as ours, and before the close, so
        // the list never holds a freed display.
        unwatchErrorsOf(m_display);
        XCloseDisplay(m_display);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    // The id's old combination goes first. Grabbing the same one again therefore succeeds, but a
    // refused grab leaves the id with nothing: if id 1 held Ctrl+A and Ctrl+B is refused, it holds
    // neither.
    bool grab(int id, int modifiers, std::uint32_t keysym) override {
        bool granted = false;
        {
            std::lock_guard guard(m_lock);
            releaseLocked(id);
            const KeyCode code = keysym ? XKeysymToKeycode(m_display, keysym) : 0;
            if (code != 0) {
                const Combo combo{code, xModifiers(modifiers)};
                // X doesn't refuse a second grab of the same key by the same client, so duplicates
                // between ids have to be caught here; otherwise releasing one id would end the
                // other's grab too.
                if (!heldLocked(combo)) {
                    granted = grabLocked(combo);
                    if (granted)
                        m_grabs[id] = combo;
                }
            }
        }
        // Replies read while syncing may have queued events that the reader has not seen.
        wakeReader();
        return granted;
    }

    void release(int id) override {
        {
            std::lock_guard guard(m_lock);
            releaseLocked(id);
        }
        wakeReader();
    }

private:
    struct Combo {
        KeyCode code = 0;
        unsigned mods = 0;
        bool operator==(const Combo&) const = default;
    };

    bool heldLocked(const Combo& combo) const {
        for (const auto& [id, held] : m_grabs)
            if (held == combo)
                return true;
        return false;
    }

    // The first sync brings in errors of earlier requests before the counter is read; the second
    // waits for the server's answer to these four. One refused variant raises the counter and
    // fails the whole combination.
    bool grabLocked(const Combo& combo) {
        XSync(m_display, False);
        const int before = g_grabErrors.load();
        for (unsigned lock : kLockVariants)
            XGrabKey(m_display, combo.code, combo.mods | lock, m_root, False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        if (g_grabErrors.load() == before)
            return true;
        // Another client holds at least one variant; keep none of them.
        ungrabLocked(combo);
        XSync(m_display, False);
        return false;
    }

    void ungrabLocked(const Combo& combo) {
        for (unsigned lock : kLockVariants)
            XUngrabKey(m_display, combo.code, combo.mods | lock, m_root);
    }

    void releaseLocked(int id) {
        const auto it = m_grabs.find(id);
        if (it == m_grabs.end())
            return;
        ungrabLocked(it->second);
        XSync(m_display, False);
        m_grabs.erase(it);
    }

    // The pipe doesn't block. If it is full the write fails, but the bytes already in it wake the
    // reader just the same.
    void wakeReader() {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    }

    void readLoop() {
        std::array<pollfd, 2> fds{};
        fds[0] = {ConnectionNumber(m_display), POLLIN, 0};
        fds[1] = {m_wake[0], POLLIN, 0};
        while (!m_stop.load()) {
            std::vector<int> pressed;
            {
                std::lock_guard guard(m_lock);
                // Empties Xlib's own queue before polling: an event already read into it no longer
                // makes the socket readable, so poll alone would miss it.
                while (XPending(m_display) > 0) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type != KeyPress)
                        continue;
                    const Combo combo{static_cast<KeyCode>(event.xkey.keycode),
                                      event.xkey.state & kMatchedMods};
                    for (const auto& [id, held] : m_grabs)
                        if (held == combo)
                            pressed.push_back(id);
                }
            }
            // Outside the lock: the callback may grab or release.
            for (int id : pressed)
                m_pressed(id);
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[1].revents & POLLIN) {
                std::array<char, 64> drain{};
                // Reads until the non-blocking pipe is empty and read returns -1, so many wake-ups
                // cost one round.
                while (::read(m_wake[0], drain.data(), drain.size()) > 0) {
                }
            }
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                spdlog::warn("hotkeys: the X display went away");
                return;
            }
        }
    }

    Display* m_display;
    Window m_root;
    Pressed m_pressed;
    std::array<int, 2> m_wake;
    std::mutex m_lock; // Xlib without XInitThreads: every call on m_display happens under it
    std::map<int, Combo> m_grabs;
    std::atomic<bool> m_stop{false};
    sonvela::NamedThread m_reader;
};

} // namespace

// On success the grabber owns the display and the pipe; if the pipe can't be made, the display is
// closed here.
std::unique_ptr<KeyGrabber> openX11KeyGrabber(KeyGrabber::Pressed pressed, const char* displayName) {
    if (!displayName) {
        const char* env = std::getenv("DISPLAY");
        if (!env || !*env)
            return nullptr;
    }
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    std::array<int, 2> wake{-1, -1};
    // O_NONBLOCK is required: the reader drains until a read fails, and would hang on a blocking
    // pipe while holding up the key events.
    if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11KeyGrabber>(display, std::move(pressed), wake);
}

bool x11DisplayAvailable() {
    // The probe connection is closed at once and only the answer is kept, so a display that
    // appears later in the process goes unnoticed.
    static const bool available = [] {
        const char* env = std::getenv("DISPLAY");
        if (!env || !*env)
            return false;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        XCloseDisplay(display);
        return true;
    }();
    return available;
}

} // namespace sonvela::platform
