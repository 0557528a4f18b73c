#pragma once

#include "swapkeeper/command_line.h"
#include "swapkeeper/process.h"
#include "swapkeeper/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace swapkeeper {

/// A program the tool started; destroying the handle forgets the program without ending it.
class RunningApp {
public:
    virtual ~RunningApp() = default;
    /// The exit code once the program has ended; nothing while it runs.
    virtual std::optional<std::uint32_t> exitCode() = 0;
};

/// Everything of the tool that touches processes or time.
class ApplyHost {
public:
    virtual ~ApplyHost() = default;
    /// True when the process ended within the time, is gone, or its id now names another process.
    virtual bool waitForExit(const ProcessRef& process, std::chrono::milliseconds timeout) = 0;
    /// Other running processes whose program lies inside the folder.
    virtual std::vector<std::uint32_t> processesIn(const std::filesystem::path& folder) = 0;
    virtual Result<std::unique_ptr<RunningApp>> start(const LaunchSpec& spec) = 0;
    virtual void sleep(std::chrono::milliseconds time) = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
};

/// The host over this system's processes and clock.
class SystemHost : public ApplyHost {
public:
    bool waitForExit(const ProcessRef& process, std::chrono::milliseconds timeout) override;
    std::vector<std::uint32_t> processesIn(const std::filesystem::path& folder) override;
    Result<std::unique_ptr<RunningApp>> start(const LaunchSpec& spec) override;
    void sleep(std::chrono::milliseconds time) override;
    std::chrono::steady_clock::time_point now() override;
};

} // namespace swapkeeper
