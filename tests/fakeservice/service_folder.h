#pragma once
// Where the local service keeps what it holds between runs: a folder (scripts/run gives it one
// under the member's data folder) with the database "service.db" and the uploaded audio in
// "audio/", locked for the run so that a second service on it is refused; or, for tests, a
// private database in memory that goes with the service.

#include "core/result.h"
#include "fakeservice/seed_loader.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace sonvela::fakeservice {

namespace sql {
class Database;
}
class StateTables;

/// An exclusive lock on a folder's "service.lock", held while it lives; the kernel lets it go
/// with the process, however it ends.
class FolderLock {
public:
    FolderLock() = default;
    /// The lock, or the sentence that says who holds it.
    static Result<FolderLock> take(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

/// What the service keeps, and where.
struct Keeping {
    FolderLock lock;
    std::unique_ptr<sql::Database> database;
    std::unique_ptr<StateTables> tables;
    /// Where uploads are kept as files; empty: in memory.
    std::filesystem::path audioFolder;

    Keeping();
    Keeping(Keeping&&) noexcept;
    Keeping& operator=(Keeping&&) noexcept;
    ~Keeping();
};

/// A private database in memory: nothing outlives the service.
Result<Keeping> keepInMemory();
/// The folder's database and uploads, the folder made (0700) when missing. With `fresh` what the
/// folder held goes first. Refused while another service holds the folder.
Result<Keeping> keepInFolder(const std::filesystem::path& folder, bool fresh);
/// The kept state; for a database that holds none, the seed file's, written in first.
Result<Seed> keptOrSeeded(Keeping& keeping, const std::string& seedPath,
                          std::chrono::system_clock::time_point now);

/// Writes the bytes to `path` through a temporary beside it, synced, renamed into place and the
/// folder synced, so the file is whole on disk, or not there, even if the machine stops.
Result<Unit> writeDurably(const std::filesystem::path& path, const std::string& bytes);

} // namespace sonvela::fakeservice
