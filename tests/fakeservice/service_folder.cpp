/*
 * Opens the place where the service keeps its state. For a folder the order is make, lock, empty
 * if asked, then open the database; the in-memory variant shares the opening step but holds no
 * lock. The resulting Keeping owns lock, database and tables together, and keptOrSeeded then loads
 * from it or fills it from a seed file. Failures come back as errors with the code "keeping".
 */
#include "fakeservice/service_folder.h"

#include "fakeservice/sqlite_database.h"
#include "fakeservice/state_tables.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace sonvela::fakeservice {

namespace {

constexpr const char* kDatabaseName = "service.db";
constexpr const char* kLockName = "service.lock";
constexpr const char* kAudioFolder = "audio";

Error folderError(const std::string& message) {
    return Error{0, "keeping", message, {}};
}

// Syncing a file does not by itself put its name on disk; that entry belongs to the folder, so
// renames and removals need this as well.
Result<Unit> syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return folderError("Can't open " + folder.string() + ": " + std::strerror(errno));
    const int synced = ::fsync(fd);
    // Saved first, since close() may set errno itself.
    const int why = errno;
    ::close(fd);
    if (synced != 0)
        return folderError("Can't sync " + folder.string() + ": " + std::strerror(why));
    return Unit{};
}

// A folder that already exists is no error, and the chmod is applied to it too.
Result<Unit> makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return folderError("Can't make the folder " + folder.string() + ": " + ec.message());
    ::chmod(folder.c_str(), 0700);
    return Unit{};
}

} // namespace

Result<FolderLock> FolderLock::take(const std::filesystem::path& folder) {
    const auto path = folder / kLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return folderError("Can't open " + path.string() + ": " + std::strerror(errno));
    // Owns the descriptor from here on, so the error returns below close it through the
    // destructor.
    FolderLock lock;
    lock.m_fd = fd;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for its holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        char holder[32] = {};
        // The holder may not have written its process id yet; nothing read just leaves it out of
        // the sentence.
        const auto got = ::pread(fd, holder, sizeof holder - 1, 0);
        const std::string pid = got > 0 ? std::string(holder, static_cast<std::size_t>(got)) : std::string();
        if (why == EWOULDBLOCK)
            return folderError("Another local service is running on " + folder.string() +
                               (pid.empty() ? std::string() : " (process " + pid + ")") +
                               "; stop it first, or give this one another folder.");
        return folderError("Can't lock " + path.string() + ": " + std::strerror(why));
    }
    // Who holds it, for the sentence a second service says.
    const std::string pid = std::to_string(::getpid());
    // Emptied first, or a shorter id would keep the tail of a longer one: 812 written over 40321
    // would read 81221.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The lock holds without the note.
    }
    return lock;
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with -1, so only one object ever closes the descriptor and with it ends the
// lock.
FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    // Without this check, assigning a lock to itself would close the descriptor it is meant to
    // keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// These are defined here because the header only declares the database and table types, and
// unique_ptr needs the complete types to delete them.
Keeping::Keeping() = default;
Keeping::Keeping(Keeping&&) noexcept = default;
Keeping& Keeping::operator=(Keeping&&) noexcept = default;
Keeping::~Keeping() {
    // The tables refer to the database: they go first.
    tables.reset();
    database.reset();
}

namespace {

Result<Keeping> openKeeping(const std::string& path, FolderLock lock, std::filesystem::path audio) {
    Keeping keeping;
    // Stored first, so that a failure further down releases the lock along with `keeping`.
    keeping.lock = std::move(lock);
    auto database = sql::Database::open(path);
    if (!database)
        return database.error();
    keeping.database = std::move(database).value();
    // The tables refer to the database object itself. Moving a Keeping moves only the pointer to
    // it, so that reference stays good.
    auto tables = StateTables::open(*keeping.database);
    if (!tables)
        return tables.error();
    keeping.tables = std::move(tables).value();
    keeping.audioFolder = std::move(audio);
    return keeping;
}

} // namespace

Result<Keeping> keepInMemory() {
    return openKeeping(":memory:", FolderLock{}, {});
}

Result<Keeping> keepInFolder(const std::filesystem::path& folder, bool fresh) {
    if (auto made = makeFolder(folder); !made)
        return made.error();
    // Taken before anything is removed or opened, so a second service can't empty a folder in use.
    auto lock = FolderLock::take(folder);
    if (!lock)
        return lock.error();
    const auto database = folder / kDatabaseName;
    const auto audio = folder / kAudioFolder;
    if (fresh) {
        std::error_code ec;
        // SQLite keeps its side files beside the database under these suffixes, and a leftover log
        // must not meet a new database of the same name. A file that isn't there is no error.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(database.string() + suffix, ec);
        std::filesystem::remove_all(audio, ec);
        if (ec)
            return folderError("Can't empty " + folder.string() + ": " + ec.message());
        if (auto synced = syncFolder(folder); !synced)
            return synced.error();
    }
    // Comes after the emptying, which removes this folder too.
    if (auto made = makeFolder(audio); !made)
        return made.error();
    return openKeeping(database.string(), std::move(lock).value(), audio);
}

// Once the tables hold state, the seed file isn't even read, so later edits to it show only with
// an emptied database.
Result<Seed> keptOrSeeded(Keeping& keeping, const std::string& seedPath,
                          std::chrono::system_clock::time_point now) {
    if (keeping.tables->holdsState())
        return keeping.tables->load();
    auto seed = loadSeedFile(seedPath, now);
    if (!seed)
        return seed.error();
    if (auto filled = keeping.tables->fill(seed.value(), std::filesystem::path(seedPath).filename().string());
        !filled)
        return filled.error();
    return seed;
}

Result<Unit> writeDurably(const std::filesystem::path& path, const std::string& bytes) {
    const auto temporary = path.string() + ".partial";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return folderError("Can't write " + temporary + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from `done`; a call broken
        // off by a signal is simply repeated.
        const auto wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int why = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return folderError("Can't write " + temporary + ": " + std::strerror(why));
        }
        done += static_cast<std::size_t>(wrote);
    }
    const bool synced = ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    // The rename waits for the sync, or the final name could point to content that isn't on disk
    // yet.
    if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return folderError("Can't keep " + path.string() + ": " + std::strerror(synced ? errno : why));
    }
    // An error from here means the file already has its final name, but the entry may not be on
    // disk.
    return syncFolder(path.parent_path());
}

} // namespace sonvela::fakeservice
