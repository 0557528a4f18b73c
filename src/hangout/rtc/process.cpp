#include "hangout/rtc/process.h"

#include "hangout/rtc/null_backend.h"

#include <atomic>
#include <mutex>

namespace sonvela::rtc {
namespace {

struct ProcessState {
    std::mutex mutex;
    LogCallback log;
    std::shared_ptr<Backend> backend;
};

ProcessState& process() {
    static ProcessState state;
    return state;
}

std::atomic<bool> g_started{false};
std::atomic<int> g_level{static_cast<int>(LogLevel::Warn)};

} // namespace

bool initialize(const LogLevel& level) {
    g_level.store(static_cast<int>(level));
    g_started.store(true);
    return true;
}

void setLogCallback(LogCallback callback) {
    std::lock_guard lock(process().mutex);
    process().log = std::move(callback);
}

void shutdown() {
    g_started.store(false);
    std::lock_guard lock(process().mutex);
    process().log = nullptr;
}

bool initialized() {
    return g_started.load();
}

void emitLog(LogLevel level, const std::string& target, const std::string& message) {
    if (static_cast<int>(level) < g_level.load())
        return;
    LogCallback log;
    {
        std::lock_guard lock(process().mutex);
        log = process().log;
    }
    if (log)
        log(level, target, message);
}

std::shared_ptr<Backend> defaultBackend() {
    std::lock_guard lock(process().mutex);
    if (!process().backend)
        process().backend = std::make_shared<NullBackend>();
    return process().backend;
}

void setDefaultBackend(std::shared_ptr<Backend> backend) {
    std::lock_guard lock(process().mutex);
    process().backend = std::move(backend);
}

} // namespace sonvela::rtc
