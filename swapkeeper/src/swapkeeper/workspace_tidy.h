#pragma once

#include "swapkeeper/file_system.h"
#include "swapkeeper/workspace.h"

#include <functional>
#include <string_view>

namespace swapkeeper {

/// Receives the library's log lines; may be empty.
using LogFunction = std::function<void(std::string_view)>;

/// Moves journal.json into "logs" as <stamp>-<word>-journal.json (a fresh id when the word is
/// empty); when that fails the journal is deleted, so it is gone afterwards in every case. The
/// caller holds the workspace lock.
void archiveJournal(FileSystem& fs, const Workspace& workspace, std::string_view word,
                    const LogFunction& log);

/// An attempt's journal: journal.json, or, when that is gone, the latest copy archiveJournal left
/// under the attempt's id (the client archives a confirmed journal right after confirming). A
/// journal.json that exists but can't be read is returned as that error, never looked past.
Result<Journal> readAttemptJournal(FileSystem& fs, const Workspace& workspace, std::string_view id);

/// Moves the attempt's stage and backup folders into "trash" under fresh names; failures are
/// logged and the other folder is still tried. The caller holds the workspace lock.
void retireToTrash(FileSystem& fs, const Workspace& workspace, std::string_view id, const LogFunction& log);

/// Removes every entry of a folder except the one named keep (none when keep is empty);
/// failures are logged as "cleanup: " + the sentence and the walk goes on.
void clearFolder(FileSystem& fs, const std::filesystem::path& folder, std::string_view keep,
                 const LogFunction& log);

} // namespace swapkeeper
