#pragma once

#include "swapkeeper/file_system.h"
#include "swapkeeper/journal.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace swapkeeper {

// Reason keys the apply tool writes into an outcome and the client reads.
inline constexpr std::string_view kReasonInUse = "in-use";
inline constexpr std::string_view kReasonNotWritable = "not-writable";
inline constexpr std::string_view kReasonIo = "io";
inline constexpr std::string_view kReasonExited = "exited";
inline constexpr std::string_view kReasonLaunchFailed = "launch-failed";
inline constexpr std::string_view kReasonInterrupted = "interrupted";
inline constexpr std::string_view kReasonRejected = "rejected";
inline constexpr std::string_view kReasonElevationFailed = "elevation-failed";

/// Largest history.json that is read, and most entries kept.
inline constexpr std::uint64_t kHistoryMaxBytes = 1048576;
inline constexpr std::size_t kHistoryMaxEntries = 20;

/// Appends the journal's attempt to a history.json; a failed write is logged, never returned.
void recordFailure(FileSystem& fs, const Journal& journal, const std::filesystem::path& historyPath,
                   const std::function<void(std::string_view)>& log);

/// Failed versions with their detail from the files in order; a later file wins.
std::map<std::string, std::string> readHistory(FileSystem& fs, const std::filesystem::path& installHistory,
                                               const std::filesystem::path& userHistory);

} // namespace swapkeeper
