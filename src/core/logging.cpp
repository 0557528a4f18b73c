#include "core/logging.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <vector>

namespace sonvela {
namespace {

std::mutex g_stateMutex;
std::filesystem::path g_folder;
std::string g_name;

/// The Linux stand-in for the debugger-output channel: standard error, only while traced.
class DebuggerSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (!debuggerAttached())
            return;
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::fwrite(formatted.data(), 1, formatted.size(), stderr);
    }
    void flush_() override { std::fflush(stderr); }
};

/// Reads at most `count` bytes from `offset`; fewer when the file is shorter, empty when it does not
/// open. What the file grew by after its size was taken is left out.
std::string readFrom(const std::filesystem::path& file, std::uintmax_t offset, std::uintmax_t count) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(static_cast<std::streamoff>(offset));
    std::string data(static_cast<std::size_t>(count), '\0');
    in.read(data.data(), static_cast<std::streamsize>(count));
    data.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return data;
}

// How long a look at the tracer stays good: attaching a debugger shows within this.
constexpr std::chrono::seconds kTracerRecheck{2};
std::atomic<bool> g_traced{false};
std::atomic<std::int64_t> g_tracerCheckedAt{std::numeric_limits<std::int64_t>::min()};

bool readTracer() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) != 0)
            continue;
        const auto digits = line.find_first_not_of(" \t", 10);
        long pid = 0;
        if (digits != std::string::npos)
            std::from_chars(line.data() + digits, line.data() + line.size(), pid);
        return pid != 0;
    }
    return false;
}

} // namespace

bool debuggerAttached() {
    // Every log line on every thread asks; the file is read only once per recheck period.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    auto checkedAt = g_tracerCheckedAt.load(std::memory_order_acquire);
    const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(kTracerRecheck).count();
    if (checkedAt != std::numeric_limits<std::int64_t>::min() && now - checkedAt < period)
        return g_traced.load(std::memory_order_relaxed);
    // One thread re-reads; the others go on with the last answer.
    if (!g_tracerCheckedAt.compare_exchange_strong(checkedAt, now, std::memory_order_acq_rel))
        return g_traced.load(std::memory_order_relaxed);
    const bool traced = readTracer();
    g_traced.store(traced, std::memory_order_relaxed);
    return traced;
}

std::optional<std::string> initLogging(const std::filesystem::path& folder, const std::string& name) {
    std::vector<spdlog::sink_ptr> sinks;
    std::optional<std::string> failure;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        failure = folder.string() + ": " + ec.message();
    } else {
        // The library throws when the file will not open (a full or read-only disk): the program
        // then runs without a file log rather than not at all.
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                (folder / (name + ".log")).string(), kLogFileBytes, kLogRotatedFiles, false));
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    {
        std::lock_guard lock(g_stateMutex);
        g_folder = failure ? std::filesystem::path() : folder;
        g_name = failure ? std::string() : name;
    }
    sinks.push_back(std::make_shared<DebuggerSink>());

    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>(kLogPattern, spdlog::pattern_time_type::local, "\r\n"));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::warn);
    spdlog::set_default_logger(logger);
    spdlog::flush_every(std::chrono::seconds(2));
    return failure;
}

std::string readLogTail(std::size_t limit) {
    std::filesystem::path folder;
    std::string name;
    {
        std::lock_guard lock(g_stateMutex);
        folder = g_folder;
        name = g_name;
    }
    if (folder.empty())
        return {};
    spdlog::default_logger()->flush();

    std::string result;
    bool cut = false;
    for (const auto& file : {folder / (name + ".log"), folder / (name + ".1.log")}) {
        if (result.size() >= limit)
            break;
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        if (ec)
            continue;
        const std::uintmax_t take = std::min<std::uintmax_t>(limit - result.size(), size);
        const std::uintmax_t skipped = size - take;
        std::string chunk = readFrom(file, skipped > 0 ? skipped - 1 : 0, skipped > 0 ? take + 1 : take);
        // One byte before the cut is read to tell whether the cut falls on a line start.
        cut = skipped > 0 && !chunk.empty() && chunk.front() != '\n';
        if (skipped > 0 && !chunk.empty())
            chunk.erase(0, 1);
        result.insert(0, chunk);
    }
    if (cut) {
        const auto newline = result.find('\n');
        result = newline == std::string::npos ? std::string() : result.substr(newline + 1);
    }
    return result;
}

} // namespace sonvela
