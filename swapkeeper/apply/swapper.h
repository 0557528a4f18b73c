#pragma once

#include "swapkeeper/file_system.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/result.h"
#include "swapkeeper/workspace.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// How often, and how patiently, one move is tried again while another program holds it.
struct RetryPolicy {
    std::int32_t retryAttempts = 20;
    std::int64_t retryDelayMs = 50;
    std::int64_t retryMaxDelayMs = 1000;
};

/// Moves the top-level entries of an install between the install folder, the stage and the
/// backup, move by move, keeping a progress file so an interrupted swap can be undone.
class Swapper {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    using Log = std::function<void(std::string_view)>;

    Swapper(FileSystem& fs, Workspace layout, std::string id, RetryPolicy retry, Sleep sleep, Log log);

    /// The moves of a swap; reads only.
    static Result<std::vector<Move>> plan(FileSystem& fs, const Workspace& layout, const std::string& id,
                                          const std::vector<std::string>& preserve,
                                          const std::string& executable);

    /// Performs the moves in order, one progress byte after each.
    Result<Unit> apply(const std::vector<Move>& moves);
    /// Puts back, newest first, what apply did (also after a crash of apply or of undo).
    Result<Unit> undo(const std::vector<Move>& moves);

    std::filesystem::path progressFile() const;

private:
    Result<Unit> moveWithRetry(const std::filesystem::path& from, const std::filesystem::path& to,
                               const std::string& path);
    void note(std::string_view line) const;

    FileSystem& m_fs;
    Workspace m_layout;
    std::string m_id;
    RetryPolicy m_retry;
    Sleep m_sleep;
    Log m_log;
};

} // namespace swapkeeper
