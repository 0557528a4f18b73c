/*
 * Tidies an update workspace: files the journal under "logs", finds it again by attempt id, moves
 * an attempt's folders to "trash" and empties folders. archiveJournal and readAttemptJournal are
 * tied together by the archived file's name, so its form must change in both at once. Failures
 * while tidying are logged or passed over; only reading a journal hands its error to the caller.
 */
#include "swapkeeper/workspace_tidy.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/file.h"
#include "swapkeeper/text.h"
#include "swapkeeper/version.h"

namespace swapkeeper {

void archiveJournal(FileSystem& fs, const Workspace& workspace, std::string_view word,
                    const LogFunction& log) {
    const std::string name = word.empty() ? randomId() : std::string(word);
    const auto target = logsFolder(workspace) / fromUtf8(utcStamp() + "-" + name + "-journal.json");
    if (auto moved = fs.move(journalFile(workspace), target); !moved) {
        if (log)
            log("can't archive the journal: " + moved.error().message);
        (void)fs.remove(journalFile(workspace));
    }
}

Result<Journal> readAttemptJournal(FileSystem& fs, const Workspace& workspace, std::string_view id) {
    constexpr std::uint64_t kJournalLimit = 1048576;
    const auto read = [&](const std::filesystem::path& file) -> Result<Journal> {
        auto text = fs.read(file, kJournalLimit);
        if (!text)
            return std::move(text).error();
        return readJournal(*text);
    };
    auto current = read(journalFile(workspace));
    if (current || current.error().kind != ErrorKind::notFound || id.empty())
        return current;
    const auto names = fs.list(logsFolder(workspace));
    // Here and after the loop, current still holds the not-found error, which the caller gets when
    // the archive has no match.
    if (!names)
        return current;
    const auto suffix = "-" + std::string(id) + "-journal.json";
    // The names begin with a UTC stamp, so in an ascending list the walk from the end meets the
    // newest copy first.
    for (auto name = names->rbegin(); name != names->rend(); ++name) {
        if (!name->ends_with(suffix))
            continue;
        // The suffix can match another attempt as well: id "7" also fits a name ending in
        // "-x-7-journal.json", so the id inside the journal decides.
        if (auto archived = read(logsFolder(workspace) / fromUtf8(*name)); archived && archived->id == id)
            return archived;
    }
    return current;
}

void retireToTrash(FileSystem& fs, const Workspace& workspace, std::string_view id, const LogFunction& log) {
    for (const auto& folder : {stageFolder(workspace, id), backupFolder(workspace, id)}) {
        if (!fs.exists(folder))
            continue;
        // Both folders carry the same id, so without the random part their names in the trash
        // would collide.
        const auto target = trashFolder(workspace) / fromUtf8(randomId() + "-" + std::string(id));
        if (auto moved = fs.move(folder, target); !moved && log)
            log("can't retire " + displayPath(folder) + ": " + moved.error().message);
    }
}

void clearFolder(FileSystem& fs, const std::filesystem::path& folder, std::string_view keep,
                 const LogFunction& log) {
    auto names = fs.list(folder);
    if (!names)
        return;
    for (const auto& name : *names) {
        if (!keep.empty() && name == keep)
            continue;
        if (auto removed = fs.remove(folder / name); !removed && log)
            log("cleanup: " + removed.error().message);
    }
}

} // namespace swapkeeper
