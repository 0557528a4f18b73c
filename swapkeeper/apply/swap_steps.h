#pragma once

#include "apply/apply_host.h"
#include "apply/normal_run.h"
#include "apply/swapper.h"
#include "swapkeeper/file_system.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/result.h"
#include "swapkeeper/workspace.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace swapkeeper {

/// The workspace's journal.json as it is now, its timeouts clamped (clampTimeouts) for use.
Result<Journal> readWorkspaceJournal(FileSystem& fs, const Workspace& layout);

/// Why a swap has to be undone: the journal's reason word and the sentence for it.
struct RollBackCause {
    std::string reason;
    std::string detail;
};

/// The journal-keeping swap steps that the normal and the administrator run take alike in one
/// workspace. The caller holds the workspace lock and keeps the layout and the log alive.
class SwapSteps {
public:
    SwapSteps(FileSystem& fs, ApplyHost& host, const ApplyLog& log, const Workspace& layout)
        : m_fs(fs), m_host(host), m_log(log), m_layout(layout) {}

    /// Saves the journal; a failure is logged and returned.
    Result<Unit> saveJournal(const Journal& journal) const;
    /// A swapper with the journal's retry settings, sleeping through the host.
    Swapper swapper(const Journal& journal) const;
    /// Performs the journal's planned moves and records the attempt as swapped; what has to be
    /// undone when a move or the journal fails.
    std::optional<RollBackCause> swapIn(Journal& journal) const;
    /// Undoes the journal's moves, trying again a few times, and records the rollback with its
    /// cause, unreported. False when the undo stays incomplete: the journal is left rolling back
    /// for the next start to finish.
    bool rollBack(Journal& journal, const std::string& reason, const std::string& detail) const;

private:
    void say(std::string_view line) const {
        if (m_log)
            m_log(line);
    }

    FileSystem& m_fs;
    ApplyHost& m_host;
    const ApplyLog& m_log;
    const Workspace& m_layout;
};

/// Waits until no program from `folder` runs but those from `own` (the tool's own run folder);
/// the first one still running at the deadline, or nothing.
std::optional<std::uint32_t> waitForOtherPrograms(ApplyHost& host, const std::filesystem::path& folder,
                                                  const std::filesystem::path& own,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  std::chrono::milliseconds poll);

} // namespace swapkeeper
