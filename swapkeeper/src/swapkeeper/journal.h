#pragma once

#include "swapkeeper/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// Where an update attempt stands.
enum class JournalState : std::uint32_t { staged, swapping, swapped, confirmed, rollingBack, rolledBack };

/// Where an item of a journal move lies.
enum class Location : std::uint32_t { target, stage, backup, replaced };

/// How the installation is laid out: a folder of entries, or one ".app" bundle inside a folder.
enum class Layout : std::uint32_t { folder, bundle };
using LayoutKind = Layout;

/// How to start the program after the swap.
struct Relaunch {
    std::vector<std::string> args;
    std::string cwd;
    friend bool operator==(const Relaunch&, const Relaunch&) = default;
};

/// Time limits and retry pacing of the swap, as written (see clampTimeouts before use).
struct Timeouts {
    std::int64_t exitMs = 60000;
    std::int64_t confirmMs = 60000;
    std::int32_t retryAttempts = 20;
    std::int64_t retryDelayMs = 50;
    std::int64_t retryMaxDelayMs = 1000;
    friend bool operator==(const Timeouts&, const Timeouts&) = default;
};

/// One move between two locations; path is "/"-separated and never empty.
struct Move {
    Location from = Location::target;
    Location to = Location::target;
    std::string path;
    friend bool operator==(const Move&, const Move&) = default;
};

struct JournalOutcome {
    std::string result;
    std::string reason;
    std::string detail;
    friend bool operator==(const JournalOutcome&, const JournalOutcome&) = default;
};

/// The content of journal.json.
struct Journal {
    std::string id;
    std::string app;
    std::string from;
    std::string to;
    JournalState state = JournalState::staged;
    Layout layout = Layout::folder;
    std::string executable;
    std::string package;
    std::vector<std::string> preserve;
    Relaunch relaunch;
    Timeouts timeouts;
    std::vector<Move> moves;
    std::optional<JournalOutcome> outcome;
    bool reported = false;
    std::string lastError;
    friend bool operator==(const Journal&, const Journal&) = default;
};

/// Reads journal.json; every failure is io with "the update journal is damaged: " and the reason.
Result<Journal> readJournal(std::string_view text);
/// The file's text: sorted keys, two-space indent, final line feed.
std::string writeJournal(const Journal& journal);

/// Journal values size waits and retry loops, so they are bounded before use: waits to one hour,
/// retries to 1000 attempts and delays to one minute; negative values become 0.
Timeouts clampTimeouts(const Timeouts& timeouts);

bool isFinalState(JournalState state);
/// The file text of a value; empty for a value outside the table.
std::string stateName(JournalState state);
std::string locationName(Location location);
/// Exact, case-sensitive lookups.
std::optional<JournalState> parseStateName(std::string_view text);
std::optional<Location> parseLocationName(std::string_view text);
/// Alias used by the client code.
inline std::string journalStateName(JournalState state) {
    return stateName(state);
}

} // namespace swapkeeper
