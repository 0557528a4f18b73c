#include "report/crash_handler.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

namespace sonvela::report {
namespace {

constexpr std::size_t kSignals = std::size(kCrashSignals);

char g_path[4096] = {};
// Only the current set is kept. A crash counts itself in before it reads the set, so a set that
// was replaced is freed only once no crash can still be reading it.
std::atomic<const std::string*> g_texts{nullptr};
std::atomic<int> g_readers{0};
std::mutex g_keepMutex;
std::unique_ptr<std::string[]> g_current;
struct sigaction g_previous[kSignals];
bool g_installed = false;
std::unique_ptr<char[]> g_altStack;

int slotOf(int signal) {
    for (std::size_t i = 0; i < kSignals; ++i)
        if (kCrashSignals[i] == signal)
            return static_cast<int>(i);
    return -1;
}

void onCrash(int signal, siginfo_t*, void*) {
    const int slot = slotOf(signal);
    g_readers.fetch_add(1);
    const std::string* texts = g_texts.load();
    if (slot >= 0 && texts && g_path[0]) {
        const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string& text = texts[slot];
            std::size_t written = 0;
            while (written < text.size()) {
                const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
                if (n <= 0)
                    break;
                written += static_cast<std::size_t>(n);
            }
            ::fsync(fd);
            ::close(fd);
        }
    }
    g_readers.fetch_sub(1);
    // Let the signal do what it would have done: the process ends with it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "signal";
    }
}

const char* signalDescription(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "Segmentation fault";
    case SIGABRT:
        return "Aborted";
    case SIGBUS:
        return "Bus error";
    case SIGFPE:
        return "Floating-point exception";
    case SIGILL:
        return "Illegal instruction";
    default:
        return "Fatal signal";
    }
}

void installCrashHandler(const std::filesystem::path& file) {
    const auto text = file.string();
    if (text.size() >= sizeof g_path)
        return;
    std::memcpy(g_path, text.c_str(), text.size() + 1);
    if (g_installed)
        return;
    // Its own stack, so a stack overflow can still be written down.
    constexpr std::size_t stackSize = 64 * 1024;
    g_altStack = std::make_unique<char[]>(stackSize);
    stack_t ss{};
    ss.ss_sp = g_altStack.get();
    ss.ss_size = stackSize;
    ::sigaltstack(&ss, nullptr);
    for (std::size_t i = 0; i < kSignals; ++i) {
        struct sigaction action {};
        action.sa_sigaction = onCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(kCrashSignals[i], &action, &g_previous[i]);
    }
    g_installed = true;
}

namespace {
// Waits while a crash on another thread reads the set being replaced; that thread ends the
// process as soon as it has written its file.
void releaseAfterReaders(std::unique_ptr<std::string[]> old) {
    while (old && g_readers.load() != 0)
        std::this_thread::yield();
}
} // namespace

void setCrashEnvelopes(const std::string (&texts)[5]) {
    auto copy = std::make_unique<std::string[]>(kSignals);
    for (std::size_t i = 0; i < kSignals; ++i)
        copy[i] = texts[i];
    std::lock_guard lock(g_keepMutex);
    g_texts.store(copy.get());
    releaseAfterReaders(std::exchange(g_current, std::move(copy)));
}

void uninstallCrashHandler() {
    if (!g_installed)
        return;
    for (std::size_t i = 0; i < kSignals; ++i)
        ::sigaction(kCrashSignals[i], &g_previous[i], nullptr);
    g_installed = false;
    std::lock_guard lock(g_keepMutex);
    g_texts.store(nullptr);
    g_path[0] = '\0';
    releaseAfterReaders(std::move(g_current));
}

} // namespace sonvela::report
