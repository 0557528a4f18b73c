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

void retireToTrash(FileSystem& fs, const Workspace& workspace, std::string_view id, const LogFunction& log) {
    for (const auto& folder : {stageFolder(workspace, id), backupFolder(workspace, id)}) {
        if (!fs.exists(folder))
            continue;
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
