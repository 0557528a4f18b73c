#pragma once
// Files that must outlast a crash or a power cut: written beside their name, flushed to the disk,
// moved over the name, and the folder flushed too, so the name points at whole new content or at
// the old one and never at nothing. And a lock that one run of the program holds on a folder.

#include "core/result.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace sonvela::platform {

/// Writes `content` to `file` durably: a temporary beside it (created exclusively, mode 0600),
/// fsync, rename over `file`, fsync of the folder. Reads and writes the disk: not on the UI thread.
Result<Unit> writeDurably(const std::filesystem::path& file, std::string_view content);
/// Flushes `file`'s content and its folder's entry for it, so a move or a completed recording is
/// not lost with the page cache. An Error with code "missing" when there is no such file.
Result<Unit> syncDurably(const std::filesystem::path& file);
/// Removes `file` (absent already is fine) and flushes its folder.
Result<Unit> removeDurably(const std::filesystem::path& file);
/// Moves `from` to `to` (same folder or file system) and flushes the folders of both.
Result<Unit> moveDurably(const std::filesystem::path& from, const std::filesystem::path& to);

/// An exclusive lock on a file, held until the object goes (or the process ends: the kernel lets go
/// of it with the last descriptor, so a killed run never leaves a stale lock behind).
class FolderLock {
public:
    /// Takes the lock on `file` (made 0600 when missing) without waiting: an Error with code
    /// "locked" when another process holds it, else why the file couldn't be opened.
    static Result<std::unique_ptr<FolderLock>> take(const std::filesystem::path& file);
    /// As `take`, but waits for the lock: for a moment's check that another process also makes.
    static Result<std::unique_ptr<FolderLock>> wait(const std::filesystem::path& file);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace sonvela::platform
