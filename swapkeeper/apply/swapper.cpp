/*
 * Plans, performs and undoes a swap as an ordered list of moves between locations. plan only reads
 * and fixes the order; apply carries the list out and appends one byte to the progress file after
 * each move; undo reads the size of that file to know where to start going back. The same list, in
 * the same order, has to be given to apply and undo, since progress is a position in it. Entries
 * held by another program are retried in both directions.
 */
#include "apply/swapper.h"

#include "swapkeeper/text.h"

#include <algorithm>
#include <map>
#include <optional>

namespace swapkeeper {
namespace fs = std::filesystem;

namespace {

// "a/b" gives a and b, and an empty path gives one empty part, so the result has at least one
// element.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = path.find('/', start);
        parts.emplace_back(
            path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// The slash check keeps whole components apart: data/logs lies under data, but database doesn't.
bool startsWithPath(const std::string& path, const std::string& taken) {
    return path == taken ||
           (path.size() > taken.size() && path.starts_with(taken) && path[taken.size()] == '/');
}

// The path as it is spelled on disk, matching each component exactly first, then ignoring case.
std::optional<std::string> resolveExisting(FileSystem& fs, const fs::path& root, std::string_view relative) {
    fs::path folder = root;
    std::string found;
    for (const auto& part : splitPath(relative)) {
        auto names = fs.list(folder);
        if (!names)
            return std::nullopt;
        const std::string* match = nullptr;
        for (const auto& name : *names)
            if (name == part) {
                match = &name;
                break;
            }
        if (match == nullptr) {
            const auto lowered = asciiLower(part);
            for (const auto& name : *names)
                if (asciiLower(name) == lowered) {
                    match = &name;
                    break;
                }
        }
        if (match == nullptr)
            return std::nullopt;
        found += (found.empty() ? "" : "/") + *match;
        folder /= fromUtf8(*match);
    }
    return found;
}

std::string swapCase(std::string_view name) {
    std::string flipped(name);
    for (auto& c : flipped) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return flipped;
}

// Whether two names that differ only in letter case are two entries on this folder's file system.
// One name of the sorted listing is looked up in the other case: only a file system that folds
// case finds it. With nothing to try, the platform's own rule holds: case counts.
bool caseCounts(FileSystem& fs, const fs::path& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        const auto flipped = swapCase(name);
        // A name without letters, such as 123, can't be tried. Neither can bin when BIN is listed
        // too, as the lookup would then succeed whether or not case counts. The binary search
        // needs the listing sorted.
        if (flipped == name || std::binary_search(names.begin(), names.end(), flipped))
            continue;
        return !fs.exists(folder / fromUtf8(flipped));
    }
    return true;
}

} // namespace

Swapper::Swapper(FileSystem& fs, Workspace layout, std::string id, RetryPolicy retry, Sleep sleep, Log log)
    : m_fs(fs), m_layout(std::move(layout)), m_id(std::move(id)), m_retry(retry), m_sleep(std::move(sleep)),
      m_log(std::move(log)) {}

// The size of this file is the number of recorded moves; its content isn't looked at.
fs::path Swapper::progressFile() const {
    return stageFolder(m_layout, m_id) / "progress";
}

void Swapper::note(std::string_view line) const {
    if (m_log)
        m_log(line);
}

// For a folder install the list has three parts in a fixed order: preserved paths go into the
// stage, old entries into the backup, then the stage's entries into the install folder. With app
// and data installed, app staged, data preserved and app as the executable, the moves are data to
// the stage, app to the backup, app to the target and data to the target.
Result<std::vector<Move>> Swapper::plan(FileSystem& fs, const Workspace& layout, const std::string& id,
                                        const std::vector<std::string>& preserve,
                                        const std::string& executable) {
    const auto install = locationPath(layout, Location::target, id);
    const auto stage = locationPath(layout, Location::stage, id);
    std::vector<Move> moves;

    if (layout.layout == Layout::bundle) {
        const auto bundle = layout.bundleName;
        if (!fs.exists(stage / fromUtf8(bundle)))
            return fail(ErrorKind::notFound, "the staged bundle " + bundle + " is missing");
        // A first install has no bundle to back up, so its plan is a single move.
        if (fs.exists(install / fromUtf8(bundle)))
            moves.push_back({Location::target, Location::backup, bundle});
        moves.push_back({Location::stage, Location::target, bundle});
        return moves;
    }

    const auto top = firstComponent(executable);
    auto installNames = fs.list(install);
    if (!installNames)
        return std::move(installNames).error();
    auto stageNames = fs.list(stage);
    if (!stageNames)
        return fail(ErrorKind::notFound, "the staged update is missing: " + stageNames.error().message);

    // Where case counts, names that differ only in case are different entries: each one keeps its
    // own move, so none is left behind in the stage or in the install folder.
    const bool exact = caseCounts(fs, install, *installNames);
    // Names are compared by this key but moved under their real spelling. Where case is folded,
    // Bin and bin share the key bin; where it counts, they stay two.
    const auto key = [exact](std::string_view name) { return exact ? std::string(name) : asciiLower(name); };

    auto sortedPreserve = preserve;
    // Sorting puts a parent before the paths below it. Once data is taken, data/logs is skipped
    // below, because it travels with its parent.
    std::sort(sortedPreserve.begin(), sortedPreserve.end());
    std::vector<std::string> taken;
    std::vector<std::string> takenKeys;
    for (const auto& p : sortedPreserve) {
        if (auto valid = movePath(layout, Location::target, id, p); !valid)
            return std::move(valid).error();
        auto onDisk = resolveExisting(fs, install, p);
        if (!onDisk)
            continue;
        const auto onDiskKey = key(*onDisk);
        if (std::any_of(takenKeys.begin(), takenKeys.end(),
                        [&](const std::string& t) { return startsWithPath(onDiskKey, t); }))
            continue;
        taken.push_back(*onDisk);
        takenKeys.push_back(onDiskKey);
    }

    std::map<std::string, std::string> newEntries;
    for (const auto& name : *stageNames)
        newEntries.emplace(key(name), name);

    std::vector<std::string> preservedTop;
    std::vector<Move> preserveMoves;
    for (const auto& r : taken) {
        const auto parts = splitPath(r);
        std::string prefix;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            prefix += (prefix.empty() ? "" : "/") + parts[i];
            const auto inStage = stage / fromUtf8(prefix);
            // Preserving conf/user.ini needs conf to be a folder in the stage. If the update ships
            // a file named conf, the plan fails here, before anything has moved.
            if (fs.exists(inStage) && !fs.isFolder(inStage))
                return fail(ErrorKind::invalidArgument,
                            "the preserved path " + r + " conflicts with the update's file " + prefix);
        }
        // The update's own copy steps aside first, so that the preserved one finds its place in
        // the stage free.
        if (fs.exists(stage / fromUtf8(r)))
            preserveMoves.push_back({Location::stage, Location::replaced, r});
        preserveMoves.push_back({Location::target, Location::stage, r});
        // Only a preserved top-level entry skips the backup. With data/user.db preserved, the rest
        // of data still goes there as an old entry.
        if (parts.size() == 1)
            preservedTop.push_back(key(r));
        // Brings the preserved entry back in with the update even if the update doesn't ship that
        // top-level name. When it does, emplace keeps the spelling from the stage.
        newEntries.emplace(key(parts[0]), parts[0]);
    }

    std::vector<std::string> oldEntries;
    for (const auto& name : *installNames) {
        if (asciiLower(name) == ".swapkeeper" ||
            std::find(preservedTop.begin(), preservedTop.end(), key(name)) != preservedTop.end())
            continue;
        oldEntries.push_back(name);
    }
    std::vector<std::string> incoming;
    for (const auto& [entryKey, name] : newEntries)
        incoming.push_back(name);
    std::sort(incoming.begin(), incoming.end());

    const auto topKey = key(top);
    if (!newEntries.contains(topKey))
        return fail(ErrorKind::notFound, "the update has no " + executable);

    // The entry holding the executable goes out last and comes in first.
    const auto isTop = [&](const std::string& name) { return key(name) == topKey; };
    // With app as the top entry, the old entries a, app, lib become a, lib, app, and the incoming
    // ones become app, a, lib. Its two moves are then neighbours, which keeps the time without the
    // executable short.
    if (auto it = std::find_if(oldEntries.begin(), oldEntries.end(), isTop); it != oldEntries.end())
        std::rotate(it, it + 1, oldEntries.end());
    if (auto it = std::find_if(incoming.begin(), incoming.end(), isTop); it != incoming.end())
        std::rotate(incoming.begin(), it, it + 1);

    moves = std::move(preserveMoves);
    for (const auto& name : oldEntries)
        moves.push_back({Location::target, Location::backup, name});
    for (const auto& name : incoming)
        moves.push_back({Location::stage, Location::target, name});
    return moves;
}

// The first try counts as an attempt, and the delay doubles up to its maximum. With 20 attempts,
// 50 ms and 1000 ms, the pauses are 50, 100, 200, 400, 800 and then fourteen times 1000, about
// 15.5 s in all.
Result<Unit> Swapper::moveWithRetry(const fs::path& from, const fs::path& to, const std::string& path) {
    std::int32_t attempt = 1;
    auto delay = m_retry.retryDelayMs;
    auto moved = m_fs.move(from, to);
    while (!moved) {
        const auto kind = moved.error().kind;
        const bool held = kind == ErrorKind::inUse || kind == ErrorKind::notWritable;
        // Waiting is only worth it for an entry that is held; another kind of error ends the loop
        // at once.
        if (!held || attempt >= m_retry.retryAttempts) {
            const auto what = held ? " is in use or locked by another program" : " couldn't be moved";
            return fail(kind, path + what + " (" + moved.error().message + ")");
        }
        note("retrying " + path + " after: " + moved.error().message);
        m_sleep(std::chrono::milliseconds(delay));
        delay = std::min(delay * 2, m_retry.retryMaxDelayMs);
        ++attempt;
        moved = m_fs.move(from, to);
    }
    return success();
}

// Stops at the first failure and leaves the finished moves as they are; putting them back is left
// to undo.
Result<Unit> Swapper::apply(const std::vector<Move>& moves) {
    for (const auto& move : moves) {
        auto from = movePath(m_layout, move.from, m_id, move.path);
        if (!from)
            return std::move(from).error();
        auto to = movePath(m_layout, move.to, m_id, move.path);
        if (!to)
            return std::move(to).error();
        if (auto moved = moveWithRetry(*from, *to, move.path); !moved) {
            note("swap stopped: " + moved.error().message);
            return moved;
        }
        // Written after the move, so the count can lag behind by one but doesn't run ahead. A
        // failed append also ends the swap with one move done and not counted.
        if (auto recorded = m_fs.append(progressFile(), "+"); !recorded)
            return recorded;
    }
    return success();
}

Result<Unit> Swapper::undo(const std::vector<Move>& moves) {
    std::size_t count = 0;
    bool hadProgress = false;
    // No progress file means no recorded move. Another read error stops the undo, because the
    // starting point would be unknown.
    if (auto progress = m_fs.read(progressFile(), 1048576)) {
        count = progress->size();
        hadProgress = true;
    } else if (progress.error().kind != ErrorKind::notFound) {
        return std::move(progress).error();
    }
    // One more than recorded, for a move whose byte wasn't written. With five moves and two bytes,
    // moves 3, 2 and 1 are looked at; with five bytes, the limit stays at five.
    const auto n = std::min(count + 1, moves.size());
    std::optional<UpdateError> first;
    // Going backwards takes the new entry out of the install folder before the old one of the same
    // name returns from the backup.
    for (std::size_t i = n; i-- > 0;) {
        const auto& move = moves[i];
        auto from = movePath(m_layout, move.from, m_id, move.path);
        auto to = movePath(m_layout, move.to, m_id, move.path);
        if (!from || !to) {
            if (!first)
                first = !from ? from.error() : to.error();
            continue;
        }
        // Only a move that took place has its destination present and its source gone. A move that
        // never began or is already undone fails this test, which is what lets undo run again
        // after a crash.
        if (m_fs.exists(*to) && !m_fs.exists(*from)) {
            if (auto restored = moveWithRetry(*to, *from, move.path); !restored) {
                note("undo couldn't restore " + move.path + ": " + restored.error().message);
                // The loop goes on to restore what it can, and the first error is the one
                // returned.
                if (!first)
                    first = restored.error();
            }
        }
    }
    if (first)
        return *first;
    // Reached only when nothing failed. After an error the file stays, so the next undo starts
    // from the same count.
    if (hadProgress)
        (void)m_fs.remove(progressFile());
    return success();
}

} // namespace swapkeeper
