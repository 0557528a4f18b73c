#include "swapkeeper/crypto.h"
#include "swapkeeper/file.h"
#include "swapkeeper/file_system.h"
#include "swapkeeper/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

// Codes that another process holding an entry for a moment can cause.
bool isTransient(int code) {
    return code == EBUSY || code == ETXTBSY || code == ENOTEMPTY;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Makes a rename durable: the folder's entry is what a crash would otherwise lose.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A rename that never replaces: renameat2 where the file system has it, else a test first.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

Result<Unit> createParent(const fs::path& path) {
    const auto parent = longPath(path).parent_path();
    if (parent.empty())
        return success();
    return createFolders(parent);
}

} // namespace

LocalFileSystem::LocalFileSystem(Sleep sleep) : m_sleep(std::move(sleep)) {
    if (!m_sleep)
        m_sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
}

bool LocalFileSystem::exists(const fs::path& path) {
    struct stat info {};
    return ::lstat(longPath(path).c_str(), &info) == 0;
}

bool LocalFileSystem::isFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(longPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<std::vector<std::string>> LocalFileSystem::list(const fs::path& folder) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(longPath(folder).c_str()));
    if (!dir)
        return systemError(errno, "can't list", folder);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.push_back(lenientUtf8(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

Result<Unit> LocalFileSystem::move(const fs::path& from, const fs::path& to) {
    if (auto made = createParent(to); !made)
        return made;
    const auto target = longPath(to);
    if (const int code = renameNoReplace(longPath(from), target); code != 0)
        return systemError(code, "can't move " + displayPath(from) + " to", to);
    syncFolder(target.parent_path());
    syncFolder(longPath(from).parent_path());
    return success();
}

Result<Unit> LocalFileSystem::createFolders(const fs::path& folder) {
    return swapkeeper::createFolders(folder);
}

int LocalFileSystem::removeEntry(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    const bool folder = S_ISDIR(info.st_mode);
    if (folder) {
        // A read-only folder of ours would keep its children; links are never entered.
        if ((info.st_mode & S_IWUSR) == 0 && info.st_uid == ::geteuid())
            ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
        int firstFailure = 0;
        if (std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str())); dir) {
            std::vector<std::string> children;
            while (const dirent* entry = ::readdir(dir.get())) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..")
                    children.emplace_back(name);
            }
            dir.reset();
            for (const auto& child : children) {
                const int code = removeEntry(path / child);
                if (code != 0 && firstFailure == 0)
                    firstFailure = code;
            }
        }
        if (firstFailure != 0)
            return firstFailure;
    }
    int code = 0;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        const int rc = folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
        code = rc == 0 ? 0 : errno;
        if (code == 0 || code == ENOENT)
            return 0;
        if (!isTransient(code))
            return code;
        m_sleep(std::chrono::milliseconds(20 * attempt));
    }
    return code;
}

Result<Unit> LocalFileSystem::remove(const fs::path& path) {
    const auto target = longPath(path);
    if (const int code = removeEntry(target); code != 0)
        return systemError(code, "can't delete", path);
    syncFolder(target.parent_path());
    return success();
}

Result<Unit> LocalFileSystem::replace(const fs::path& path, std::string_view bytes) {
    if (auto made = createParent(path); !made)
        return made;
    fs::path temporary = path;
    temporary += ".tmp";
    {
        auto file = File::open(temporary, File::Mode::createOrTruncate, 0644);
        if (!file)
            return std::move(file).error();
        if (auto written = file->write(bytes); !written)
            return written;
        if (auto flushed = file->flush(); !flushed)
            return flushed;
    }
    const auto from = longPath(temporary);
    const auto to = longPath(path);
    int code = 0;
    for (int attempt = 1; attempt <= 20; ++attempt) {
        code = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        if (code == 0)
            break;
        if (!isTransient(code))
            break;
        m_sleep(std::chrono::milliseconds(25));
    }
    if (code != 0)
        return systemError(code, "can't replace", path);
    syncFolder(to.parent_path());
    return success();
}

Result<std::string> LocalFileSystem::read(const fs::path& path, std::uint64_t limit) {
    auto file = File::open(path, File::Mode::read, 0644);
    if (!file)
        return std::move(file).error();
    auto size = file->size();
    if (!size)
        return std::move(size).error();
    if (*size > limit)
        return fail(ErrorKind::tooLarge,
                    displayPath(path) + " is larger than " + std::to_string(limit) + " bytes");
    std::string buffer(static_cast<std::size_t>(*size), '\0');
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        auto got = file->read(
            std::span(reinterpret_cast<std::uint8_t*>(buffer.data()) + filled, buffer.size() - filled));
        if (!got)
            return std::move(got).error();
        if (*got == 0)
            break;
        filled += *got;
    }
    buffer.resize(filled);
    return buffer;
}

Result<Unit> LocalFileSystem::append(const fs::path& path, std::string_view bytes) {
    const int fd =
        ::open(longPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return systemError(errno, "can't open", path);
    std::size_t done = 0;
    int code = 0;
    while (done < bytes.size()) {
        const auto put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            code = errno;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    ::close(fd);
    if (code != 0)
        return systemError(code, "can't append to", path);
    return success();
}

Result<Unit> LocalFileSystem::copy(const fs::path& from, const fs::path& to) {
    if (auto made = createParent(to); !made)
        return made;
    auto source = File::open(from, File::Mode::read, 0644);
    if (!source)
        return systemError(errno, "can't copy " + displayPath(from) + " to", to);
    struct stat info {};
    ::fstat(source->descriptor(), &info);
    const auto target = longPath(to);
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        (existing.st_mode & S_IWUSR) == 0)
        ::chmod(target.c_str(), existing.st_mode | S_IWUSR);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return systemError(errno, "can't copy " + displayPath(from) + " to", to);
    int code = 0;
    std::array<std::uint8_t, 65536> buffer{};
    for (;;) {
        auto got = source->read(buffer);
        if (!got) {
            ::close(fd);
            return std::move(got).error();
        }
        if (*got == 0)
            break;
        std::size_t done = 0;
        while (done < *got && code == 0) {
            const auto put = ::write(fd, buffer.data() + done, *got - done);
            if (put < 0 && errno != EINTR)
                code = errno;
            else if (put > 0)
                done += static_cast<std::size_t>(put);
        }
        if (code != 0)
            break;
    }
    if (code == 0)
        ::fchmod(fd, info.st_mode & 0777);
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    ::close(fd);
    if (code != 0)
        return systemError(code, "can't copy " + displayPath(from) + " to", to);
    return success();
}

Result<Unit> LocalFileSystem::checkWritable(const fs::path& folder) {
    std::array<std::uint8_t, 6> random{};
    randomBytes(random);
    const auto probe = (longPath(folder) / (".swapkeeper-probe-" + hexEncode(random))).native();
    const auto failure = [&](int code) {
        return fail(code == EACCES || code == EPERM ? ErrorKind::needsElevation : ErrorKind::notWritable,
                    displayPath(folder) + " can't be changed by this user: " + systemMessage(code));
    };
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return failure(errno);
    ::close(fd);
    const auto renamed = probe + "-renamed";
    if (const int code = renameNoReplace(probe, renamed); code != 0) {
        ::unlink(probe.c_str());
        return failure(code);
    }
    if (::unlink(renamed.c_str()) != 0)
        return failure(errno);
    const auto folderProbe = probe + "-folder";
    if (::mkdir(folderProbe.c_str(), 0700) != 0)
        return failure(errno);
    if (::rmdir(folderProbe.c_str()) != 0)
        return failure(errno);
    return success();
}

} // namespace swapkeeper
