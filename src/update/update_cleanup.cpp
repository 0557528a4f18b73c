/*
 * Clears leftovers of earlier updates from the per-user workspace and then from the one beside the
 * install. The second part runs only with the install lock and spares what a journal still needs.
 * A file that can't be removed doesn't stop the rest.
 */
#include "update/update_operations.h"

#include "swapkeeper/lock.h"
#include "swapkeeper/workspace.h"
#include "swapkeeper/workspace_tidy.h"

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {
constexpr std::size_t kLogsKept = 20;

std::vector<std::string> entries(sk::FileSystem& fs, const std::filesystem::path& folder) {
    auto names = fs.list(folder);
    // A folder that can't be listed counts as empty, so the loops over it do nothing.
    return names ? std::move(names).value() : std::vector<std::string>{};
}

void removeLogged(sk::Updater& updater, const std::filesystem::path& path) {
    if (auto removed = updater.state().fs->remove(path); !removed)
        logLine(updater, "cleanup: " + removed.error().message);
}

void tidyUserWorkspace(sk::Updater& updater) {
    auto& state = updater.state();
    if (!state.fs->isFolder(state.userWorkspace))
        return;
    for (const char* folder : {"requests", "run"}) {
        for (const auto& name : entries(*state.fs, state.userWorkspace / folder)) {
            // The id is the name up to its first dot; a name without a dot is taken whole.
            const auto id = name.substr(0, name.find('.'));
            if (state.fs->exists(sk::reportedMarker(state.userWorkspace, id)))
                (void)state.fs->remove(state.userWorkspace / folder / name);
        }
    }
}
} // namespace

void cleanup(sk::Updater& updater) {
    auto& state = updater.state();
    tidyUserWorkspace(updater);
    const auto& layout = state.layout;
    if (!state.fs->isFolder(layout.folder))
        return;
    // Kept in scope to the end of the function, since everything below removes files that an
    // update step may be using.
    auto lock = sk::acquireLock(sk::lockFile(layout), 0);
    if (!lock)
        return;

    std::string keptId;
    std::string keptPackage;
    if (auto journal = readWorkspaceJournal(updater)) {
        // Both conditions are needed: a finished update whose outcome hasn't been reported keeps
        // its files. Retiring comes before the trash is listed, so what it puts there goes in the
        // same pass.
        if (sk::isFinalState(journal->state) && journal->reported) {
            sk::retireToTrash(*state.fs, layout, journal->id, state.options.log);
            sk::archiveJournal(*state.fs, layout, journal->id, state.options.log);
        } else {
            keptId = journal->id;
            keptPackage = journal->package;
        }
    }
    const auto trash = sk::trashFolder(layout);
    for (const auto& name : entries(*state.fs, trash))
        removeLogged(updater, trash / name);
    for (const auto& folder : {layout.folder / "stage", layout.folder / "backup", layout.folder / "run"})
        for (const auto& name : entries(*state.fs, folder))
            if (name != keptId)
                removeLogged(updater, folder / name);
    const auto downloads = sk::downloadsFolder(layout);
    for (const auto& name : entries(*state.fs, downloads)) {
        if (!keptPackage.empty() && name == keptPackage + ".zip")
            continue;
        // A transfer running on another thread may still write this file.
        unlessDownloading(downloads / name, [&] { removeLogged(updater, downloads / name); });
    }
    const auto logs = sk::logsFolder(layout);
    auto logNames = entries(*state.fs, logs);
    // Removes from the front of the listing: of 23 names the first 3 go. Adding to the index
    // instead of subtracting from the size avoids an unsigned wrap when there are fewer than 20.
    for (std::size_t i = 0; i + kLogsKept < logNames.size(); ++i)
        (void)state.fs->remove(logs / logNames[i]);
}

} // namespace sonvela::update
