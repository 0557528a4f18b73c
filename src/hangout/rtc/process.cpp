#include "hangout/rtc/process.h"

#include "hangout/rtc/null_backend.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace sonvela::rtc {
namespace {

struct ProcessState {
    std::mutex mutex;
    LogCallback log;
    std::shared_ptr<Backend> backend;
    std::vector<std::weak_ptr<ProcessPart>> parts;
};

ProcessState& process() {
    static ProcessState state;
    return state;
}

std::atomic<bool> g_started{false};
std::atomic<int> g_level{static_cast<int>(LogLevel::Warn)};

// The live parts, with the expired ones let go; taken under the lock, used outside it.
std::vector<std::shared_ptr<ProcessPart>> liveParts() {
    std::lock_guard lock(process().mutex);
    auto& parts = process().parts;
    std::erase_if(parts, [](const auto& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<ProcessPart>> out;
    for (const auto& weak : parts)
        if (auto part = weak.lock())
            out.push_back(std::move(part));
    return out;
}

} // namespace

void addProcessPart(const std::shared_ptr<ProcessPart>& part) {
    if (!part)
        return;
    {
        std::lock_guard lock(process().mutex);
        process().parts.push_back(part);
    }
    if (g_started.load())
        part->start();
}

bool initialize(const LogLevel& level) {
    g_level.store(static_cast<int>(level));
    g_started.store(true);
    for (const auto& part : liveParts())
        part->start();
    return true;
}

void setLogCallback(LogCallback callback) {
    std::lock_guard lock(process().mutex);
    process().log = std::move(callback);
}

void shutdown() {
    g_started.store(false);
    for (const auto& part : liveParts())
        part->stop();
    std::lock_guard lock(process().mutex);
    process().log = nullptr;
}

bool initialized() {
    return g_started.load();
}

bool logs(LogLevel level) {
    return static_cast<int>(level) >= g_level.load();
}

void emitLog(LogLevel level, const std::string& target, const std::string& message) {
    if (!logs(level))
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
