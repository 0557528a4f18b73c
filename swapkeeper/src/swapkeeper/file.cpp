#include "swapkeeper/file.h"

#include "swapkeeper/text.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swapkeeper {
namespace {

constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

std::string_view actionFor(File::Mode mode) {
    return mode == File::Mode::read || mode == File::Mode::readDenyWrite ? "can't open" : "can't create";
}

} // namespace

File::File(File&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

File::~File() {
    close();
}

Result<File> File::open(const std::filesystem::path& path, Mode mode, unsigned permissions) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::read:
    case Mode::readDenyWrite:
        flags |= O_RDONLY;
        break;
    case Mode::createNew:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    case Mode::createOrTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
        break;
    }
    const int fd = ::open(longPath(path).c_str(), flags, static_cast<mode_t>(permissions));
    if (fd < 0)
        return systemError(errno, actionFor(mode), path);
    File file(fd, path);
    if (mode == Mode::readDenyWrite && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return systemError(errno, "can't open", path);
    return file;
}

Result<File> File::createUnnamed(const std::filesystem::path& folder, const std::filesystem::path& name) {
    const auto where = longPath(folder);
    int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without nameless files: a fresh random name, removed at once.
        std::array<std::uint8_t, 8> random{};
        randomBytes(random);
        std::string hex;
        for (const auto byte : random) {
            hex += "0123456789abcdef"[byte >> 4];
            hex += "0123456789abcdef"[byte & 15];
        }
        const auto temporary = where / (".unnamed-" + hex);
        fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::unlink(temporary.c_str());
    }
    if (fd < 0)
        return systemError(errno, "can't create", name);
    return File(fd, name);
}

Result<std::size_t> File::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        const auto got = ::read(m_fd, buffer.data(), std::min(buffer.size(), kMaxChunk));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return systemError(errno, "can't read", m_path);
    }
}

Result<Unit> File::readExact(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    while (!buffer.empty()) {
        const auto got =
            ::pread(m_fd, buffer.data(), std::min(buffer.size(), kMaxChunk), static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno, "can't read", m_path);
        }
        if (got == 0)
            return fail(ErrorKind::corruptPackage, "unexpected end of " + displayPath(m_path));
        buffer = buffer.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    return success();
}

Result<std::uint64_t> File::size() {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return systemError(errno, "can't measure", m_path);
    return static_cast<std::uint64_t>(info.st_size);
}

Result<Unit> File::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto put = ::write(m_fd, bytes.data(), std::min(bytes.size(), kMaxChunk));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno, "can't write", m_path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return success();
}

Result<Unit> File::write(std::string_view bytes) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<Unit> File::flush() {
    if (::fsync(m_fd) != 0)
        return systemError(errno, "can't flush", m_path);
    return success();
}

void File::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Result<Unit> createFolders(const std::filesystem::path& path) {
    const auto target = longPath(path);
    if (::mkdir(target.c_str(), 0755) == 0)
        return success();
    int code = errno;
    if (code == ENOENT) {
        const auto parent = target.parent_path();
        if (parent == target || parent.empty())
            return systemError(ENOENT, "can't create folder", path);
        if (auto made = createFolders(parent); !made)
            return made;
        if (::mkdir(target.c_str(), 0755) == 0)
            return success();
        code = errno;
    }
    if (code == EEXIST) {
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return success();
        return fail(ErrorKind::io, "can't create folder " + displayPath(path) + ": a file is in the way");
    }
    return systemError(code, "can't create folder", path);
}

ErrorKind errorKindOf(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::notFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorKind::notWritable;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return ErrorKind::inUse;
    case ENOSPC:
    case EDQUOT:
        return ErrorKind::diskFull;
    default:
        return ErrorKind::io;
    }
}

UpdateError systemError(int code, std::string_view action, const std::filesystem::path& path) {
    std::string message(action);
    message += ' ';
    message += displayPath(path);
    message += ": ";
    message += systemMessage(code);
    return UpdateError{errorKindOf(code), std::move(message)};
}

std::string systemMessage(int code) {
    char buffer[256] = {};
    std::string text;
#if (_POSIX_C_SOURCE >= 200112L) && !_GNU_SOURCE
    if (::strerror_r(code, buffer, sizeof buffer) == 0)
        text = buffer;
#else
    text = ::strerror_r(code, buffer, sizeof buffer);
#endif
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return lenientUtf8(text) + " (" + std::to_string(static_cast<unsigned>(code)) + ")";
}

void randomBytes(std::span<std::uint8_t> out) {
    if (out.empty())
        return;
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        throw std::runtime_error("RAND_bytes failed");
}

std::string displayPath(const std::filesystem::path& path) {
    return lenientUtf8(path.native());
}

} // namespace swapkeeper
