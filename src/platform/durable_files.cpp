/*
 * Replaces, flushes, removes and moves files so that a success is reported only after the fsyncs
 * have succeeded, and takes exclusive locks through flock. Each durable operation ends in
 * `syncFolder`, because a file's own fsync doesn't cover its name in the folder. An error from
 * that last step therefore comes after the rename or removal has already taken effect.
 */
#include "platform/durable_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonvela::platform {
namespace {

Error durableError(const std::string& what, const std::filesystem::path& path, int err) {
    // ENOSPC and EDQUOT are what a member can do something about: their words, not the system's.
    const char* sentence = err == ENOSPC || err == EDQUOT ? "The disk is full."
                           : err == EACCES || err == EPERM || err == EROFS
                               ? "Sonvela isn't allowed to write there."
                               : "Couldn't write to the disk.";
    return Error{0, err == ENOSPC || err == EDQUOT ? "disk_full" : "file", sentence,
                 what + " " + path.string() + ": " + std::strerror(err)};
}

Result<Unit> syncFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which here means the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return durableError("open", folder, errno);
    const int rc = ::fsync(fd);
    // Kept before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        return durableError("fsync", folder, err);
    return Unit{};
}

bool writeAll(int fd, std::string_view content) {
    // A write may take only part: if 6 of 10 bytes go, the next call starts at offset 6 with 4
    // left.
    for (std::size_t done = 0; done < content.size();) {
        const auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

Result<Unit> writeDurably(const std::filesystem::path& file, std::string_view content) {
    // For "a/list" this gives "a/.list.new". Being in the same folder keeps the rename within one
    // file system, where it replaces the name in one step.
    auto temporary = file.parent_path() / ("." + file.filename().string() + ".new");
    // A temporary left by a run that was killed mid-write is ours to replace.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return durableError("create", temporary, errno);
    const bool written = writeAll(fd, content);
    int err = errno;
    // The content must reach the disk before the rename, or a crash could leave the name on
    // incomplete data.
    const bool synced = written && ::fsync(fd) == 0;
    if (written && !synced)
        err = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !synced || !closed) {
        // Here only close failed, so errno is its own; earlier failures already have theirs in
        // `err`.
        if (written && synced)
            err = errno;
        ::unlink(temporary.c_str());
        return durableError("write", temporary, err);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        err = errno;
        ::unlink(temporary.c_str());
        return durableError("rename", file, err);
    }
    return syncFolder(file.parent_path());
}

Result<Unit> syncDurably(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing file gets its own code; a symbolic link fails the open through O_NOFOLLOW and
    // is reported as a general error.
    if (fd < 0 && errno == ENOENT)
        return Error{0, "missing", "The file has gone.", file.string()};
    if (fd < 0)
        return durableError("open", file, errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        return durableError("fsync", file, err);
    return syncFolder(file.parent_path());
}

Result<Unit> removeDurably(const std::filesystem::path& file) {
    // A file already gone still leads to the folder flush, since its earlier removal may not be on
    // the disk yet.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return durableError("remove", file, errno);
    return syncFolder(file.parent_path());
}

Result<Unit> moveDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return durableError("rename", from, errno);
    // The folder that gains the name is flushed first, then the one that loses it; a move within
    // one folder needs a single flush.
    if (auto synced = syncFolder(to.parent_path()); !synced)
        return synced;
    if (from.parent_path() != to.parent_path())
        return syncFolder(from.parent_path());
    return Unit{};
}

namespace {

// `how` decides whether a held lock fails at once or is waited for. `make` comes from the
// `FolderLock` members because the constructor is private; it takes over the descriptor.
Result<std::unique_ptr<FolderLock>> lockFile(const std::filesystem::path& file, int how,
                                             std::unique_ptr<FolderLock> (*make)(int)) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{0, "file", "Couldn't open the lock file.", file.string() + ": " + std::strerror(errno)};
    int rc;
    // A signal can interrupt a blocking flock, so the call is repeated.
    do
        rc = ::flock(fd, how);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Error{0, "locked", "Another Sonvela is using this folder.", file.string()};
        return Error{0, "file", "Couldn't lock the folder.", file.string() + ": " + std::strerror(err)};
    }
    return make(fd);
}

} // namespace

Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::filesystem::path& file) {
    return lockFile(file, LOCK_EX | LOCK_NB,
                    [](int fd) { return std::unique_ptr<FolderLock>(new FolderLock(fd)); });
}

Result<std::unique_ptr<FolderLock>> FolderLock::wait(const std::filesystem::path& file) {
    return lockFile(file, LOCK_EX, [](int fd) { return std::unique_ptr<FolderLock>(new FolderLock(fd)); });
}

// Closing the descriptor releases the lock. The file itself stays, so later runs lock the same
// one.
FolderLock::~FolderLock() {
    ::close(m_fd);
}

} // namespace sonvela::platform
